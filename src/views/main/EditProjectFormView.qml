import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// The rename form: starts from the project's name and description and keeps its own
// copies until Save hands them back.
ColumnLayout {
    id: form

    required property projectRow project
    signal cancelled()
    signal saved(string name, string description)

    readonly property bool canSave: nameField.text.trim().length > 0

    spacing: 16

    LabeledField {
        id: nameField
        objectName: "editProjectName"
        Layout.fillWidth: true
        label: qsTrId("project.name")
        // Fixed texts: they show as written where no translation exists.
        placeholderText: qsTr("输入项目名称")
        Component.onCompleted: {
            text = form.project.name
            field.cursorPosition = 0
        }
    }
    LabeledField {
        id: descriptionField
        objectName: "editProjectDescription"
        Layout.fillWidth: true
        label: qsTrId("dialog.description_optional")
        placeholderText: qsTr("输入项目描述")
        Component.onCompleted: {
            text = form.project.description
            field.cursorPosition = 0
        }
    }
    Item { Layout.fillHeight: true }
    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 12
        SecondaryButton {
            objectName: "editProjectCancel"
            text: qsTrId("common.cancel")
            onClicked: form.cancelled()
        }
        PrimaryButton {
            objectName: "editProjectSave"
            text: qsTrId("common.save")
            enabled: form.canSave
            onClicked: form.saved(nameField.text.trim(), descriptionField.text.trim())
        }
    }
}
