import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// A centred explanation: optional spinner, a symbol, a title and up to two lines.
ColumnLayout {
    id: screen
    property bool busy: false
    property url icon: ""
    property color iconColor: AppPalette.textSecondary
    property string title: ""
    property string line: ""
    property string smallLine: ""

    spacing: 16

    Spinner {
        Layout.alignment: Qt.AlignHCenter
        visible: screen.busy
        implicitWidth: 30
        implicitHeight: 30
        color: AppPalette.textSecondary
    }
    SymbolIcon {
        Layout.alignment: Qt.AlignHCenter
        visible: screen.icon != ""
        source: screen.icon
        size: 48
        color: screen.iconColor
    }
    Label {
        objectName: "stateTitle"
        Layout.alignment: Qt.AlignHCenter
        text: screen.title
        font: LibraryLayout.headlineFont
        color: AppPalette.textPrimary
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8
        Label {
            objectName: "stateLine"
            Layout.fillWidth: true
            visible: text !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: screen.line
            font: LibraryLayout.subheadlineFont
            color: AppPalette.textSecondary
        }
        Label {
            Layout.fillWidth: true
            visible: text !== ""
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: screen.smallLine
            font: LibraryLayout.captionFont
            color: AppPalette.textSecondary
        }
    }
}
