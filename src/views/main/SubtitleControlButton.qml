import QtQuick
import QtQuick.Controls
import Kelvarion

// The captions button: its symbol tells whether the video has subtitles and whether
// they are on. Without subtitles it is disabled, and hovering shows a hint above it.
PlainButton {
    id: button
    objectName: "subtitleControlButton"

    property bool isOn: false
    property bool hasSubtitle: false
    property bool showTooltip: false

    enabled: hasSubtitle
    implicitWidth: 22
    implicitHeight: 22
    symbolSize: 18
    symbol: !hasSubtitle ? "qrc:/icons/captions-bubble-badge.svg"
          : isOn ? "qrc:/icons/captions-bubble-fill.svg" : "qrc:/icons/captions-bubble.svg"
    symbolColor: !hasSubtitle ? AppPalette.labelSecondary : isOn ? AppPalette.accent : AppPalette.labelPrimary
    toolTipText: !hasSubtitle ? qsTrId("subtitle.no_subtitle")
               : isOn ? qsTrId("subtitle.disable_shortcut") : qsTrId("subtitle.enable_shortcut")

    // A disabled button still reports hovering. Without subtitles the hint bubble says what
    // the help tag would, in its place above the button.
    onHoveredChanged: showTooltip = hovered && !hasSubtitle
    ToolTip.visible: hovered && hasSubtitle

    Rectangle {
        objectName: "noSubtitleHint"
        // Starts at the button rather than centred on it: the button sits near the player's
        // left edge, where a centred bubble would be cut off.
        anchors.left: parent.left
        anchors.leftMargin: -8
        anchors.verticalCenter: parent.verticalCenter
        anchors.verticalCenterOffset: -35
        width: hint.implicitWidth + 16
        height: hint.implicitHeight + 8
        radius: 6
        color: AppPalette.controlBackground
        border.width: 1
        border.color: AppPalette.withAlpha("black", 0.08)
        opacity: button.showTooltip ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        Label {
            id: hint
            anchors.centerIn: parent
            text: qsTrId("subtitle.no_subtitle")
            font.pixelSize: TypeScale.caption
            color: AppPalette.textPrimary
        }
    }
}
