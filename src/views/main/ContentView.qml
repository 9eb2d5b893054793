import QtQuick
import QtQuick.Controls
import Kelvarion

// The main window's content: project list, video list, the player above the study
// panels, and the assistant, side by side in resizable columns. The two left columns
// follow appState.showLeftPanels, the assistant follows showRightPanel. The side
// columns' widths are remembered and given back at the next start.
Item {
    id: root
    objectName: "contentView"

    required property AppState appState
    required property SidebarViewModel sidebarViewModel
    required property ImportFlow videoListImportFlow
    // The study panels' view models.
    required property TranscriptViewModel transcriptViewModel
    required property AudioProcessingViewModel audioProcessingViewModel
    required property SummaryViewModel summaryViewModel
    required property AIChatViewModel aiChatViewModel
    required property SettingsViewModel settingsViewModel
    required property SubtitleStyleStore subtitleStyleStore
    readonly property alias columnWidths: recorder
    // The study panels' content and the assistant are made once this turns true (the window
    // sets it after its first frame, which shows their places only); made at once by default.
    property bool panelsAllowed: true
    // Everything made after the first frame is in place.
    readonly property bool panelsReady: studyPanels.contentReady && assistant.status === Loader.Ready

    implicitWidth: 1200
    implicitHeight: 700

    // The side columns start from their recorded widths: each binding below names the
    // recorded width, so it is worked out again once the widths are restored.
    ColumnWidthRecorder {
        id: recorder
        Component.onCompleted: restoreColumnWidths()
    }

    Rectangle {
        anchors.fill: parent
        color: AppPalette.background
    }

    SplitView {
        id: columns
        anchors.fill: parent
        orientation: Qt.Horizontal
        Accessible.name: qsTrId("content.columns")

        handle: Rectangle {
            implicitWidth: 1
            color: SplitHandle.pressed || SplitHandle.hovered ? AppPalette.dividerActive : AppPalette.divider
        }

        ProjectListView {
            objectName: "projectListColumn"
            visible: root.appState.showLeftPanels
            SplitView.fillHeight: true
            SplitView.preferredWidth: recorder.projectListWidth, recorder.appliedWidth(ColumnWidthRecorder.ProjectList)
            appState: root.appState
            sidebarViewModel: root.sidebarViewModel
            onWidthChanged: if (visible) recorder.widthMeasured(ColumnWidthRecorder.ProjectList, width)
        }
        VideoListView {
            objectName: "videoListColumn"
            visible: root.appState.showLeftPanels
            SplitView.fillHeight: true
            SplitView.preferredWidth: recorder.videoListWidth, recorder.appliedWidth(ColumnWidthRecorder.VideoList)
            appState: root.appState
            importFlow: root.videoListImportFlow
            onWidthChanged: if (visible) recorder.widthMeasured(ColumnWidthRecorder.VideoList, width)
        }
        SplitView {
            objectName: "centerColumn"
            orientation: Qt.Vertical
            Accessible.name: qsTrId("content.center_column")
            SplitView.fillWidth: true
            SplitView.preferredWidth: 960

            handle: Rectangle {
                implicitHeight: 1
                color: SplitHandle.pressed || SplitHandle.hovered ? AppPalette.dividerActive : AppPalette.divider
            }

            VideoPlayerView {
                objectName: "playerPane"
                // The floating style panel may reach over the study panels below.
                z: 1
                SplitView.fillHeight: true
                SplitView.preferredHeight: 720
                playerViewModel: root.appState.playerViewModel
                subtitleStyleStore: root.subtitleStyleStore
            }
            TextTabsView {
                id: studyPanels
                objectName: "studyPanelsPane"
                contentAllowed: root.panelsAllowed
                SplitView.preferredHeight: 360
                SplitView.minimumHeight: 200
                transcriptViewModel: root.transcriptViewModel
                audioProcessingViewModel: root.audioProcessingViewModel
                summaryViewModel: root.summaryViewModel
                settingsViewModel: root.settingsViewModel
                appState: root.appState
            }
        }
        // The assistant's column: its place from the first frame, its content right after.
        Rectangle {
            objectName: "assistantColumn"
            visible: root.appState.showRightPanel
            SplitView.fillHeight: true
            SplitView.preferredWidth: recorder.aiPanelWidth, recorder.appliedWidth(ColumnWidthRecorder.AiPanel)
            color: AppPalette.surface
            onWidthChanged: if (visible) recorder.widthMeasured(ColumnWidthRecorder.AiPanel, width)
            Loader {
                id: assistant
                objectName: "assistantLoader"
                anchors.fill: parent
                // After the study panel's content: made a piece at a time between frames, and
                // finished in a turn of its own, so the window keeps answering meanwhile.
                active: root.panelsAllowed && studyPanels.contentReady
                asynchronous: true
                sourceComponent: AssistantChatView {
                    chatViewModel: root.aiChatViewModel
                    settingsViewModel: root.settingsViewModel
                    appState: root.appState
                }
            }
        }
    }
}
