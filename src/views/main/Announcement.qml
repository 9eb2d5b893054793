import QtQuick
import Kelvarion

// What a screen reader says on its own when it comes on screen (a failure, a finished export):
// put it inside the item that shows the words, which it follows in and out of sight. Said again
// when its words change while it stays on screen.
Item {
    id: announcement
    property string text: ""

    Accessible.role: Accessible.Notification
    Accessible.name: text
    onTextChanged: if (visible && text !== "") ControlAccessibility.announce(announcement)
}
