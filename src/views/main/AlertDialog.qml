import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// A small alert of our own: Qt's message dialog would render outside text as markup.
// The buttons are given as [{ text, role }] with role "cancel", "destructive" or "default";
// pressing one emits answered(index) and closes the alert.
Dialog {
    id: alert

    property string message: ""
    property var buttons: []
    signal answered(int index)

    modal: true
    anchors.centerIn: Overlay.overlay
    width: 360
    padding: 20
    topPadding: 20
    closePolicy: Popup.CloseOnEscape

    header: null
    footer: null

    background: Rectangle {
        radius: 12
        color: AppPalette.surface
        border.width: 1
        border.color: AppPalette.border
    }
    Overlay.modal: Rectangle {
        color: AppPalette.alertScrim
    }

    contentItem: ColumnLayout {
        spacing: 12
        Label {
            objectName: "alertTitle"
            Layout.fillWidth: true
            text: alert.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: LibraryLayout.headlineFont
            color: AppPalette.textPrimary
        }
        Label {
            objectName: "alertMessage"
            Layout.fillWidth: true
            visible: text.length > 0
            text: alert.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: TypeScale.subheadline
            color: AppPalette.textSecondary
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            spacing: 12
            Repeater {
                model: alert.buttons
                delegate: Button {
                    id: choice
                    Accessible.onPressAction: ButtonActions.click(choice)
                    required property var modelData
                    required property int index
                    objectName: "alertButton" + index
                    focusPolicy: Qt.TabFocus
                    text: modelData.text
                    leftPadding: 18
                    rightPadding: 18
                    contentItem: Text {
                        text: choice.text
                        font.pixelSize: TypeScale.subheadline
                        horizontalAlignment: Text.AlignHCenter
                        color: choice.modelData.role === "destructive" ? "white"
                             : choice.modelData.role === "default" ? "white" : AppPalette.textPrimary
                    }
                    background: Rectangle {
                        radius: height / 2
                        opacity: choice.down ? 0.8 : 1
                        color: choice.modelData.role === "destructive" ? AppPalette.error
                             : choice.modelData.role === "default" ? AppPalette.primary : AppPalette.background
                        border.width: choice.modelData.role === "cancel" ? 1 : 0
                        border.color: AppPalette.border
                    }
                    onClicked: {
                        alert.close()
                        alert.answered(index)
                    }
                    FocusRing {
                        shown: choice.visualFocus
                        radius: height / 2
                    }
                }
            }
        }
    }
}
