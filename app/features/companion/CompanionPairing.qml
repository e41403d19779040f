import QtQuick
import Vantrel

// Where the pairing code shows: the companion asks this item for the dialog while a phone waits
// for its code (Companion.setPairingHost), and hears when it closed. `host` is the dialog host
// over the application root.
Item {
    id: pairing
    property Item host: null

    // True when the dialog opened.
    function showPin() {
        if (!host) return false
        return host.show(pinDialog, {}, function() { Companion.pinClosed() }) !== null
    }

    Component.onCompleted: Companion.setPairingHost(pairing)

    Component { id: pinDialog; CompanionPinDialog {} }
}
