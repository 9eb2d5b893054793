import QtQuick
import Kelvarion

// Where the keyboard focus is: an outline just outside its control. Controls show it while
// Tab put the focus there (their visualFocus), never after a click.
Rectangle {
    objectName: "focusRing"
    property bool shown: false

    anchors.fill: parent
    anchors.margins: -3
    z: 100
    radius: 6
    color: "transparent"
    border.width: 2
    border.color: AppPalette.withAlpha(AppPalette.primary, 0.6)
    visible: shown
}
