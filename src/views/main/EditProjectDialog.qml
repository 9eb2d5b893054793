import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// Renames a project and edits its description. The form works on its own copies of
// the texts; nothing reaches the project until Save. Without a project to edit the
// sheet says so and offers OK.
ProjectSheet {
    id: dialog
    objectName: "editProjectDialog"

    required property SidebarViewModel sidebarViewModel
    readonly property projectRow project: sidebarViewModel.editingProject
    readonly property bool hasProject: project.projectId !== ""

    // Names the dialog for screen readers; its heading draws the words.
    title: qsTrId("dialog.rename_project")
    shown: sidebarViewModel.showEditProjectDialog
    onClosed: dismiss()

    function dismiss() {
        sidebarViewModel.dismissEditProjectDialog()
    }

    contentItem: ColumnLayout {
        spacing: 20

        // Without a project the short message sits in the middle of the sheet.
        Item {
            visible: !dialog.hasProject
            Layout.fillHeight: true
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTrId("dialog.rename_project")
            font: LibraryLayout.title2Font
            color: AppPalette.textPrimary
        }

        Loader {
            objectName: "editProjectFormLoader"
            visible: dialog.hasProject
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: dialog.hasProject && dialog.shown
            sourceComponent: EditProjectFormView {
                project: dialog.project
                onCancelled: dialog.dismiss()
                onSaved: (name, description) => {
                    dialog.sidebarViewModel.saveEditedProject(name, description)
                    dialog.dismiss()
                }
            }
        }

        Label {
            objectName: "editProjectError"
            visible: !dialog.hasProject
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTrId("dialog.edit_project_error")
            font: LibraryLayout.bodyFont
            color: AppPalette.textSecondary
            Announcement { anchors.fill: parent; text: parent.text }
        }
        PrimaryButton {
            objectName: "editProjectOk"
            visible: !dialog.hasProject
            Layout.alignment: Qt.AlignHCenter
            text: qsTrId("common.ok")
            onClicked: dialog.dismiss()
        }
        Item {
            visible: !dialog.hasProject
            Layout.fillHeight: true
        }
    }
}
