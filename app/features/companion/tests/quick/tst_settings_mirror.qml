import QtQuick
import QtTest
import Vantrel

// The walk and the phone's "page" on the real settings screen, inside the whole interface.
Item {
    id: stage
    width: 1280
    height: 720

    Component { id: rootWindow; Window { width: 1280; height: 720; visible: true; color: VT.bg
        property alias root: root
        UiScale { anchors.fill: parent; AppRoot { id: root; anchors.fill: parent } } } }

    Component {
        id: askDialog
        VtDialog {
            VtText { text: "Leave?"; style: T.bold(T.titleLarge) }
            PillButton { objectName: "stayButton"; title: "Stay"; onActivated: {} }
        }
    }

    TestCase {
        name: "CompanionSettings"
        when: windowShown

        function titles(list) { return list.map(function(e) { return e.title || e.label }) }

        function test_the_settings_pages_on_the_phone() {
            Nav.reset(AppTab.settings)
            SettingsHolder.open(6)
            var w = createTemporaryObject(rootWindow, stage)
            tryVerify(function() { return findChild(w.root, "playerSettings") !== null }, 5000, "the Player page")
            waitForRendering(w.contentItem)

            var d = mirror.describe(w.contentItem)
            compare(d.page, "player")
            compare(d.pages.length, 12)
            compare(d.pages[0], { id: "account", title: "Account", subtitle: "Vantrel & Stremio" })
            compare(d.pages[11].id, "about")
            verify(titles(d.actions).indexOf("Player") < 0, "the rail is not mirrored")
            var switches = d.actions.filter(function(a) { return a.kind === "row" && a.hasOwnProperty("checked") })
            verify(switches.length > 0, "the page's switch rows, with their state")
            verify(d.fields.every(function(f) { return f.label !== "Search settings" }), "nor the rail's search box")

            mirror.input({ t: "page", id: "nowhere" })
            compare(SettingsHolder.currentName, "player", "no such section: nothing happens")

            Nav.reset(AppTab.home)
            compare(mirror.describe(w.contentItem).page, null, "another tab: no page")
            Nav.reset(AppTab.settings)

            var host = findChild(w.root, "settingsDialogs")
            host.show(askDialog, {})
            waitForRendering(w.contentItem)
            d = mirror.describe(w.contentItem)
            compare(titles(d.actions), ["Stay"], "a dialog over the page leaves only its own")

            mirror.input({ t: "page", id: "display" })
            tryVerify(function() { return host.count === 0 }, 2000, "the dialog closes")
            compare(SettingsHolder.currentName, "display")
            tryVerify(function() { return findChild(w.root, "displaySettings") !== null }, 5000, "the Display page shows")
            compare(mirror.describe(w.contentItem).page, "display")

            host.show(askDialog, {})
            mirror.input({ t: "page", id: "player" })
            tryVerify(function() { return host.count === 0 }, 2000)
            tryVerify(function() { return findChild(w.root, "playerSettings") !== null }, 5000)
            compare(SettingsHolder.currentName, "player")
            grabImage(w.contentItem).save(screensDir + "/companion-settings-player.png")
        }
    }
}
