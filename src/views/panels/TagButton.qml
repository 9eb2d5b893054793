import QtQuick
import QtQuick.Controls
import Kelvarion

// A quick action: a tinted capsule with a sparkle and its title.
ScaleButton {
    id: button
    property string title: ""
    text: title

    hoverEnabled: true
    opacity: enabled ? 1 : 0.45
    leftPadding: 12
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
    background: Rectangle {
        radius: height / 2
        color: AppPalette.withAlpha(AppPalette.secondary, 0.1)
        border.width: 1
        border.color: AppPalette.withAlpha(AppPalette.secondary, 0.3)
    }
    contentItem: Row {
        spacing: 6
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/icons/sparkles.svg"
            size: 12
            color: AppPalette.secondary
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: button.title
            // The button's name: not read twice.
            Accessible.ignored: true
            font.pixelSize: TypeScale.caption
            font.weight: Font.Medium
            color: AppPalette.secondary
        }
    }
}
