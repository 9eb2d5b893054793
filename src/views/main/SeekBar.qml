import QtQuick
import QtQuick.Controls
import Kelvarion

// The player's seek bar: a track, the fill of the playback fraction and a thumb at its
// end. A click or a drag anywhere on it seeks to the time under the pointer. With the
// keyboard focus, the arrow keys step back and forth and Home and End go to either end.
Slider {
    id: bar
    objectName: "seekBar"
    property double progress: 0
    property double duration: 0
    // While the video plays, the bar tells assistive tools its time in whole seconds, so a
    // screen reader on it hears the time move about once a second, as in other media players,
    // not at every tick of the position; a move by the user is told at once either way.
    property bool playing: false
    signal seekRequested(double seconds)

    readonly property double filled: PlayerRules.filledWidth(progress, width)

    // The slider's value is the playback time in seconds, which assistive tools read out (each
    // change is an event to them). The bar's look follows `progress` itself.
    from: 0
    to: Math.max(duration, 0)
    value: playing ? Math.floor(progress * duration) : progress * duration
    stepSize: 5
    // Tab reaches the bar; a click leaves the focus where it was, so Space still plays.
    focusPolicy: Qt.TabFocus
    padding: 0
    implicitHeight: 12

    Accessible.role: Accessible.Slider
    Accessible.name: qsTrId("player.seek_bar")
    // Assistive tools step and set the time as the keys do; a value they set is a move (the
    // pointer and the keys are handled above the slider's own handling, so only they move it).
    Accessible.onIncreaseAction: bar.seekBy(bar.stepSize)
    Accessible.onDecreaseAction: bar.seekBy(-bar.stepSize)
    onMoved: if (duration > 0) seekRequested(Math.max(0, Math.min(duration, value)))

    function seekBy(seconds) {
        if (duration > 0)
            seekRequested(Math.max(0, Math.min(duration, progress * duration + seconds)))
    }

    Keys.onPressed: event => {
        switch (event.key) {
        case Qt.Key_Left:
        case Qt.Key_Down:
            bar.seekBy(-bar.stepSize)
            break
        case Qt.Key_Right:
        case Qt.Key_Up:
            bar.seekBy(bar.stepSize)
            break
        case Qt.Key_Home:
            if (bar.duration > 0)
                bar.seekRequested(0)
            break
        case Qt.Key_End:
            if (bar.duration > 0)
                bar.seekRequested(bar.duration)
            break
        default:
            return
        }
        event.accepted = true
    }

    background: Item {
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
    }

    handle: Rectangle {
        objectName: "seekThumb"
        x: bar.filled - 6
        y: (bar.height - height) / 2
        implicitWidth: 12
        implicitHeight: 12
        radius: 6
        color: AppPalette.primary
        border.width: 2
        border.color: "white"
        // Shown only while the keyboard focus is on the bar.
        Rectangle {
            objectName: "focusRing"
            anchors.centerIn: parent
            width: 18
            height: 18
            radius: 9
            color: "transparent"
            border.width: 2
            border.color: AppPalette.withAlpha(AppPalette.primary, 0.4)
            visible: bar.visualFocus
        }
    }

    // The pointer seeks on press and on every move, the whole height of the bar taking
    // clicks: the slider's own handling waits for a drag distance and maps the pointer
    // inside the thumb's travel instead.
    MouseArea {
        anchors.fill: parent
        z: 1
        preventStealing: true
        onPressed: mouse => bar.seekRequested(PlayerRules.seekTime(mouse.x, bar.width, bar.duration))
        onPositionChanged: mouse => {
            if (pressed)
                bar.seekRequested(PlayerRules.seekTime(mouse.x, bar.width, bar.duration))
        }
    }
}
