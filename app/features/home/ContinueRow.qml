import QtQuick
import Vantrel

// The continue row: titles in progress and upcoming episodes; a card opens the title
// screens' resume or episode dialog.
RowFrame {
    id: frame
    property var candidate: null

    title: "Continue watching"
    rowHeight: 228 * 9 / 16 + 40
    delegate: LandscapeCard {
        id: card
        required property var entry
        imageUrl: entry.imageUrl
        logoUrl: entry.logoUrl
        label: entry.label
        badge: entry.badge
        progress: entry.progress
        onActivated: entry.kind === "resume" ? ContinueDialogs.openResume(entry.entry)
                                             : ContinueDialogs.openEpisode(entry.title, entry.video)
        onFocused: if (frame.candidate) frame.candidate(entry.title)
    }
}
