import QtQuick
import QtQuick.Controls
import Kelvarion

// The one-line heading at the top of a column or pane.
Label {
    property bool muted: false

    leftPadding: 16
    rightPadding: 16
    topPadding: 12
    bottomPadding: 8
    font.pixelSize: 15
    font.weight: Font.DemiBold
    color: muted ? AppPalette.textSecondary : AppPalette.textPrimary
    elide: Text.ElideRight
}
