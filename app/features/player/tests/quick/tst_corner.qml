import QtQuick
import QtTest
import Vantrel

// The player in the corner over a page laid out as the root lays its layers: the page on top
// and the player's layer in the picture-in-picture slot name each other as annexes. The
// remote's arrows, through remote input as in the program, go from the page to the mini
// window's card and the corner view's buttons and back; Return presses what has the focus and
// the ring shows on it. A stand-in session gives the corner what the real one would.
Rectangle {
    id: stage
    width: 1280
    height: 720
    color: VT.bg

    // The page on top: a button at the top left and a row of titles; nothing of the page lies
    // below the row, so Down from it crosses into the corner.
    FocusScope {
        id: page
        property bool focusBoundary: true
        readonly property Item focusAnnex: pip
        anchors.fill: parent
        focus: true
        Row {
            x: 40; y: 120
            spacing: 24
            Repeater {
                model: 5
                delegate: PillButton {
                    required property int index
                    objectName: "title" + index
                    title: "Title " + (index + 1)
                    width: 200; height: 280
                }
            }
        }
        PillButton { id: settings; objectName: "settings"; x: 40; y: 40; title: "Settings" }
    }

    // The player's layer in the slot: visible and enabled, never the focus's first place.
    FocusScope {
        id: pip
        property bool focusBoundary: true
        readonly property Item focusAnnex: page
        anchors.fill: parent
        PlayerCorner {
            id: corner
            anchors.fill: parent
            session: fake
        }
    }

    QtObject {
        id: fake
        property string titleLine: "<b>Harbour</b> Lights · S1:E2"
        property bool playing: true
        property bool buffering: false
        property QtObject overlay: QtObject { property string note: "" }
        property QtObject mini: QtObject {
            property bool card: true
            property bool cornerView: false
            property string cardLine: "Playing in the mini window"
            property string pauseLabel: "Pause"
            property real progress: 0.4
            property var pressed: []
            function cardPause() { pressed = pressed.concat(["cardPause"]) }
            function cardBack() { pressed = pressed.concat(["cardBack"]) }
            function cardStop() { pressed = pressed.concat(["cardStop"]) }
            function fullSize() { pressed = pressed.concat(["fullSize"]) }
            function closeCorner() { pressed = pressed.concat(["closeCorner"]) }
            function togglePlay() { pressed = pressed.concat(["togglePlay"]) }
        }
    }

    TestCase {
        name: "Corner"
        when: windowShown

        function focused() { return stage.Window.window.activeFocusItem }
        function focusedName() { var f = focused(); return f ? f.objectName : "" }
        function ringShows() {
            var item = focused()
            return item !== null && item.ringItem !== undefined && item.ringShown
        }
        function shoot(name) {
            wait(250) // the fades
            grabImage(stage).save(screensDir + "/" + name + ".png")
        }

        function init() {
            fake.mini.card = true
            fake.mini.cornerView = false
            fake.mini.pressed = []
            fake.playing = true
            findChild(page, "title4").forceActiveFocus()
        }

        function test_the_card_is_reached_from_the_page_and_left_again() {
            verify(findChild(corner, "miniCard").visible)
            compare(findChild(corner, "cardTitle").text, "<b>Harbour</b> Lights · S1:E2")
            compare(findChild(corner, "cardTitle").textFormat, Text.PlainText,
                    "the title is drawn as it is written")
            compare(findChild(corner, "cardLine").text, "Playing in the mini window")

            keyClick(Qt.Key_Down)
            verify(focusedName().startsWith("card"), "Down from the page enters the card: " + focusedName())
            tryVerify(ringShows, 1000, "the ring shows on the card's button")
            // Along the card's row from its first button, reached with Left.
            for (var i = 0; i < 3 && focusedName() !== "cardPause"; ++i)
                keyClick(Qt.Key_Left)
            compare(focusedName(), "cardPause")
            keyClick(Qt.Key_Right); compare(focusedName(), "cardBack")
            keyClick(Qt.Key_Right); compare(focusedName(), "cardStop")
            keyClick(Qt.Key_Right); compare(focusedName(), "cardStop", "nothing further right")
            keyClick(Qt.Key_Left); compare(focusedName(), "cardBack")
            shoot("player-mini-card")
            keyClick(Qt.Key_Return)
            compare(fake.mini.pressed, ["cardBack"])

            keyClick(Qt.Key_Up)
            verify(focusedName().startsWith("title"), "Up goes back to the page: " + focusedName())
            keyClick(Qt.Key_Left)
            verify(focusedName().startsWith("title"), "the page's own arrows work on")
        }

        function test_the_corner_views_buttons_by_the_remote() {
            fake.mini.card = false
            fake.mini.cornerView = true
            const veil = findChild(corner, "cornerToggle").parent
            tryCompare(veil, "opacity", 0, 1000, "playing, unfocused: the overlay is hidden")

            keyClick(Qt.Key_Down)
            verify(["fullSize", "closeCorner", "cornerToggle"].indexOf(focusedName()) >= 0,
                   "Down from the page's last row reaches the corner: " + focusedName())
            tryCompare(veil, "opacity", 1, 1000, "a focused button shows the overlay")
            // To the top row's first button with the arrows.
            if (focusedName() === "cornerToggle")
                keyClick(Qt.Key_Up)
            if (focusedName() === "closeCorner")
                keyClick(Qt.Key_Left)
            compare(focusedName(), "fullSize")
            keyClick(Qt.Key_Right); compare(focusedName(), "closeCorner")
            keyClick(Qt.Key_Down); compare(focusedName(), "cornerToggle")
            compare(findChild(corner, "cornerToggle").title, "Pause")
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Up)
            verify(["fullSize", "closeCorner"].indexOf(focusedName()) >= 0, focusedName())
            if (focusedName() === "closeCorner")
                keyClick(Qt.Key_Left)
            compare(focusedName(), "fullSize")
            tryVerify(ringShows, 1000)
            shoot("player-corner-view")
            keyClick(Qt.Key_Return)
            compare(fake.mini.pressed, ["togglePlay", "fullSize"])
            // Left past the corner's row stays; Up leaves it for the page above.
            keyClick(Qt.Key_Left)
            compare(focusedName(), "fullSize", "nothing further left in the corner's row")
            keyClick(Qt.Key_Up)
            verify(focusedName().startsWith("title"), "Up leaves the corner for the page: " + focusedName())
            tryCompare(veil, "opacity", 0, 1000)
        }

        function test_the_hidden_corner_takes_no_focus() {
            fake.mini.card = false
            fake.mini.cornerView = false
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            for (var p = focused(); p !== null; p = p.parent)
                verify(p !== corner, "nothing of the corner is reached")
            verify(focusedName().startsWith("title"), focusedName())
        }
    }
}
