import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// One feature on the about page: a symbol level with the title, and a description.
RowLayout {
    id: row
    property url icon: ""
    property string title: ""
    property string description: ""

    spacing: 12

    Item {
        Layout.alignment: Qt.AlignTop
        implicitWidth: 24
        implicitHeight: 24
        SymbolIcon {
            anchors.centerIn: parent
            source: row.icon
            size: 16
            color: AppPalette.primary
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.fillHeight: false
        Layout.alignment: Qt.AlignTop
        spacing: 2
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: row.title
            font: LibraryLayout.subheadlineFont
            color: AppPalette.textPrimary
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: row.description
            font: LibraryLayout.captionFont
            color: AppPalette.textSecondary
        }
    }
}
