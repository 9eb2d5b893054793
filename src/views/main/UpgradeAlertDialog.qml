import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// Shows the upgrade alerts the remote configuration check asks for. A forced
// alert cannot be dismissed: its only way out is its button.
SheetDialog {
    id: dialog
    objectName: "upgradeAlert"

    property QtObject presenter: null
    property var buttons: []
    property bool warning: false
    property alias text: message.text

    width: Math.min(440, parent ? parent.width - 80 : 440)
    closePolicy: warning ? Popup.NoAutoClose : Popup.CloseOnEscape

    contentItem: Label {
        id: message
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        color: AppPalette.textSecondary
    }

    footer: Item {
        implicitHeight: buttonRow.implicitHeight + 32
        RowLayout {
            id: buttonRow
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Repeater {
                model: dialog.buttons
                delegate: Button {
                    required property string modelData
                    required property int index
                    objectName: "alertButton" + index
                    text: modelData
                    highlighted: index === 0
                    onClicked: dialog.answer(index)
                }
            }
        }
    }

    property bool answered: false

    function answer(index) {
        answered = true
        close()
        if (presenter)
            presenter.respond(index)
    }

    // Closed without a button (Escape): the alert was dismissed.
    onClosed: if (!answered && presenter) presenter.respond(-1)

    Connections {
        target: dialog.presenter
        function onAlertRequested(title, text, buttons, warning) {
            dialog.title = title
            dialog.text = text
            dialog.buttons = buttons
            dialog.warning = warning
            dialog.answered = false
            dialog.open()
        }
    }
}
