import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// The videos of the selected project under a header with the import button. A click on
// a row selects its video; the row's play button handles its own clicks.
Rectangle {
    id: root
    objectName: "videoListView"

    required property AppState appState
    // The list's own import: into the selected project, or a new one named in the
    // interface language; the project stays selected.
    required property ImportFlow importFlow
    readonly property PlayerViewModel playerViewModel: appState.playerViewModel

    color: AppPalette.surface

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: LibraryLayout.horizontalInset
            Layout.rightMargin: LibraryLayout.horizontalInset
            Layout.topMargin: LibraryLayout.verticalInset
            Layout.bottomMargin: LibraryLayout.verticalInset
            Label {
                objectName: "videoListTitle"
                // The list beside it has these words for its name.
                Accessible.ignored: true
                text: qsTrId("video.list")
                font: LibraryLayout.headlineFont
                color: AppPalette.textPrimary
            }
            Item { Layout.fillWidth: true }
            SecondaryButton {
                objectName: "videoListImportButton"
                symbol: "qrc:/icons/plus.svg"
                text: qsTrId("video.import_button")
                onClicked: root.importFlow.start()
            }
        }

        RowLayout {
            objectName: "selectedProjectLine"
            visible: root.appState.hasSelectedProject
            Layout.fillWidth: true
            Layout.leftMargin: LibraryLayout.horizontalInset
            Layout.rightMargin: LibraryLayout.horizontalInset
            Layout.bottomMargin: LibraryLayout.smallSpacing
            SymbolIcon {
                source: "qrc:/icons/folder-fill.svg"
                size: 12
                color: AppPalette.primary
            }
            Label {
                objectName: "selectedProjectName"
                Layout.fillWidth: true
                text: root.appState.hasSelectedProject ? root.appState.selectedProject.name : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: TypeScale.subheadline
                font.weight: Font.Medium
                color: AppPalette.textSecondary
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: LibraryLayout.horizontalInset
            Layout.rightMargin: LibraryLayout.horizontalInset
            implicitHeight: 1
            color: AppPalette.border
        }

        LibraryList {
            id: list
            objectName: "videoList"
            Accessible.name: qsTrId("video.list")
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: LibraryLayout.smallSpacing
            topMargin: LibraryLayout.verticalInset
            bottomMargin: LibraryLayout.verticalInset
            leftMargin: LibraryLayout.horizontalInset
            rightMargin: LibraryLayout.horizontalInset
            rows: root.appState.currentProjectVideos
            idRole: "videoId"
            selectedId: root.appState.selectedVideoID
            onSelectRequested: id => root.appState.selectVideo(id)

            delegate: VideoRowView {
                required property string videoId
                required property string title
                required property string durationText
                required property double progress
                required property string status
                required property url fileURL
                width: list.width - list.leftMargin - list.rightMargin
                objectName: "videoRow_" + videoId
                rowVideoId: videoId
                videoTitle: title
                videoDurationText: durationText
                videoProgress: progress
                videoStatus: status
                hasFile: String(fileURL).length > 0
                isSelected: root.appState.selectedVideoID === videoId
                playerViewModel: root.playerViewModel
                onSelected: {
                    list.takeFocusFromPointer()
                    root.appState.selectVideo(videoId)
                }
                onLoadRequested: root.appState.selectVideo(videoId)
            }
        }
    }
}
