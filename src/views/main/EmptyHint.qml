import QtQuick
import QtQuick.Controls
import Kelvarion

// A short centred line that stands in for an empty list or pane.
Label {
    anchors.centerIn: parent
    width: Math.min(implicitWidth, parent.width - 32)
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
    font.pixelSize: 13
    color: AppPalette.textSecondary
    lineHeight: 1.3
}
