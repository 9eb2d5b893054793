import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// Names a new project. Both fields edit the sidebar model's texts directly, so what was
// typed stays until the form is reset.
ProjectSheet {
    id: dialog
    objectName: "newProjectDialog"

    required property SidebarViewModel sidebarViewModel

    // Names the dialog for screen readers; its heading draws the words.
    title: qsTrId("dialog.create_project")
    shown: sidebarViewModel.showNewProjectDialog
    onClosed: sidebarViewModel.showNewProjectDialog = false
    initialFocusItem: nameField.field

    contentItem: ColumnLayout {
        spacing: 20

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTrId("dialog.create_project")
            font: LibraryLayout.title2Font
            color: AppPalette.textPrimary
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 16
            LabeledField {
                id: nameField
                objectName: "newProjectName"
                Layout.fillWidth: true
                label: qsTrId("project.name")
                placeholderText: qsTrId("dialog.project_name_placeholder")
                text: dialog.sidebarViewModel.newProjectName
                onTextEdited: text => dialog.sidebarViewModel.newProjectName = text
            }
            LabeledField {
                objectName: "newProjectDescription"
                Layout.fillWidth: true
                label: qsTrId("dialog.description_optional")
                placeholderText: qsTrId("dialog.description_placeholder")
                text: dialog.sidebarViewModel.newProjectDescription
                onTextEdited: text => dialog.sidebarViewModel.newProjectDescription = text
            }
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            SecondaryButton {
                objectName: "newProjectCancel"
                text: qsTrId("common.cancel")
                onClicked: {
                    dialog.sidebarViewModel.resetNewProjectForm()
                    dialog.close()
                }
            }
            PrimaryButton {
                objectName: "newProjectCreate"
                text: qsTrId("common.create")
                enabled: dialog.sidebarViewModel.canCreateProject
                onClicked: {
                    dialog.sidebarViewModel.createProject()
                    dialog.close()
                }
            }
        }
    }
}
