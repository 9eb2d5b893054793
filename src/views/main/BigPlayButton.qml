import QtQuick
import Kelvarion

// The large round play button over the video.
ScaleButton {
    id: button
    property bool isPlaying: false
    // Not drawn, but what a screen reader says for it.
    text: isPlaying ? qsTrId("player.pause") : qsTrId("player.play")
    implicitWidth: 64
    implicitHeight: 64
    contentItem: Item {
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: AppPalette.withAlpha(AppPalette.white, 0.9)
        }
        SymbolIcon {
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: button.isPlaying ? 0 : 2
            source: button.isPlaying ? "qrc:/icons/pause.svg" : "qrc:/icons/play.svg"
            size: 24
            color: "black"
        }
    }
}
