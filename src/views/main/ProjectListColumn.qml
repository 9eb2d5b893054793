import QtQuick
import Kelvarion

// The project column: every project with its number of videos; a click selects it.
LibraryColumn {
    id: root

    required property AppState appState

    color: "#F3F4F6"
    title: qsTrId("project.title")
    hint: qsTrId("project.empty_hint")
    listObjectName: "projectList"
    hintObjectName: "projectEmptyHint"
    model: appState.projects

    delegate: LibraryRow {
        required property string projectId
        required property string name
        required property int videoCount

        objectName: "projectRow_" + projectId
        title: name
        detail: qsTrId("project.video_count", videoCount)
        selected: projectId === root.appState.selectedProjectID
        onClicked: root.appState.selectProject(projectId)
    }
}
