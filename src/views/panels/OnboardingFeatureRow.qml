import QtQuick
import QtQuick.Controls
import Kelvarion

// One line of an onboarding screen's feature list: a pale badge with a symbol, a title
// and a description.
Item {
    id: row
    property url icon: ""
    property string title: ""
    property string description: ""

    implicitHeight: Math.max(badge.height, texts.implicitHeight)

    Rectangle {
        id: badge
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        radius: 8
        color: AppPalette.withAlpha(AppPalette.secondary, 0.1)
        SymbolIcon {
            anchors.centerIn: parent
            source: row.icon
            size: 18
            color: AppPalette.secondary
        }
    }
    Column {
        id: texts
        anchors.left: badge.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Label {
            width: parent.width
            wrapMode: Text.Wrap
            text: row.title
            font.pixelSize: TypeScale.body
            font.weight: Font.DemiBold
            color: AppPalette.textPrimary
        }
        Label {
            width: parent.width
            wrapMode: Text.Wrap
            text: row.description
            font.pixelSize: TypeScale.caption
            color: AppPalette.textSecondary
        }
    }
}
