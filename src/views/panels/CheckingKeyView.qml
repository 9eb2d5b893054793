import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// Shown by the AI panels until the keyring has answered: whether a key is stored is not
// known yet, so neither "not connected" nor "connected" is said.
Item {
    implicitHeight: column.implicitHeight + 32

    Column {
        id: column
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 12
        Spinner {
            anchors.horizontalCenter: parent.horizontalCenter
            implicitWidth: 24
            implicitHeight: 24
            color: AppPalette.textSecondary
        }
        Label {
            objectName: "checkingText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTrId("ai.checking_connection")
            font: LibraryLayout.subheadlineFont
            color: AppPalette.textSecondary
        }
    }
}
