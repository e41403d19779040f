import QtQuick
import Vantrel

// The hero band: the title that was last active, cross-fading (420 ms) when it changes.
Item {
    id: root
    property var hero: ({})

    // No hero (a profile switch clears it until the new profile's rows come) fades the band
    // out: the last profile's title never stays over the next one's home.
    onHeroChanged: {
        const key = hero && hero.key ? hero.key : ""
        if (current.key === key) return
        previous.show(current.hero)
        current.show(key !== "" ? hero : ({}))
        if (key === "") { current.opacity = 0; fadeOut.restart() }
    }

    component Content: Item {
        id: content
        property var hero: ({})
        property string key
        anchors.fill: parent
        function show(h) {
            hero = h || ({})
            key = hero.key || ""
        }
        Column {
            x: 56
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            width: Math.min(parent.width * 0.5, 620)
            spacing: 12
            NetImage {
                id: logo
                // Shown once it has loaded; until then, or when it can't be, the name stands in.
                visible: status === Image.Ready
                width: 320; height: visible ? 96 : 0
                url: content.hero.logoUrl || ""
                fit: Image.PreserveAspectFit
                horizontalAlignment: Image.AlignLeft
                verticalAlignment: Image.AlignBottom
                decodeWidth: 320
            }
            VtText {
                visible: !logo.visible
                width: parent.width
                text: content.hero.name || ""
                style: T.bold(T.displaySmall)
                maximumLineCount: 2
                wrapMode: Text.WordWrap
            }
            Row {
                spacing: 10
                RatingBadge { visible: !!content.hero.rating; rating: content.hero.rating || "" }
                MetaPill { visible: !!content.hero.releaseInfo; text: content.hero.releaseInfo || "" }
                MetaPill { visible: !!content.hero.kindLabel; text: content.hero.kindLabel || "" }
                VtText {
                    visible: !!content.hero.genres
                    anchors.verticalCenter: parent.verticalCenter
                    text: content.hero.genres || ""
                    style: T.labelMedium
                    color: VT.textDim
                    maximumLineCount: 1
                }
            }
            VtText {
                visible: !!content.hero.description
                width: parent.width
                text: content.hero.description || ""
                style: T.bodyMedium
                color: VT.textDim
                wrapMode: Text.WordWrap
                maximumLineCount: 2
            }
        }
    }

    Content {
        id: previous
        opacity: 0
    }
    Content {
        id: current
        objectName: "heroCurrent"
        onKeyChanged: if (key !== "") fade.restart()
    }
    NumberAnimation { id: fadeOut; target: previous; property: "opacity"; from: 1; to: 0; duration: 420 }
    ParallelAnimation {
        id: fade
        NumberAnimation { target: current; property: "opacity"; from: 0; to: 1; duration: 420; easing.type: Easing.OutCubic }
        NumberAnimation { target: current; property: "y"; from: 16; to: 0; duration: 420; easing.type: Easing.OutCubic }
        NumberAnimation { target: previous; property: "opacity"; from: 1; to: 0; duration: 420 }
    }
}
