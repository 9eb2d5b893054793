import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// One line of an onboarding screen's feature list: a pale badge with a symbol, a title
// and a description.
RowLayout {
    id: row
    property url icon: ""
    property string title: ""
    property string description: ""

    spacing: 12

    Rectangle {
        implicitWidth: 40
        implicitHeight: 40
        radius: 8
        color: AppPalette.withAlpha(AppPalette.secondary, 0.1)
        SymbolIcon {
            anchors.centerIn: parent
            source: row.icon
            size: 18
            color: AppPalette.secondary
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: row.title
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: AppPalette.textPrimary
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: row.description
            font.pixelSize: 12
            color: AppPalette.textSecondary
        }
    }
}
