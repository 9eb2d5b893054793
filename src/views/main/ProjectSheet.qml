import QtQuick
import QtQuick.Controls
import Kelvarion

// The frame of the project dialogs: 400 x 280, an inset of 24, the window's background,
// rounded corners and a soft shadow.
Dialog {
    id: sheet

    // The sheet shows while this holds; the view model's flag drives it.
    property bool shown: false
    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    // The field that takes the keyboard when the sheet opens.
    property Item initialFocusItem: null
    onOpened: if (initialFocusItem) initialFocusItem.forceActiveFocus()

    modal: true
    // Only the sheet's own buttons close it: a stray click or Escape would drop what was typed.
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: Overlay.overlay
    width: 400
    height: 280
    padding: 24
    header: null
    footer: null

    background: Item {
        // Layered translucent outlines stand in for a blurred shadow.
        Repeater {
            model: 10
            Rectangle {
                required property int index
                anchors.fill: parent
                anchors.margins: -(index + 1) * 2
                radius: 12 + (index + 1) * 2
                color: "transparent"
                border.width: 2
                border.color: AppPalette.withAlpha(AppPalette.black, 0.05 * (10 - index) / 10)
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: AppPalette.background
        }
    }

    Overlay.modal: Rectangle {
        color: AppPalette.alertScrim
    }
}
