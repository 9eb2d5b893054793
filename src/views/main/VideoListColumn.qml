import QtQuick
import Kelvarion

// The video column: the selected project's videos with their lengths; a click selects one,
// which loads it into the player.
LibraryColumn {
    id: root

    required property AppState appState
    readonly property bool hasProject: appState.hasSelectedProject

    title: qsTrId("video.list")
    hint: hasProject ? qsTrId("video.empty_hint") : qsTrId("video.no_project_hint")
    listObjectName: "videoList"
    hintObjectName: "videoEmptyHint"
    model: appState.currentProjectVideos

    delegate: LibraryRow {
        required property string videoId
        required title
        required property string durationText

        objectName: "videoRow_" + videoId
        detail: durationText
        selected: videoId === root.appState.selectedVideoID
        onClicked: root.appState.selectVideo(videoId)
    }
}
