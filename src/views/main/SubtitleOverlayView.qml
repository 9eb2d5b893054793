import QtQuick
import Kelvarion

// The subtitle line of the current playback time over the video: a box 60 points above
// the bottom edge, centred, that fades from one cue to the next.
Item {
    id: overlay
    objectName: "subtitleOverlay"

    required property PlayerViewModel playerViewModel
    // Where the saved global style is read.
    property SubtitleStyleStore subtitleStyleStore
    readonly property alias model: state
    readonly property real horizontalInset: PlayerRules.subtitleHorizontalInset(width)

    clip: true

    SubtitleOverlayModel {
        id: state
        player: overlay.playerViewModel
        styleStore: overlay.subtitleStyleStore
        onCueApplied: enlarge.restart()
    }
    Component.onCompleted: state.appear()

    Item {
        id: block
        objectName: "subtitleBlock"
        anchors.fill: parent
        visible: state.showsBlock
        opacity: state.opacity
        Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }

        // Soft shadow under the box: layered translucent copies stand in for a blur.
        Repeater {
            model: 3
            Rectangle {
                required property int index
                x: box.x - index
                y: box.y + 2 - index
                width: box.width + 2 * index
                height: box.height + 2 * index
                radius: 8 + index
                color: AppPalette.withAlpha(AppPalette.black, 0.5 / (index + 2))
                scale: box.scale
            }
        }

        Rectangle {
            id: box
            objectName: "subtitleBox"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 60
            width: Math.min(cueText.implicitWidth, Math.max(0, overlay.width - 2 * overlay.horizontalInset))
                   + 2 * overlay.horizontalInset
            height: cueText.height + 16
            radius: 8
            color: HexColor.color(state.backgroundColor)

            Text {
                x: cueText.x + 1
                y: cueText.y + 1
                width: cueText.width
                text: cueText.text
                textFormat: Text.PlainText
                font: cueText.font
                wrapMode: cueText.wrapMode
                horizontalAlignment: Text.AlignHCenter
                color: AppPalette.withAlpha(AppPalette.black, 0.8)
                scale: cueText.scale
            }
            Text {
                id: cueText
                objectName: "subtitleText"
                x: overlay.horizontalInset
                y: 8
                width: box.width - 2 * overlay.horizontalInset
                text: state.displayText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: state.fontPointSize
                font.weight: Font.Medium
                color: HexColor.color(state.fontColor)
                NumberAnimation on scale {
                    id: enlarge
                    running: false
                    from: 1.05
                    to: 1.0
                    duration: 200
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }
}
