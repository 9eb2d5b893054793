import QtQuick
import QtQuick.Controls
import Kelvarion

// A 4-point bar of the playback progress with its percentage under it.
Column {
    id: bar
    property double progress: 0
    readonly property double drawn: VideoRowRules.clampedProgress(progress)
    readonly property int percent: VideoRowRules.percentage(progress)

    spacing: LibraryLayout.smallSpacing

    Item {
        width: bar.width
        height: LibraryLayout.progressHeight
        Rectangle {
            anchors.fill: parent
            radius: LibraryLayout.progressCornerRadius
            color: AppPalette.border
        }
        Rectangle {
            objectName: "progressFill"
            width: parent.width * bar.drawn
            height: parent.height
            radius: LibraryLayout.progressCornerRadius
            color: AppPalette.primary
            Behavior on width { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
        }
    }
    Label {
        objectName: "progressText"
        // The row's description says it: not read twice.
        Accessible.ignored: true
        text: bar.percent + "%"
        font: LibraryLayout.smallFont
        color: AppPalette.textTertiary
    }
}
