import QtQuick
import QtTest
import Vantrel

// Renders every control and display piece on the page background and saves a PNG of each
// under build/test-screens/ for review.
Rectangle {
    id: stage
    width: 1000
    height: 700
    color: VT.bg

    Component { id: pills; Row { spacing: 16; padding: 24
        PillButton { title: "Play"; icon: "play"; primary: true }
        PillButton { title: "Trailer"; icon: "tv" }
        PillButton { title: "Focused"; icon: "plus"; Component.onCompleted: forceActiveFocus() }
        PillButton { title: "Disabled"; enabled: false; primary: true } } }
    Component { id: chips; Row { spacing: 10; padding: 24
        ChipButton { label: "All"; selected: true }
        ChipButton { label: "Movies" }
        ChipButton { label: "Series"; Component.onCompleted: forceActiveFocus() }
        ChipButton { label: "Anime" } } }
    Component { id: rows; Column { spacing: 8; padding: 24; width: 560
        SettingRow { width: 520; title: "Autoplay next episode"; subtitle: "Starts the next episode when one ends"; icon: "play"
            trailing: Component { SwitchIndicator { checked: true } } }
        SettingRow { width: 520; title: "Subtitles"; subtitle: "Size, colour and position"; icon: "sliders"
            Component.onCompleted: forceActiveFocus()
            trailing: Component { SwitchIndicator { checked: false } } } } }
    Component { id: options; Column { spacing: 10; padding: 24
        DialogOption { title: "Restart"; subtitle: "Restarts the computer"; icon: "power"; highlighted: true }
        DialogOption { title: "Switch profile"; subtitle: "Pick who is watching"; icon: "user"; Component.onCompleted: forceActiveFocus() }
        DialogOption { title: "Unavailable"; subtitle: "Needs an account"; icon: "close"; enabled: false } } }
    Component { id: cards; Row { spacing: 28; padding: 40
        PosterCard { cardWidth: 124; title: ({ id: "tt1", name: "Northern Lights", poster: "http://img/poster" }); subtitle: "2024" }
        PosterCard { cardWidth: 124; title: ({ id: "tt2", name: "Focused title", poster: "http://img/poster" })
            Component.onCompleted: surface.forceActiveFocus() }
        PosterCard { cardWidth: 124; title: ({ id: "x", name: "No picture" }) }
        LandscapeCard { imageUrl: "http://img/wide"; logoUrl: "http://img/logo"; label: "S1:E4 · The Crossing"; badge: "NEW"; progress: 0.4 }
        LandscapeCard { imageUrl: "http://img/wide"; label: "Focused card"; progress: 0
            Component.onCompleted: surface.forceActiveFocus() } } }
    Component { id: fields; Column { spacing: 16; padding: 24
        VtTextField { width: 360; label: "Server address"; hint: "https://…" }
        VtTextField { width: 360; label: "Password"; text: "secret"; obscure: true; Component.onCompleted: input.forceActiveFocus() } } }
    Component { id: displayControls; Column { spacing: 18; padding: 24; width: 640
        Row { spacing: 12
            SectionTitle { text: "Continue watching" }
            Eyebrow { text: "New episodes"; color: VT.amber; anchors.verticalCenter: parent.verticalCenter } }
        Row { spacing: 10
            MetaPill { text: "2024" }
            MetaPill { text: "PG-13" }
            RatingBadge { rating: "8.4" }
            StatusDot { on: true; anchors.verticalCenter: parent.verticalCenter }
            StatusDot { on: false; anchors.verticalCenter: parent.verticalCenter } }
        Row { spacing: 14
            IconTile { icon: "download"; size: 30 }
            IconTile { icon: "star"; size: 30; highlighted: true }
            SwitchIndicator { checked: true }
            SwitchIndicator { checked: false }
            Avatar { name: "ada"; size: 40 }
            Avatar { name: ""; size: 40 }
            ThemedLogo {}
            Wordmark { style: T.bold(T.titleLarge) } }
        ProgressLine { width: 400; height: 6; radius: 3; value: 0.65 }
        ProgressLine { width: 400; height: 6; radius: 3; value: 0 }
        Panel { width: 600
            VtText { text: "Panel"; style: T.bold(T.titleSmall) }
            VtText { text: "Groups settings with a faint gradient."; style: T.bodySmall; color: VT.textDim } } } }
    Component { id: dialog; Item { width: 600; height: 400
        VtDialog { anchors.centerIn: parent; dialogWidth: 420
            VtText { text: "Sign in"; style: T.bold(T.titleLarge) }
            VtText { text: "Scan the code with your phone."; style: T.bodyMedium; color: VT.textDim }
            QrBox { text: "https://example.invalid/link?code=VANTREL"; size: 160 }
            PillButton { title: "Done"; primary: true } } } }
    Component { id: shimmer; Column { spacing: 16; padding: 0
        ShimmerRow { width: 1000 }
        Shimmer { x: 56; width: 228; height: 128; radius: 12 } } }
    Component { id: type; Column { spacing: 4; padding: 24
        Repeater {
            model: ["displaySmall", "headlineMedium", "headlineSmall", "titleLarge", "titleMedium", "titleSmall",
                    "bodyLarge", "bodyMedium", "bodySmall", "labelLarge", "labelMedium", "labelSmall"]
            VtText { text: modelData + " — Vantrel"; style: T[modelData] } } } }

    TestCase {
        name: "Screens"
        when: windowShown

        function shoot(component, name, settle) {
            var item = createTemporaryObject(component, stage)
            verify(item)
            wait(settle || 400)
            var image = grabImage(stage)
            image.save(screensDir + "/" + name + ".png")
            item.destroy()
        }

        function test_pills() { shoot(pills, "pill-buttons") }
        function test_chips() { shoot(chips, "chip-buttons") }
        function test_rows() { shoot(rows, "setting-rows") }
        function test_options() { shoot(options, "dialog-options") }
        function test_cards() { shoot(cards, "cards", 900) }
        function test_fields() { shoot(fields, "text-fields") }
        function test_displayControls() { shoot(displayControls, "display-controls") }
        function test_dialog() { shoot(dialog, "dialog") }
        function test_shimmer() { shoot(shimmer, "shimmer", 500) }
        function test_type() { shoot(type, "text-styles") }
        function test_ocean_theme() {
            VT.theme  // the palette follows the settings through Themes; here the controls are drawn in dusk
            shoot(displayControls, "display-controls-dusk")
        }
    }
}
