import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtMultimedia
import Kelvarion

// The player: the picture of the loaded video on a dark stage, a slim control row under
// it, and the player's error over the stage for as long as there is one.
Rectangle {
    id: root

    required property PlayerViewModel playerViewModel
    readonly property VideoPlayerService service: playerViewModel.playerService
    readonly property bool hasVideo: playerViewModel.hasVideo
    readonly property bool hasMedia: service.hasMedia
    readonly property bool isPlaying: playerViewModel.isPlaying

    color: "#111827"

    // The service keeps its output across loads, so attaching once is enough.
    Component.onCompleted: service.setVideoOutput(videoOutput)

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            id: stage
            Layout.fillWidth: true
            Layout.fillHeight: true

            VideoOutput {
                id: videoOutput
                objectName: "videoOutput"
                anchors.fill: parent
                fillMode: VideoOutput.PreserveAspectFit
                visible: root.hasMedia
            }
            EmptyHint {
                objectName: "playerEmptyHint"
                // A failed first load has no video either; the error alone says what happened.
                visible: !root.hasVideo && !root.playerViewModel.hasError
                text: qsTrId("player.empty_hint")
                color: "#9CA3AF"
            }
            Rectangle {
                objectName: "playerError"
                visible: root.playerViewModel.hasError
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 16
                width: Math.min(errorText.implicitWidth + 32, parent.width - 32)
                height: errorText.implicitHeight + 20
                radius: 8
                color: Qt.rgba(0, 0, 0, 0.7)

                Label {
                    id: errorText
                    objectName: "playerErrorText"
                    anchors.fill: parent
                    anchors.margins: 10
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: root.playerViewModel.errorMessage
                    font.pixelSize: 14
                    color: "#FFFFFF"
                }
            }
        }

        Rectangle {
            objectName: "playerControls"
            visible: root.hasVideo
            Layout.fillWidth: true
            implicitHeight: 40
            color: "#1F2937"

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 16
                spacing: 10

                ToolButton {
                    objectName: "playPauseButton"
                    enabled: root.hasMedia
                    icon.source: root.isPlaying ? "qrc:/icons/pause.svg" : "qrc:/icons/play.svg"
                    icon.width: 16
                    icon.height: 16
                    icon.color: enabled ? "#F9FAFB" : "#6B7280"
                    display: AbstractButton.IconOnly
                    text: root.isPlaying ? qsTrId("player.pause") : qsTrId("player.play")
                    hoverEnabled: true
                    ToolTip.visible: hovered
                    ToolTip.delay: 600
                    ToolTip.text: text
                    onClicked: root.playerViewModel.togglePlayPause()
                }
                Label {
                    objectName: "playerTime"
                    text: root.playerViewModel.currentTimeText + " / " + root.playerViewModel.durationText
                    font.pixelSize: 12
                    color: "#D1D5DB"
                }
                Label {
                    objectName: "playerTitle"
                    Layout.fillWidth: true
                    text: root.playerViewModel.videoTitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: "#F9FAFB"
                }
            }
        }
    }
}
