import QtQuick
import QtQuick.Controls
import Kelvarion

// The row's round play button. On the player's current video it pauses and resumes;
// on any other row it loads that video. Disabled while any load or import runs.
PlainButton {
    id: button
    objectName: "playButton"

    property string videoId: ""
    property string status: ""
    property bool hasFile: false
    required property PlayerViewModel playerViewModel
    signal loadRequested()

    readonly property string currentVideoId: playerViewModel.currentVideoId
    readonly property bool canPlay: VideoRowRules.canPlay(hasFile, status)
    readonly property bool playerBusy: playerViewModel.isLoading
    readonly property bool loadingThis: VideoRowRules.isLoadingThisVideo(videoId, playerViewModel.openingVideoId,
                                                                          playerBusy)
    readonly property bool playingThis: VideoRowRules.isPlayingThisVideo(videoId, currentVideoId,
                                                                          playerViewModel.isPlaying)

    implicitWidth: LibraryLayout.playIconSize
    implicitHeight: LibraryLayout.playIconSize
    enabled: canPlay && !playerBusy
    // A disabled button still reports hovering, so the reason shows on a grey icon too.
    toolTipText: qsTrId(VideoRowRules.playHelpKey(hasFile, status))

    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            visible: !button.loadingThis
            source: button.playingThis ? "qrc:/icons/pause-circle-fill.svg" : "qrc:/icons/play-circle-fill.svg"
            size: LibraryLayout.playIconSize
            color: button.canPlay ? AppPalette.primary : AppPalette.textTertiary
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: button.loadingThis
            running: visible
            width: LibraryLayout.playIconSize
            height: LibraryLayout.playIconSize
            scale: 0.8
        }
    }

    onClicked: {
        if (VideoRowRules.playAction(videoId, currentVideoId) === VideoRowRules.TogglePlayback)
            playerViewModel.togglePlayPause()
        else
            loadRequested()
    }
}
