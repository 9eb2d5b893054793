import QtQuick
import QtQuick.Controls
import Kelvarion

// The title line of a summary section.
Label {
    property string title: ""
    text: title
    font.pixelSize: TypeScale.large
    font.weight: Font.DemiBold
    color: AppPalette.textPrimary
}
