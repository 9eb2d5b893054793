import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// The player: the video on a black stage with its title, play button, spinner, subtitles
// and error card, and under it the seek bar with the times and the subtitle buttons.
// A click on the picture plays and pauses (Space does so anywhere in the window).
Item {
    id: root
    objectName: "videoPlayerView"

    required property PlayerViewModel playerViewModel
    required property SubtitleStyleStore subtitleStyleStore
    readonly property alias stylePopover: stylePopover
    readonly property VideoPlayerService service: playerViewModel.playerService
    readonly property bool hasPlayer: service ? service.hasMedia : false

    function togglePlayback() {
        playerViewModel.togglePlayPause()
    }
    // The editors have already applied and stored the style through the player; the copy in
    // the user settings follows it.
    function keepStyleInSettings() {
        playerViewModel.saveSubtitleStyleToSettings()
    }

    // The service keeps its output across loads, so attaching once per service is enough.
    function attachOutput() {
        if (service && videoOutput.item)
            service.setVideoOutput(videoOutput.item)
    }
    onServiceChanged: attachOutput()
    Component.onCompleted: attachOutput()
    // The media player must not keep drawing into an output that is gone: its pipeline
    // would write through the freed sink.
    Component.onDestruction: if (service) service.setVideoOutput(null)

    Connections {
        target: root.playerViewModel
        // A newly loaded video takes the keyboard from a text field, so Space plays it. Anywhere
        // else the keyboard stays: Up and Down go on moving through a list.
        function onCurrentVideoChanged() {
            const focused = root.Window.activeFocusItem
            if (focused instanceof TextInput || focused instanceof TextEdit)
                stage.forceActiveFocus()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        FocusScope {
            id: stage
            objectName: "playerStage"
            Layout.fillWidth: true
            Layout.fillHeight: true

            Rectangle {
                anchors.fill: parent
                color: AppPalette.stage
            }
            TapHandler {
                onTapped: stage.forceActiveFocus()
            }

            // The 16:9 area the picture is fitted into.
            Item {
                id: surface
                objectName: "videoSurface"
                readonly property real fittedWidth: Math.min(stage.width, stage.height * 16 / 9)
                anchors.centerIn: parent
                width: fittedWidth
                height: fittedWidth * 9 / 16

                // The picture, created just after the window's first frame (at once when a
                // video is already there) and once the media engine has started off the GUI
                // thread: neither the first frame nor the window waits for Qt Multimedia.
                Loader {
                    id: videoOutput
                    // Set once the window has shown its first frame.
                    property bool afterFirstFrame: false
                    anchors.fill: parent
                    visible: root.hasPlayer
                    // Let go when the event loop ends, before the player: a picture that outlives
                    // the player's pipeline is set down half-way and GStreamer complains.
                    property bool quitting: false
                    active: !quitting && root.service !== null && root.service.engineReady
                            && (root.hasPlayer || afterFirstFrame)
                    // Read and made off the GUI thread's way, a piece at a time between frames:
                    // Qt Multimedia's QML types load on the engine's loader thread.
                    asynchronous: true
                    source: "VideoSurface.qml"
                    onLoaded: root.attachOutput()
                    Connections {
                        target: Qt.application
                        function onAboutToQuit() { videoOutput.quitting = true }
                    }
                    Connections {
                        target: root.Window.window
                        enabled: !videoOutput.active
                        function onFrameSwapped() { surfaceTimer.start() }
                    }
                    Timer {
                        id: surfaceTimer
                        interval: 0
                        onTriggered: videoOutput.afterFirstFrame = true
                    }
                }
                TapHandler {
                    objectName: "videoTap"
                    enabled: root.hasPlayer
                    onTapped: {
                        stage.forceActiveFocus()
                        root.togglePlayback()
                    }
                }

                BigPlayButton {
                    objectName: "bigPlayButton"
                    anchors.centerIn: parent
                    // A failed load shows its warning card in its place: one symbol at a time. While
                    // the video plays it shows only as long as it holds the keyboard: pressed from
                    // the keyboard (or by a screen reader) it stays where it is, as Pause, so the
                    // next press pauses and a screen reader says what it now does.
                    visible: !root.playerViewModel.isLoading
                             && (!root.hasPlayer || !root.playerViewModel.isPlaying || activeFocus)
                             && !(root.playerViewModel.hasError && !root.hasPlayer)
                    enabled: root.hasPlayer
                    opacity: enabled ? 1 : 0.6
                    isPlaying: root.playerViewModel.isPlaying
                    onClicked: {
                        // A click leaves the keyboard on the stage, so Space goes on playing and pausing.
                        if (!activeFocus)
                            stage.forceActiveFocus()
                        root.togglePlayback()
                    }
                }
                BusyIndicator {
                    id: loadingSpinner
                    objectName: "loadingSpinner"
                    anchors.centerIn: parent
                    visible: root.playerViewModel.isLoading
                    running: visible
                    scale: 1.5
                    palette.dark: "white"
                }
                // Why nothing plays yet: the selected video's file is still being opened (the
                // capsule names it). A file that does not answer ends in the error card.
                Label {
                    objectName: "openingLabel"
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.top: loadingSpinner.bottom
                    anchors.topMargin: 24
                    visible: root.playerViewModel.openingVideoId !== ""
                    text: qsTrId("player.opening")
                    font.pixelSize: TypeScale.caption
                    color: "white"
                }

                // The overlay and the style editors below are named by file, not by type: their
                // types (and Qt Quick Dialogs with the colour picker) are read when first shown,
                // not before the window's first frame.
                Loader {
                    objectName: "subtitleOverlayLoader"
                    anchors.fill: parent
                    active: root.playerViewModel.hasSubtitleData && root.hasPlayer
                    Component.onCompleted: setSource("SubtitleOverlayView.qml", {
                        playerViewModel: root.playerViewModel,
                        subtitleStyleStore: root.subtitleStyleStore
                    })
                }
            }

            TitleCapsule {
                objectName: "titleCapsule"
                // Over a picture only with a title; over the placeholder always, even empty.
                visible: !root.hasPlayer || text.length > 0
                x: (root.hasPlayer ? surface.x : 0) + 16
                y: (root.hasPlayer ? surface.y : 0) + 16
                width: Math.min(implicitWidth, (root.hasPlayer ? surface.width : stage.width) - 32)
                text: root.playerViewModel.videoTitle
            }

            // Shown whenever there is an error, also while no picture is there.
            Rectangle {
                objectName: "playerErrorCard"
                visible: root.playerViewModel.hasError
                anchors.horizontalCenter: surface.horizontalCenter
                anchors.bottom: surface.bottom
                anchors.bottomMargin: 16
                width: Math.min(errorColumn.implicitWidth, surface.width - 32) + 32
                height: errorColumn.implicitHeight + 32
                radius: 8
                color: AppPalette.withAlpha(AppPalette.black, 0.7)
                Announcement { anchors.fill: parent; text: playerErrorText.text }

                ColumnLayout {
                    id: errorColumn
                    anchors.centerIn: parent
                    width: parent.width - 32
                    spacing: 8
                    SymbolIcon {
                        Layout.alignment: Qt.AlignHCenter
                        source: "qrc:/icons/exclamationmark-triangle-fill.svg"
                        size: 24
                        color: "white"
                    }
                    Label {
                        id: playerErrorText
                        objectName: "playerErrorText"
                        Layout.fillWidth: true
                        Layout.maximumWidth: 480
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: root.playerViewModel.errorMessage
                        font.pixelSize: TypeScale.body
                        color: "white"
                    }
                    Button {
                        id: retry
                        objectName: "retryButton"
                        Accessible.onPressAction: ButtonActions.click(retry)
                        focusPolicy: Qt.TabFocus
                        // Only a failed load is retried; other failures have nothing to load.
                        visible: root.playerViewModel.canRetry
                        Layout.alignment: Qt.AlignHCenter
                        text: qsTrId("common.retry")
                        leftPadding: 12
                        rightPadding: 12
                        topPadding: 6
                        bottomPadding: 6
                        contentItem: Text {
                            text: retry.text
                            font.pixelSize: TypeScale.caption
                            color: "white"
                        }
                        background: Rectangle {
                            radius: height / 2
                            color: AppPalette.withAlpha(AppPalette.white, retry.down ? 0.3 : 0.2)
                        }
                        onClicked: root.playerViewModel.retryLoad()
                        FocusRing {
                            shown: retry.visualFocus
                            radius: height / 2
                        }
                    }
                }
            }
        }

        Rectangle {
            objectName: "playerControls"
            Layout.fillWidth: true
            implicitHeight: controls.implicitHeight + 8 + 12
            color: AppPalette.surface

            ColumnLayout {
                id: controls
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.topMargin: 8
                spacing: 8

                SeekBar {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    progress: root.playerViewModel.progress
                    duration: root.playerViewModel.duration
                    playing: root.playerViewModel.isPlaying
                    onSeekRequested: seconds => root.playerViewModel.seek(seconds)
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Label {
                        objectName: "positionLabel"
                        text: root.playerViewModel.currentTimeText
                        font.pixelSize: TypeScale.caption
                        color: AppPalette.textSecondary
                    }
                    Row {
                        spacing: 4
                        SubtitleControlButton {
                            isOn: root.playerViewModel.subtitleEnabled
                            hasSubtitle: root.playerViewModel.hasSubtitleData
                            onClicked: root.playerViewModel.toggleSubtitles()
                        }
                        PlainButton {
                            objectName: "subtitleSettingsButton"
                            leftPadding: 2
                            implicitWidth: 18
                            implicitHeight: 22
                            enabled: root.playerViewModel.hasSubtitleData
                            symbol: "qrc:/icons/gear.svg"
                            symbolSize: 14
                            symbolColor: root.playerViewModel.subtitleEnabled ? AppPalette.labelPrimary
                                                                              : AppPalette.labelSecondary
                            toolTipText: qsTrId("subtitle.color_settings")
                            onClicked: root.playerViewModel.showSubtitleColorPanel = !root.playerViewModel.showSubtitleColorPanel
                        }
                    }
                    Item { Layout.fillWidth: true }
                    Label {
                        objectName: "durationLabel"
                        text: root.playerViewModel.durationText
                        font.pixelSize: TypeScale.caption
                        color: AppPalette.textSecondary
                    }
                }
            }
        }
    }

    // Built while shown or fading out, so a closed panel costs nothing.
    Loader {
        id: floatingPanel
        objectName: "floatingPanelLoader"
        readonly property bool shown: root.playerViewModel.showSubtitlePanel
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 16
        anchors.rightMargin: 16
        z: 10
        active: shown || opacity > 0
        opacity: shown ? 1 : 0
        scale: shown ? 1 : 0.9
        Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
        Behavior on scale { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
        Component.onCompleted: setSource("SubtitleFloatingPanel.qml", {
            playerViewModel: root.playerViewModel,
            subtitleStyleStore: root.subtitleStyleStore
        })
        Connections {
            target: floatingPanel.item
            ignoreUnknownSignals: true
            function onResetToDefault() { root.keepStyleInSettings() }
        }
    }

    // A dialog for its title, which names it to screen readers; its own heading draws the words.
    Dialog {
        id: stylePopover
        objectName: "subtitleStylePopover"
        title: qsTrId("subtitle.color_settings")
        header: null
        footer: null
        x: root.width - width - 16
        y: Math.max(8, root.height - height - 60)
        padding: 0
        width: 320
        modal: false
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        visible: root.playerViewModel.showSubtitleColorPanel
        onClosed: root.playerViewModel.showSubtitleColorPanel = false

        background: Rectangle {
            radius: 12
            color: AppPalette.controlBackground
            border.width: 1
            border.color: AppPalette.border
        }
        contentItem: ColumnLayout {
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 12
                Layout.bottomMargin: 8
                Label {
                    text: qsTrId("subtitle.color_settings")
                    // The editor's own name: not read twice.
                    Accessible.ignored: true
                    font: LibraryLayout.headlineFont
                    color: AppPalette.labelPrimary
                }
                Item { Layout.fillWidth: true }
                PlainButton {
                    objectName: "popoverClose"
                    toolTipText: qsTrId("common.close")
                    implicitWidth: 14
                    implicitHeight: 14
                    symbol: "qrc:/icons/xmark.svg"
                    symbolSize: 12
                    symbolColor: AppPalette.labelSecondary
                    onClicked: root.playerViewModel.showSubtitleColorPanel = false
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: AppPalette.border
            }
            Loader {
                id: popoverPanel
                objectName: "popoverPanelLoader"
                Layout.preferredWidth: 320
                Layout.preferredHeight: 460
                // A fresh editor for every opening.
                active: stylePopover.visible
                Component.onCompleted: setSource("SubtitleControlPanel.qml", {
                    playerViewModel: root.playerViewModel,
                    subtitleStyleStore: root.subtitleStyleStore,
                    reportsStyleChanges: true
                })
                Connections {
                    target: popoverPanel.item
                    ignoreUnknownSignals: true
                    function onStyleChanged() { root.keepStyleInSettings() }
                    function onResetToDefault() { root.keepStyleInSettings() }
                }
            }
        }
    }
}
