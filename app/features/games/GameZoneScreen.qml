import QtQuick
import Qt5Compat.GraphicalEffects
import Vantrel

// The Games tab: "What are we playing?" over one card per section, retro first; choosing a card
// pushes that section's route (the same section twice is pushed once, by its identity).
FocusScope {
    id: screen
    objectName: "gameZoneScreen"

    readonly property var sections: [
        { section: "retro", title: "Retro Games", icon: "gamepad",
          text: "Classic consoles and arcade, played with libretro's emulators.",
          picture: "qrc:/qt/qml/Vantrel/assets/images/gamezone_retro.png",
          from: "#6A2BD9", to: "#E8457C" },
        { section: "windows", title: "PC Games", icon: "desktop",
          text: "Your Steam, Epic, GOG and Amazon games, installed and played from the couch.",
          picture: "qrc:/qt/qml/Vantrel/assets/images/gamezone_pc.png",
          from: "#0B5CD5", to: "#17B5C9" }]

    Column {
        id: heading
        x: 56; y: 24
        spacing: 6
        Eyebrow { text: "Voda Rada"; color: VT.coral }
        VtText { text: "What are we playing?"; style: T.bold(T.displaySmall) }
    }

    Item {
        id: area
        anchors { top: heading.bottom; topMargin: 28; left: parent.left; leftMargin: 56
                  right: parent.right; rightMargin: 56; bottom: parent.bottom; bottomMargin: 24 }
        readonly property real upper: Math.max(240, Math.min(640, (height - 8) * 16 / 10))
        readonly property real cardWidth: Math.max(240, Math.min(upper, (width - 28) / 2))

        Row {
            spacing: 28
            Repeater {
                model: screen.sections
                FocusSurface {
                    id: card
                    required property var modelData
                    required property int index
                    objectName: "gameCard_" + modelData.section
                    focus: index === 0
                    width: area.cardWidth
                    height: width / 1.6
                    radius: 20
                    containerColor: "#15161C"
                    focusedContainerColor: "#15161C"
                    focusedScale: 1.04
                    ringColor: VT.white(0.92)
                    ringWidth: 3
                    glow: true
                    onActivated: Nav.push(Nav.route(RouteKind.games, { section: card.modelData.section }))

                    // The section's art: its diagonal gradient under its picture, zooming
                    // while the card is active, held inside the card's rounded corners so the
                    // zoom never shows past the ring (the software scene graph draws no masks:
                    // there it is cut square at the card's edge).
                    Item {
                        id: art
                        objectName: "gameCardArt"
                        anchors.fill: parent
                        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
                        layer.effect: OpacityMask {
                            maskSource: Rectangle { width: art.width; height: art.height; radius: card.radius }
                        }
                        Item {
                            anchors.fill: parent
                            scale: card.active ? 1.06 : 1.0
                            Behavior on scale { NumberAnimation { duration: 400; easing.type: Easing.OutCubic } }
                            LinearGradient {
                                anchors.fill: parent
                                start: Qt.point(0, 0)
                                end: Qt.point(width, height)
                                gradient: Gradient {
                                    GradientStop { position: 0; color: card.modelData.from }
                                    GradientStop { position: 1; color: card.modelData.to }
                                }
                            }
                            Image {
                                objectName: "gameCardPicture"
                                anchors.fill: parent
                                source: card.modelData.picture
                                fillMode: Image.PreserveAspectCrop
                                sourceSize.width: 1024
                                asynchronous: true
                            }
                        }
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: card.radius
                        gradient: Gradient {
                            GradientStop { position: 0.25; color: "transparent" }
                            GradientStop { position: 1; color: "black" }
                        }
                    }
                    Rectangle {
                        x: 20; y: 20
                        width: 48; height: 48
                        radius: 12
                        color: VT.black(0.35)
                        border.width: 1
                        border.color: VT.white(0.4)
                        VtIcon { objectName: "gameCardIcon"; anchors.centerIn: parent; name: card.modelData.icon; size: 24; color: "white" }
                    }
                    Column {
                        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 22 }
                        spacing: 6
                        VtText { text: card.modelData.title; style: T.bold(T.headlineSmall); color: "white" }
                        VtText {
                            width: parent.width
                            text: card.modelData.text
                            style: T.bodyMedium
                            color: VT.white(0.82)
                            wrapMode: Text.WordWrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }
}
