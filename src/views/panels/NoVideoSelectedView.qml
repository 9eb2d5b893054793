import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// The transcript panel without a video.
Item {
    objectName: "noVideoSelectedView"

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 40
        anchors.bottomMargin: 40
        spacing: 16

        Item { Layout.fillHeight: true }
        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            source: "qrc:/icons/video-slash.svg"
            size: 48
            color: AppPalette.textTertiary
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: qsTrId("transcript.no_video_selected")
                font: LibraryLayout.headlineFont
                color: AppPalette.textPrimary
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: parent.parent.width - 32
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                text: qsTrId("transcript.select_video_instruction")
                font: LibraryLayout.subheadlineFont
                color: AppPalette.textSecondary
            }
        }
        Item { Layout.fillHeight: true }
    }
}
