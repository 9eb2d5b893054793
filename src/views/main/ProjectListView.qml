import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// The project column: title and new-project button, the search field, and the projects
// that match it. Rows select on a click and rename or delete from their context menu.
Rectangle {
    id: root
    objectName: "projectListView"

    required property AppState appState
    required property SidebarViewModel sidebarViewModel

    // Made when first shown (none before): a closed sheet costs the window's start nothing.
    readonly property alias newProjectDialog: newDialog.item
    readonly property alias editProjectDialog: editDialog.item
    readonly property alias deleteAlert: deleteAlert

    color: AppPalette.surface

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            Label {
                objectName: "projectListTitle"
                // The list beside it has these words for its name.
                Accessible.ignored: true
                text: qsTrId("project.title")
                font: LibraryLayout.headlineFont
                color: AppPalette.textPrimary
            }
            Item { Layout.fillWidth: true }
            IconButton {
                objectName: "newProjectButton"
                symbol: "qrc:/icons/plus.svg"
                toolTipText: qsTrId("dialog.create_project")
                onClicked: root.sidebarViewModel.showNewProjectDialog = true
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            implicitHeight: searchRow.implicitHeight + 16
            radius: 8
            color: AppPalette.background
            RowLayout {
                id: searchRow
                anchors.fill: parent
                anchors.margins: 8
                SymbolIcon {
                    source: "qrc:/icons/magnifyingglass.svg"
                    size: 14
                    color: AppPalette.textTertiary
                }
                TextField {
                    id: searchField
                    objectName: "projectSearchField"
                    Layout.fillWidth: true
                    placeholderText: qsTrId("search.placeholder")
                    Accessible.name: placeholderText
                    Accessible.searchEdit: true
                    placeholderTextColor: AppPalette.textTertiary
                    font.pixelSize: TypeScale.body
                    color: AppPalette.textPrimary
                    padding: 0
                    background: null
                    text: root.sidebarViewModel.searchText
                    onTextEdited: root.sidebarViewModel.searchText = text
                }
            }
            FocusRing {
                radius: 8
                shown: searchField.activeFocus
            }
        }

        LibraryList {
            id: list
            objectName: "projectList"
            Accessible.name: qsTrId("project.title")
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 4
            topMargin: 8
            bottomMargin: 8
            rows: root.sidebarViewModel.filteredProjects
            idRole: "projectId"
            selectedId: root.appState.selectedProjectID
            onSelectRequested: id => root.appState.selectProject(id)

            delegate: ProjectRowView {
                required property string projectId
                required property string name
                required property string description
                width: list.width
                objectName: "projectRow_" + projectId
                rowProjectId: projectId
                projectName: name
                projectDescription: description
                isSelected: root.appState.selectedProjectID === projectId
                onSelected: {
                    list.takeFocusFromPointer()
                    root.appState.selectProject(projectId)
                }
                onRenameRequested: root.sidebarViewModel.editProject(projectId)
                onDeleteRequested: {
                    const message = root.sidebarViewModel.deleteConfirmationMessage(projectId)
                    deleteAlert.projectId = projectId
                    deleteAlert.message = message.length > 0 ? message : qsTrId("project.delete_confirm")
                    deleteAlert.open()
                }
            }
        }
    }

    // Each sheet is made the first time its flag asks for it and kept from then on, so it
    // closes as before and opens at once the next time. They are named by file, not by type:
    // their types are read then too, not before the window's first frame.
    Loader {
        id: newDialog
        readonly property bool wanted: root.sidebarViewModel.showNewProjectDialog
        active: false
        onWantedChanged: if (wanted) active = true
        Component.onCompleted: {
            setSource("NewProjectDialog.qml", { sidebarViewModel: root.sidebarViewModel })
            if (wanted)
                active = true
        }
    }
    Loader {
        id: editDialog
        readonly property bool wanted: root.sidebarViewModel.showEditProjectDialog
        active: false
        onWantedChanged: if (wanted) active = true
        Component.onCompleted: {
            setSource("EditProjectDialog.qml", { sidebarViewModel: root.sidebarViewModel })
            if (wanted)
                active = true
        }
    }
    AlertDialog {
        id: deleteAlert
        objectName: "deleteProjectAlert"
        property string projectId: ""
        title: qsTrId("project.delete")
        buttons: [{ text: qsTrId("common.cancel"), role: "cancel" },
                  { text: qsTrId("common.delete"), role: "destructive" }]
        onAnswered: index => {
            if (index === 1)
                root.appState.deleteProject(projectId)
        }
    }
}
