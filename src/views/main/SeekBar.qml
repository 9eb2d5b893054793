import QtQuick
import Kelvarion

// The player's seek bar: a track, the fill of the playback fraction and a thumb at its
// end. A click or a drag anywhere on it seeks to the time under the pointer.
Item {
    id: bar
    objectName: "seekBar"
    property double progress: 0
    property double duration: 0
    signal seekRequested(double seconds)

    readonly property double filled: PlayerRules.filledWidth(progress, width)

    implicitHeight: 12

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 6
        radius: 2
        color: AppPalette.border
    }
    Rectangle {
        objectName: "seekFill"
        anchors.verticalCenter: parent.verticalCenter
        width: bar.filled
        height: 6
        radius: 2
        color: AppPalette.primary
    }
    Rectangle {
        objectName: "seekThumb"
        anchors.verticalCenter: parent.verticalCenter
        x: bar.filled - 6
        width: 12
        height: 12
        radius: 6
        color: AppPalette.primary
        border.width: 2
        border.color: "white"
    }
    MouseArea {
        anchors.fill: parent
        preventStealing: true
        onPressed: mouse => bar.seekRequested(PlayerRules.seekTime(mouse.x, bar.width, bar.duration))
        onPositionChanged: mouse => {
            if (pressed)
                bar.seekRequested(PlayerRules.seekTime(mouse.x, bar.width, bar.duration))
        }
    }
}
