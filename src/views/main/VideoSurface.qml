import QtQuick
import QtMultimedia

// The picture of the player. Kept in a file of its own so that Qt Multimedia (GStreamer,
// the audio server) is loaded only when the player view asks for it, after the window's
// first frame.
VideoOutput {
    objectName: "videoOutput"
    fillMode: VideoOutput.PreserveAspectFit
}
