import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// The stage of a running extraction and transcription: spinner, stage texts, the job's
// message and, once the audio is cut, the piece being transcribed.
Item {
    id: progress
    objectName: "transcriptionProgressView"

    required property AudioProcessingViewModel audioProcessingViewModel
    // Tighter spacing above a list of segments, so the list keeps room in a short pane.
    property bool compact: false

    readonly property int stage: PanelRules.progressStage(audioProcessingViewModel.isExtractingAudio,
                                                          audioProcessingViewModel.isTranscribing)
    readonly property bool hasElapsed: audioProcessingViewModel.hasCurrentTranscriptionElapsedTime
    readonly property real elapsed: audioProcessingViewModel.currentTranscriptionElapsedTime
    readonly property int currentSegment: audioProcessingViewModel.currentSegmentIndex
    readonly property int totalSegments: audioProcessingViewModel.totalSegments
    readonly property string message: audioProcessingViewModel.transcriptionMessage

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: progress.compact ? 8 : 20

        Item { Layout.fillHeight: true }

        Spinner {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: progress.compact ? 24 : 36
            implicitHeight: progress.compact ? 24 : 36
            color: AppPalette.primary
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: progress.stage === PanelRules.TranscribingStage ? 4 : 8

            Label {
                objectName: "stageTitle"
                Layout.alignment: Qt.AlignHCenter
                font: LibraryLayout.headlineFont
                color: AppPalette.textPrimary
                text: progress.stage === PanelRules.ExtractingStage ? qsTrId("transcript.extracting_audio")
                    : progress.stage === PanelRules.TranscribingStage ? qsTrId("transcript.transcribing_audio")
                    : qsTrId("common.processing")
            }
            Label {
                objectName: "stageDescription"
                Layout.alignment: Qt.AlignHCenter
                visible: progress.stage !== PanelRules.TranscribingStage
                font: LibraryLayout.subheadlineFont
                color: AppPalette.textSecondary
                text: progress.stage === PanelRules.ExtractingStage ? qsTrId("transcript.extracting_description")
                                                               : qsTrId("transcript.preparing_task")
            }
            Label {
                objectName: "elapsedTime"
                Layout.alignment: Qt.AlignHCenter
                visible: progress.stage === PanelRules.TranscribingStage && progress.hasElapsed
                font: LibraryLayout.captionFont
                color: AppPalette.textTertiary
                text: visible ? PanelRules.fill(qsTrId("transcript.elapsed_time"), [progress.audioProcessingViewModel.formatDuration(progress.elapsed)]) : ""
            }
        }

        Label {
            objectName: "jobMessage"
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: progress.width - 32
            visible: progress.message.length > 0
            topPadding: 4
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: LibraryLayout.captionFont
            color: AppPalette.textTertiary
            text: progress.message
        }

        ColumnLayout {
            objectName: "segmentProgress"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            visible: progress.totalSegments >= 1
            spacing: 8

            Label {
                objectName: "segmentProgressText"
                Layout.alignment: Qt.AlignHCenter
                font: LibraryLayout.captionFont
                color: AppPalette.primary
                text: PanelRules.fill(qsTrId("transcript.segment_progress"), [progress.currentSegment, progress.totalSegments])
            }
            ProgressBar {
                id: segmentBar
                objectName: "segmentProgressBar"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 200
                from: 0
                to: Math.max(progress.totalSegments, 1)
                value: PanelRules.piecesDone(progress.currentSegment, progress.totalSegments)
                background: Rectangle {
                    implicitHeight: 6
                    radius: 3
                    color: AppPalette.border
                }
                contentItem: Item {
                    Rectangle {
                        width: parent.width * Math.min(Math.max(segmentBar.visualPosition, 0), 1)
                        height: parent.height
                        radius: 3
                        color: AppPalette.primary
                    }
                }
            }
        }

        Item { Layout.fillHeight: true }
    }
}
