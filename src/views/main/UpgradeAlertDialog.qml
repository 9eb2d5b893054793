import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// Shows the upgrade alerts the remote configuration check asks for. A forced
// alert cannot be dismissed: its only way out is its button.
SheetDialog {
    id: dialog
    objectName: "upgradeAlert"

    required property WindowAlertPresenter presenter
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
                    id: choice
                    Accessible.onPressAction: ButtonActions.click(choice)
                    required property string modelData
                    required property int index
                    objectName: "alertButton" + index
                    focusPolicy: Qt.TabFocus
                    text: modelData
                    highlighted: index === 0
                    onClicked: dialog.answer(index)
                }
            }
        }
    }

    // The chosen button, reported once the alert is fully closed, so a queued next alert
    // opens only after this one is gone. -1: closed without a button (Escape).
    property int choice: -1

    function answer(index) {
        choice = index
        close()
    }

    onClosed: {
        const chosen = choice
        choice = -1
        presenter.respond(chosen)
    }

    // The window makes this dialog after its first frame: an alert asked for before then waits.
    Component.onCompleted: presenter.repeatPending()

    Connections {
        target: dialog.presenter
        function onAlertRequested(title, text, buttons, warning) {
            dialog.title = title
            dialog.text = text
            dialog.buttons = buttons
            dialog.warning = warning
            dialog.choice = -1
            dialog.open()
        }
    }
}
