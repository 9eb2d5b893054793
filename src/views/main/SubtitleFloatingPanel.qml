import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// The subtitle style editor as a free-standing 320 x 500 card with a close button.
Item {
    id: card
    objectName: "subtitleFloatingPanel"

    required property PlayerViewModel playerViewModel
    required property SubtitleStyleStore subtitleStyleStore
    signal resetToDefault()

    width: 320
    height: 500

    Repeater {
        model: 4
        Rectangle {
            required property int index
            x: -index * 2
            y: 6 - index * 2
            width: card.width + index * 4
            height: card.height + index * 4
            radius: 12 + index * 2
            color: AppPalette.withAlpha(AppPalette.black, 0.2 / (index + 2))
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: AppPalette.controlBackground
        clip: true

        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 8
                Item { Layout.fillWidth: true }
                PlainButton {
                    objectName: "floatingPanelClose"
                    toolTipText: qsTrId("common.close")
                    implicitWidth: 18
                    implicitHeight: 18
                    symbol: "qrc:/icons/xmark-circle-fill.svg"
                    symbolSize: 18
                    symbolColor: AppPalette.labelSecondary
                    onClicked: card.playerViewModel.showSubtitlePanel = false
                }
            }
            SubtitleControlPanel {
                Layout.fillWidth: true
                Layout.fillHeight: true
                playerViewModel: card.playerViewModel
                subtitleStyleStore: card.subtitleStyleStore
                onResetToDefault: card.resetToDefault()
            }
        }
    }
}
