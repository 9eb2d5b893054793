import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// One video: title with its status badge, duration, the play button and the progress
// bar, highlighted while the video is selected.
Item {
    id: row

    property string rowVideoId: ""
    property string videoTitle: ""
    property string videoDurationText: ""
    property double videoProgress: 0
    property string videoStatus: ""
    property bool hasFile: false
    property bool isSelected: false
    required property PlayerViewModel playerViewModel
    signal selected()
    signal loadRequested()

    implicitHeight: content.implicitHeight + 2 * LibraryLayout.horizontalInset

    Accessible.role: Accessible.ListItem
    Accessible.name: videoTitle
    Accessible.description: videoDurationText + " · " + VideoRowRules.statusText(videoStatus) + " · "
                            + VideoRowRules.percentage(videoProgress) + "%"
    Accessible.selectable: true
    Accessible.selected: isSelected
    // Switch access and voice control select it as a click does.
    Accessible.onPressAction: row.selected()
    // Read in the order shown.
    Component.onCompleted: RowOrder.rowCreated(ListView.view)

    Rectangle {
        anchors.fill: parent
        radius: LibraryLayout.rowCornerRadius
        color: row.isSelected ? AppPalette.primaryTint : AppPalette.background
        Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    }
    Rectangle {
        objectName: "selectionBar"
        width: 3
        height: parent.height
        color: AppPalette.accent
        opacity: row.isSelected ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    }

    TapHandler {
        onTapped: row.selected()
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 3 + LibraryLayout.horizontalInset
        anchors.rightMargin: LibraryLayout.horizontalInset
        anchors.topMargin: LibraryLayout.horizontalInset
        anchors.bottomMargin: LibraryLayout.horizontalInset
        spacing: LibraryLayout.verticalInset

        RowLayout {
            Layout.fillWidth: true
            VideoInfoView {
                Layout.fillWidth: true
                title: row.videoTitle
                durationText: row.videoDurationText
                status: row.videoStatus
            }
            PlayButtonView {
                // Only the selected row's button is a Tab stop: the list, then its play button.
                focusPolicy: row.isSelected ? Qt.TabFocus : Qt.NoFocus
                videoId: row.rowVideoId
                status: row.videoStatus
                hasFile: row.hasFile
                playerViewModel: row.playerViewModel
                onLoadRequested: row.loadRequested()
            }
        }
        VideoProgressBar {
            Layout.fillWidth: true
            progress: row.videoProgress
        }
    }
}
