import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelvarion

// The application's one window: toolbar (panel toggles, title, import, settings),
// the main content, the settings sheet and the upgrade alerts. The objects it works
// on are handed in as initial properties, so tests can pass their own.
ApplicationWindow {
    id: window
    objectName: "mainWindow"

    required property AppState appState
    required property LocalizationService localizationService
    required property SidebarViewModel sidebarViewModel
    required property ImportFlow importFlow
    // The video list's own import: a project it creates is named in the in-app language.
    required property ImportFlow libraryImportFlow
    required property WindowAlertPresenter alertPresenter
    // Made after the first frame (null before).
    readonly property var failureAlert: failureAlertLoader.item
    readonly property var upgradeAlert: upgradeAlertLoader.item
    readonly property var importFailureAlert: importFailureLoader.item
    // The assistant's view models; the study panels bind to them.
    required property SummaryViewModel summaryViewModel
    required property AIChatViewModel aiChatViewModel
    required property SettingsViewModel settingsViewModel
    required property SettingsViewModelFactory settingsViewModelFactory
    // The transcription's view models; the transcript panel binds to them.
    required property TranscriptViewModel transcriptViewModel
    required property AudioProcessingViewModel audioProcessingViewModel
    // Where the subtitle overlay and the style editors read and save the global style.
    required property SubtitleStyleStore subtitleStyleStore
    // Whether this session still saves (a damaged library file stops it).
    required property SavingStatus savingStatus

    // Opens at a size that fits the screen (a 1600 x 900 window does not fit a 1440 x 900 one).
    width: WindowRules.openingSize().width
    height: WindowRules.openingSize().height
    minimumWidth: 1200
    minimumHeight: 700
    visible: true
    title: qsTrId("app.title")

    // Set once the window has drawn its first frame. That frame shows the toolbar, the lists and
    // the places of the rest; the study panels' content, the assistant and the alerts are made
    // after it, one after the other, so it waits for none of them and no two finish together.
    property bool afterFirstFrame: false
    // Everything made after the first frame is in place.
    readonly property bool panelsReady: afterFirstFrame && content.panelsReady
                                        && failureAlertLoader.status === Loader.Ready
                                        && importFailureLoader.status === Loader.Ready
                                        && upgradeAlertLoader.status === Loader.Ready
    Connections {
        target: window
        enabled: !window.afterFirstFrame
        function onFrameSwapped() { firstFrameShown.start() }
    }
    // Not from the frame's own signal: it may come from the thread that renders.
    Timer {
        id: firstFrameShown
        interval: 0
        onTriggered: window.afterFirstFrame = true
    }

    function startImport() {
        importFlow.start()
    }

    Shortcut {
        objectName: "importShortcut"
        sequences: [StandardKey.Open]
        context: Qt.ApplicationShortcut
        onActivated: window.startImport()
    }

    header: ToolBar {
        objectName: "toolbar"
        implicitHeight: 48
        Accessible.name: qsTrId("app.title")

        background: Rectangle {
            color: AppPalette.toolbarBackground
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: AppPalette.divider
            }
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 8

            ToolbarToggleButton {
                objectName: "leftPanelToggle"
                icon.source: "qrc:/icons/sidebar-left.svg"
                isOn: window.appState.showLeftPanels
                toolTipText: qsTrId("toolbar.show_left_panel")
                onClicked: window.appState.showLeftPanels = !window.appState.showLeftPanels
            }
            ToolbarToggleButton {
                objectName: "rightPanelToggle"
                icon.source: "qrc:/icons/sidebar-right.svg"
                isOn: window.appState.showRightPanel
                toolTipText: qsTrId("toolbar.show_right_panel")
                onClicked: window.appState.showRightPanel = !window.appState.showRightPanel
            }
            Label {
                objectName: "toolbarTitle"
                // The window's own name: a screen reader has said it.
                Accessible.ignored: true
                Layout.leftMargin: 8
                text: qsTrId("app.title")
                font.pixelSize: TypeScale.headline
                font.weight: Font.DemiBold
                color: AppPalette.textPrimary
            }

            Item { Layout.fillWidth: true }

            ToolbarButton {
                objectName: "importButton"
                icon.source: "qrc:/icons/plus.svg"
                text: qsTrId("video.import")
                toolTipText: qsTrId("toolbar.import_video_help")
                onClicked: window.startImport()
            }
            ToolButton {
                id: settingsButton
                objectName: "settingsButton"
                Accessible.onPressAction: ButtonActions.click(settingsButton)
                focusPolicy: Qt.TabFocus
                icon.source: "qrc:/icons/gear.svg"
                icon.width: 18
                icon.height: 18
                icon.color: AppPalette.textPrimary
                display: AbstractButton.IconOnly
                Accessible.name: qsTrId("settings.title")
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: qsTrId("settings.title")
                onClicked: window.appState.showingSettings = true
                FocusRing { shown: settingsButton.visualFocus }
            }
        }
    }

    // Space plays and pauses wherever the keyboard is, unless what has it takes Space itself:
    // a text field types it, a button reached by Tab presses. Buttons take no focus from a
    // click, so Space never goes to the last one clicked. A key handler, not a Shortcut: a
    // Shortcut would take Space from the text fields too.
    FocusScope {
        objectName: "windowKeys"
        anchors.fill: parent
        focus: true
        Keys.onPressed: event => {
            if (event.key !== Qt.Key_Space || event.modifiers !== Qt.NoModifier)
                return
            event.accepted = true
            const player = window.appState.playerViewModel
            if (!event.isAutoRepeat && player.hasVideo)
                player.togglePlayPause()
        }

        // Saving stopped for the session: said for as long as it lasts, after the one alert of
        // the failure that found the damage has been closed.
        Rectangle {
            id: savingOffBanner
            objectName: "savingOffBanner"
            visible: window.savingStatus.savingOff
            anchors.left: parent.left
            anchors.right: parent.right
            height: visible ? bannerColumn.implicitHeight + 12 : 0
            color: AppPalette.withAlpha(AppPalette.error, 0.1)
            Announcement {
                anchors.fill: parent
                text: bannerTitle.text
                Accessible.description: bannerReason.text
            }

            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: AppPalette.withAlpha(AppPalette.error, 0.3)
            }
            Column {
                id: bannerColumn
                x: 12
                y: 6
                width: parent.width - 24
                spacing: 2
                Label {
                    id: bannerTitle
                    objectName: "savingOffTitle"
                    width: parent.width
                    text: qsTrId("storage.saving_off")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.weight: Font.DemiBold
                    color: AppPalette.textPrimary
                }
                Label {
                    id: bannerReason
                    objectName: "savingOffReason"
                    width: parent.width
                    // SQLite's words and the file's name: never markup.
                    text: window.savingStatus.reason
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font.pixelSize: TypeScale.caption
                    color: AppPalette.textSecondary
                }
            }
        }

        ContentView {
            id: content
            panelsAllowed: window.afterFirstFrame
            anchors.top: savingOffBanner.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            appState: window.appState
            sidebarViewModel: window.sidebarViewModel
            videoListImportFlow: window.libraryImportFlow
            transcriptViewModel: window.transcriptViewModel
            audioProcessingViewModel: window.audioProcessingViewModel
            summaryViewModel: window.summaryViewModel
            aiChatViewModel: window.aiChatViewModel
            settingsViewModel: window.settingsViewModel
            subtitleStyleStore: window.subtitleStyleStore
        }
    }

    // A project or video that could not be stored: the state keeps the failure until it is seen.
    Loader {
        id: failureAlertLoader
        active: window.afterFirstFrame && content.panelsReady
        asynchronous: true
        sourceComponent: AlertDialog {
            objectName: "failureAlert"
            readonly property string failure: window.appState.lastError
            title: qsTrId("common.error")
            message: failure
            buttons: [{ text: qsTrId("common.ok"), role: "default" }]
            onFailureChanged: if (failure.length > 0) open()
            // A failure that came before the alert was made.
            Component.onCompleted: if (failure.length > 0) open()
            onClosed: window.appState.clearLastError()
        }
    }

    // An import that brought no video says why with the import itself, not over the video
    // that plays.
    Loader {
        id: importFailureLoader
        active: window.afterFirstFrame && content.panelsReady
        asynchronous: true
        sourceComponent: AlertDialog {
            objectName: "importFailureAlert"
            readonly property string failure: window.appState.playerViewModel.importError
            title: qsTrId("common.error")
            message: failure
            buttons: [{ text: qsTrId("common.ok"), role: "default" }]
            onFailureChanged: if (failure.length > 0) open()
            Component.onCompleted: if (failure.length > 0) open()
            onClosed: window.appState.playerViewModel.clearImportError()
        }
    }

    // The settings window, built afresh for every opening (its own view model with it)
    // and gone when it closes; the toolbar's gear and the panels' enable buttons open it.
    // It and the open dialog below are named by file, not by type: their types (and Qt Quick
    // Dialogs) are read at their first opening, not before the window's first frame.
    Loader {
        id: settingsWindow
        objectName: "settingsWindowLoader"
        active: false
        Component.onCompleted: setSource("../panels/AppSettingsView.qml", {
            settingsViewModelFactory: window.settingsViewModelFactory,
            localizationService: window.localizationService
        })
        readonly property T.Popup sheet: item as T.Popup
        onLoaded: (item as T.Popup).open()
        Connections {
            target: settingsWindow.sheet
            function onClosed() {
                window.appState.showingSettings = false
                // Not from inside the window's own signal: it is the window that goes.
                settingsRelease.start()
            }
        }
        Timer {
            id: settingsRelease
            interval: 0
            onTriggered: if (!window.appState.showingSettings) settingsWindow.active = false
        }
    }
    Connections {
        target: window.appState
        function onShowingSettingsChanged() {
            if (!settingsWindow.sheet)
                settingsWindow.active = window.appState.showingSettings
            // Asked for again before it went, or taken away from outside.
            else if (window.appState.showingSettings)
                settingsWindow.sheet.open()
            else
                settingsWindow.sheet.close()
        }
    }

    Loader {
        id: upgradeAlertLoader
        active: window.afterFirstFrame && content.panelsReady
        asynchronous: true
        sourceComponent: UpgradeAlertDialog {
            presenter: window.alertPresenter
        }
    }

    // The open dialog is made at the first import; it then opens for that first request, which
    // it was not there to hear.
    Loader {
        id: importDialog
        readonly property FileImporterService importer: window.appState.playerViewModel.fileImporter
        active: false
        Component.onCompleted: setSource("VideoImportDialog.qml", { importer: importDialog.importer, opensAtOnce: true })
        Connections {
            target: importDialog.importer
            enabled: !importDialog.active
            function onPresentRequested() { importDialog.active = true }
        }
    }
}
