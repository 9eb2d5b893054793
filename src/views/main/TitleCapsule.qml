import QtQuick
import QtQuick.Controls
import Kelvarion

// The video title over the picture: white on a translucent black capsule.
Rectangle {
    id: capsule
    property alias text: label.text
    implicitWidth: label.implicitWidth + 24
    implicitHeight: label.implicitHeight + 12
    radius: height / 2
    color: AppPalette.withAlpha(AppPalette.black, 0.5)
    Label {
        id: label
        objectName: "titleCapsuleText"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, capsule.width - 24)
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: TypeScale.large
        font.weight: Font.Medium
        color: "white"
    }
}
