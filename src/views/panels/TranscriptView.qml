import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// The transcript tab: the selected video's transcript, its start screen, or the placeholder
// while no video is selected. The player may still be opening the selected video's file, or
// have failed to: the panel and its actions are about the selected video all the same.
Rectangle {
    id: panel
    objectName: "transcriptView"

    required property TranscriptViewModel transcriptViewModel
    required property AudioProcessingViewModel audioProcessingViewModel
    required property AppState appState

    readonly property PlayerViewModel player: appState.playerViewModel
    readonly property string playerVideoId: player.hasVideo ? player.currentVideoId : ""
    // An identifier whose video is not in the selected project (a new project) selects nothing.
    readonly property string selectedVideoId: appState.hasSelectedVideo ? appState.selectedVideoID : ""
    readonly property string displayedVideoId: selectedVideoId
    // The video's own title; the player's names its file.
    readonly property string displayedTitle: appState.hasSelectedVideo ? appState.selectedVideo.title : ""
    readonly property bool isTranscribing: transcriptViewModel.isTranscribing
    readonly property int segmentCount: rows.count
    // A video whose transcript is still being read is not offered a first transcription.
    readonly property bool awaitsTranscript: appState.selectedVideoAwaitsDetails
    readonly property int screen: PanelRules.transcriptScreen(displayedVideoId, rows.videoId, segmentCount,
        isTranscribing || awaitsTranscript)
    readonly property bool offersTranscript: PanelRules.exportOffered(segmentCount, isTranscribing)
    // Why the last run of the shown video left no new transcript; kept until the next run or
    // another video.
    readonly property string failure: transcriptViewModel.videoId === displayedVideoId ? transcriptViewModel.failure : ""
    // How long the last run took, with the video it was for.
    readonly property string formattedDuration: audioProcessingViewModel.runVideoId === displayedVideoId
        ? audioProcessingViewModel.formattedTranscriptionDuration : ""

    color: AppPalette.background

    // Said once per change of the pair, not on every redraw.
    readonly property string videoPair: playerVideoId + "|" + selectedVideoId
    onVideoPairChanged: PanelRules.reportVideoMismatch(playerVideoId, player.videoTitle, selectedVideoId,
        appState.hasSelectedVideo ? appState.selectedVideo.title : "")

    TranscriptActions {
        id: actions
        // What the last export did belongs to the video it was made for.
        videoId: panel.displayedVideoId
    }
    TranscriptSegmentModel {
        id: rows
        source: panel.transcriptViewModel
    }

    NoVideoSelectedView {
        anchors.fill: parent
        visible: panel.screen === PanelRules.NoVideo
    }

    StartTranscriptionView {
        anchors.fill: parent
        visible: panel.screen === PanelRules.Start
        videoTitle: panel.displayedTitle
        failure: panel.failure
        onStartRequested: actions.startTranscription(panel.transcriptViewModel, panel.appState)
    }

    ColumnLayout {
        objectName: "transcriptScreen"
        anchors.fill: parent
        visible: panel.screen === PanelRules.Transcript
        spacing: 0

        TranscriptionProgressView {
            Layout.fillWidth: true
            Layout.fillHeight: panel.segmentCount === 0
            Layout.topMargin: compact ? 12 : 20
            Layout.bottomMargin: compact ? 4 : 20
            compact: panel.segmentCount > 0
            visible: panel.isTranscribing
            audioProcessingViewModel: panel.audioProcessingViewModel
        }

        // The stored transcript is shown again after a failed run; this says why it is not new.
        Label {
            objectName: "transcriptFailure"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 12
            visible: panel.failure !== "" && !panel.isTranscribing
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: LibraryLayout.captionFont
            color: AppPalette.error
            text: panel.failure
            Announcement { anchors.fill: parent; text: parent.text }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: panel.segmentCount > 0

            ReadingList {
                id: segmentList
                objectName: "segmentList"
                Accessible.name: qsTrId("tab.transcript")
                anchors.fill: parent
                clip: true
                spacing: 16
                topMargin: 16
                bottomMargin: 16
                boundsBehavior: Flickable.StopAtBounds
                model: rows
                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AsNeeded
                    Accessible.name: segmentList.Accessible.name
                }

                header: Item {
                    width: segmentList.width
                    // Leaves room for the copy button that floats above the list.
                    implicitHeight: headerRow.implicitHeight + 8 + (exportFailure.visible ? exportFailure.implicitHeight + 8 : 0)
                                    + (exportedPath.visible ? exportedPath.implicitHeight + 8 : 0)

                    RowLayout {
                        id: headerRow
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: 24
                        anchors.rightMargin: 24
                        y: 8
                        spacing: 8

                        Item { Layout.fillWidth: true }

                        // The completion badge: only while the run that just ended is known.
                        Rectangle {
                            objectName: "completionBadge"
                            visible: panel.formattedDuration !== ""
                            radius: 6
                            color: AppPalette.withAlpha(AppPalette.success, 0.1)
                            implicitWidth: badge.implicitWidth + 24
                            implicitHeight: badge.implicitHeight + 12
                            Column {
                                id: badge
                                anchors.centerIn: parent
                                spacing: 4
                                Label {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: qsTrId("transcript.completed")
                                    font.pixelSize: TypeScale.caption
                                    font.weight: Font.Medium
                                    color: AppPalette.success
                                }
                                Label {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: PanelRules.fill(qsTrId("transcript.duration"), [panel.formattedDuration])
                                    font: LibraryLayout.caption2Font
                                    color: AppPalette.textTertiary
                                }
                            }
                        }

                        // Also for a transcript stored earlier; not for the part a run has so far.
                        // While the file is written it turns and says so; another click waits for it.
                        PlainButton {
                            objectName: "exportButton"
                            visible: panel.offersTranscript
                            enabled: !actions.isExporting
                            toolTipText: actions.isExporting ? qsTrId("transcript.exporting")
                                                             : qsTrId("transcript.export_help")
                            onClicked: actions.exportTranscript(panel.transcriptViewModel, panel.displayedVideoId)
                            contentItem: Item {
                                implicitWidth: 16
                                implicitHeight: 16
                                SymbolIcon {
                                    anchors.centerIn: parent
                                    visible: !actions.isExporting
                                    source: "qrc:/icons/square-and-arrow-up.svg"
                                    size: 16
                                    color: AppPalette.primary
                                }
                                Spinner {
                                    objectName: "exportSpinner"
                                    anchors.fill: parent
                                    visible: actions.isExporting
                                }
                            }
                        }
                        // Keeps the export button clear of the floating copy button.
                        Item { implicitWidth: copyButton.width + 8; implicitHeight: 1 }
                    }

                    Label {
                        id: exportFailure
                        objectName: "exportFailure"
                        anchors.top: headerRow.bottom
                        anchors.topMargin: 8
                        anchors.right: parent.right
                        anchors.rightMargin: 24
                        width: Math.min(implicitWidth, parent.width - 48)
                        visible: actions.exportFailure !== ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: LibraryLayout.captionFont
                        color: AppPalette.error
                        text: qsTrId("transcript.export_failed") + ": " + actions.exportFailure
                        Announcement { anchors.fill: parent; text: parent.text }
                    }

                    // Where the export went: a desktop without a file manager shows nothing else.
                    Label {
                        id: exportedPath
                        objectName: "exportedPath"
                        anchors.top: headerRow.bottom
                        anchors.topMargin: 8
                        anchors.right: parent.right
                        anchors.rightMargin: 24
                        width: Math.min(implicitWidth, parent.width - 48)
                        visible: actions.exportedPath !== ""
                        textFormat: Text.PlainText
                        wrapMode: Text.WrapAnywhere
                        font: LibraryLayout.captionFont
                        color: AppPalette.labelSecondary
                        text: qsTrId("transcript.export_success") + ": " + actions.exportedPath
                        Announcement { anchors.fill: parent; text: parent.text }
                    }
                }

                delegate: TranscriptSegmentView {
                    required property string formattedStartTime
                    required property string text
                    required property int index
                    rowIndex: index
                    width: segmentList.width
                    timeText: formattedStartTime
                    segmentText: text
                }
            }

            CopyAllButton {
                id: copyButton
                objectName: "copyAllButton"
                visible: panel.offersTranscript
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.topMargin: 16
                anchors.rightMargin: 24
                title: qsTrId("transcript.copy_all")
                Accessible.name: qsTrId("transcript.copy_all_accessibility")
                Accessible.description: qsTrId("transcript.copy_all_hint")
                onClicked: actions.copyAll(panel.transcriptViewModel)
            }
        }
    }
}
