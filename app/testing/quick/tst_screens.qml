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

    QtObject { id: host; function close() {} }
    Component { id: keyboardScene; Item { width: 1000; height: 700
        property alias keyboard: keyboard
        property alias field: field
        property bool obscure: false
        VtTextField { id: field; x: 180; y: 40; width: 640; label: "Server address"; obscure: parent.obscure }
        TextKeyboard { id: keyboard; x: 180; y: 120; box: field.input; dialogHost: host } } }
    Component { id: profileMenu; Item { width: 1000; height: 700
        ProfileMenu { anchors.centerIn: parent; dialogHost: host } } }
    Component { id: mainWindow; Window { width: 1920; height: 1080; visible: true; color: VT.bg
        property alias screen: screen
        UiScale { anchors.fill: parent; MainScreen { id: screen; anchors.fill: parent } } } }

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
        function core(name, args) {
            var reply = { done: false, value: undefined }
            CoreBridge.call(name, args, function(r) { reply.done = true; reply.value = r.value })
            tryVerify(function() { return reply.done }, 3000, name)
            return reply.value
        }
        function post(name, value) {
            core("fake.post", { texts: [JSON.stringify({ t: "e", n: name, v: value })] })
        }

        // The "theme" setting reaches the palette the way the program applies it.
        function test_ocean_theme() {
            post("playerSettings", { theme: "ocean" })
            tryCompare(VT.theme, "id", "ocean")
            compare(VT.coral, "#4f8fbf")
            shoot(displayControls, "display-controls-ocean")
            post("playerSettings", {})
            tryCompare(VT.theme, "id", "dusk")
        }

        function keyboardShot(obscure, text, shifted, name) {
            var scene = createTemporaryObject(keyboardScene, stage, { obscure: obscure })
            scene.field.text = text
            var shift = findChild(scene.keyboard, "key-shift")
            tryVerify(function() { return findChild(scene.keyboard, "key-q").activeFocus })
            if (shifted) {
                shift.forceActiveFocus()
                keyClick(Qt.Key_Return)
                verify(shift.highlighted, "Shift is on")
                findChild(scene.keyboard, "key-a").forceActiveFocus()
            }
            wait(400)
            grabImage(stage).save(screensDir + "/" + name + ".png")
            return scene
        }

        function test_keyboard() {
            keyboardShot(false, "vantrel.local", false, "keyboard").destroy()
            wait(50)
            keyboardShot(true, "secret", false, "keyboard-password")
        }

        // Shift turns its arrow, not itself: the key keeps its place in the function row.
        function test_keyboard_shift_stays_in_its_row() {
            var scene = keyboardShot(false, "", true, "keyboard-shift")
            var shift = findChild(scene.keyboard, "key-shift")
            var icon = findChild(shift, "keyIcon")
            var letters = findChild(scene.keyboard, "key-a")
            compare(letters.label, "A", "letters show upper case while shift is on")
            compare(icon.rotation, -90)
            var row = shift.parent
            var key = bounds(shift, scene)
            var band = bounds(row, scene)
            verify(key.top >= band.top - 0.5 && key.bottom <= band.bottom + 0.5,
                   "Shift spans " + key.top + ".." + key.bottom + " in a row at " + band.top + ".." + band.bottom)
            compare(key.right - key.left, 96)
            var glyph = bounds(icon, scene)
            verify(glyph.left >= key.left && glyph.right <= key.right && glyph.top >= key.top && glyph.bottom <= key.bottom,
                   "the arrow is drawn inside its key")
        }
        // The box an item covers on screen, rotation and scale included.
        function bounds(item, scene) {
            var xs = [], ys = []
            var corners = [[0, 0], [item.width, 0], [0, item.height], [item.width, item.height]]
            for (var i = 0; i < 4; ++i) {
                var p = item.mapToItem(scene, corners[i][0], corners[i][1])
                xs.push(p.x); ys.push(p.y)
            }
            return { left: Math.min.apply(null, xs), right: Math.max.apply(null, xs),
                     top: Math.min.apply(null, ys), bottom: Math.max.apply(null, ys) }
        }

        function test_profile_menu() {
            var scene = createTemporaryObject(profileMenu, stage)
            wait(400)
            grabImage(stage).save(screensDir + "/profile-menu.png")
            ProfileMenuState.ask("restart")
            wait(400)
            grabImage(stage).save(screensDir + "/profile-menu-restart.png")
            ProfileMenuState.cancel()
        }

        // The main screen as a 1080p window shows it, the profile button's tooltip open.
        function test_main_screen_at_1080p() {
            post("profiles", { list: [], current: { id: "p1", name: "ada", kids: false } })
            post("plenwick", { signedIn: true })
            var window = createTemporaryObject(mainWindow, stage)
            waitForRendering(window.contentItem)
            var button = findChild(window.screen, "profileButton")
            mouseMove(button, button.width / 2, button.height / 2)
            tryVerify(function() { return findChild(button, "tooltip").opened }, 3000)
            wait(400)
            grabImage(window.contentItem).save(screensDir + "/main-screen-1920x1080.png")
            post("plenwick", null)
            post("profiles", { list: [], current: { id: "default", name: "Me", kids: false } })
        }
    }
}
