import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// The summary tab: the selected video's AI summary, the way to ask for one, or why none
// can be made yet; the onboarding screen while no usable API key is set.
Rectangle {
    id: panel
    objectName: "summaryView"

    required property SummaryViewModel summaryViewModel
    required property SettingsViewModel settingsViewModel
    required property AppState appState

    readonly property bool aiReady: PanelRules.isAIReady(settingsViewModel.apiKey, settingsViewModel.apiKeyTestSuccess)
    // Until the keyring has answered, neither the onboarding nor a summary screen is shown.
    readonly property bool aiChecking: !settingsViewModel.keyringAnswered && settingsViewModel.apiKey === ""
    readonly property bool isLoading: summaryViewModel.isLoading
    readonly property int screen: PanelRules.summaryScreen(aiReady, summaryViewModel.hasVideoContent,
        appState.hasSelectedVideo ? appState.selectedVideo.status : "", summaryViewModel.hasContent, isLoading)
    // The study pane under the player is low: the ready screen then drops its large symbol
    // and wide margins, so a failure's reason and the button to try again fit together.
    readonly property bool lowPane: scroll.availableHeight < 480
    readonly property var keyPoints: summaryViewModel.keyPoints
    readonly property var actionItems: summaryViewModel.actionItems

    color: AppPalette.background

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        // Named by the tab it shows, as are its scroll bars.
        Accessible.name: qsTrId("tab.summary")
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
            Accessible.name: scroll.Accessible.name
        }
        ScrollBar.horizontal: ScrollBar { Accessible.name: scroll.Accessible.name }

        ColumnLayout {
            width: scroll.availableWidth
            // Screens that centre their content fill at least the visible height.
            height: Math.max(implicitHeight, scroll.availableHeight)
            spacing: 24

            CheckingKeyView {
                objectName: "summaryCheckingScreen"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: panel.aiChecking
            }

            SummaryOnboardingView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.topMargin: 20
                visible: panel.screen === PanelRules.Onboarding && !panel.aiChecking
                onEnableClicked: panel.appState.showingSettings = true
            }

            StateScreen {
                objectName: "summaryStateScreen"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.topMargin: 80
                Layout.bottomMargin: 80
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                visible: panel.screen >= PanelRules.SelectVideo && panel.screen <= PanelRules.EmptyTranscript
                         || panel.screen === PanelRules.Generating
                busy: panel.screen === PanelRules.Transcribing || panel.screen === PanelRules.Generating
                icon: ({
                    [PanelRules.SelectVideo]: "qrc:/icons/video-slash.svg",
                    [PanelRules.TranscriptRequired]: "qrc:/icons/text-bubble.svg",
                    [PanelRules.Transcribing]: "qrc:/icons/waveform.svg",
                    [PanelRules.TranscriptFailed]: "qrc:/icons/exclamationmark-triangle-fill.svg",
                    [PanelRules.EmptyTranscript]: "qrc:/icons/doc-text-magnifyingglass.svg"
                })[panel.screen] || ""
                iconColor: ({
                    [PanelRules.SelectVideo]: AppPalette.textSecondary,
                    [PanelRules.TranscriptRequired]: AppPalette.blue,
                    [PanelRules.Transcribing]: AppPalette.blue,
                    [PanelRules.TranscriptFailed]: AppPalette.red,
                    [PanelRules.EmptyTranscript]: AppPalette.orange
                })[panel.screen] || AppPalette.textSecondary
                title: ({
                    [PanelRules.SelectVideo]: qsTrId("status.select_video_for_summary"),
                    [PanelRules.TranscriptRequired]: qsTrId("status.transcript_required"),
                    [PanelRules.Transcribing]: qsTrId("status.transcript_in_progress"),
                    [PanelRules.TranscriptFailed]: qsTrId("status.transcript_failed"),
                    [PanelRules.EmptyTranscript]: qsTrId("status.transcript_empty"),
                    [PanelRules.Generating]: qsTrId("ai.generating_summary")
                })[panel.screen] || ""
                line: ({
                    [PanelRules.SelectVideo]: qsTrId("status.ai_will_generate_summary"),
                    [PanelRules.TranscriptRequired]: qsTrId("status.please_transcript_first"),
                    [PanelRules.Transcribing]: qsTrId("status.summary_ready_after_transcript"),
                    [PanelRules.TranscriptFailed]: qsTrId("status.transcript_failed_summary"),
                    [PanelRules.EmptyTranscript]: qsTrId("status.no_speech_detected"),
                    [PanelRules.Generating]: qsTrId("ai.analyzing")
                })[panel.screen] || ""
                smallLine: panel.screen === PanelRules.TranscriptRequired ? qsTrId("status.ai_ready_after_transcript") : ""
            }

            // The ready screen: the way to ask for a summary.
            ColumnLayout {
                objectName: "summaryReadyScreen"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: 40
                Layout.rightMargin: 40
                Layout.topMargin: panel.lowPane ? 16 : 60
                Layout.bottomMargin: panel.lowPane ? 16 : 60
                visible: panel.screen === PanelRules.Ready
                spacing: panel.lowPane ? 12 : 24

                Item { Layout.fillHeight: true }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: panel.lowPane ? 8 : 16
                    SymbolIcon {
                        Layout.alignment: Qt.AlignHCenter
                        visible: !panel.lowPane
                        source: "qrc:/icons/brain-head-profile.svg"
                        size: 48
                        color: AppPalette.secondary
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: qsTrId("ai.ready_to_generate")
                        font.pixelSize: TypeScale.title2
                        font.weight: Font.Bold
                        color: AppPalette.textPrimary
                    }
                    // Wrapped texts sit in plain columns: a layout sized them by their unwrapped
                    // width and one line's height, cutting a long reason at the side or below.
                    Column {
                        Layout.fillWidth: true
                        Label {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: qsTrId("ai.will_analyze")
                            font: LibraryLayout.subheadlineFont
                            color: AppPalette.textSecondary
                        }
                    }
                }
                // A failed or refused generation says why, until the next attempt: above the button,
                // where the user is looking, since below it the line falls out of a low pane.
                Column {
                    Layout.fillWidth: true
                    visible: panel.summaryViewModel.hasError && panel.summaryViewModel.errorMessage !== ""
                    Label {
                        id: generateError
                        objectName: "generateError"
                        width: parent.width
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        font: LibraryLayout.captionFont
                        color: AppPalette.error
                        text: panel.summaryViewModel.errorMessage
                        Announcement { anchors.fill: parent; text: parent.text }
                    }
                }
                PlainButton {
                    id: generateButton
                    objectName: "generateButton"
                    text: panel.isLoading ? qsTrId("ai.generating_button") : qsTrId("ai.generate_summary")
                    Layout.fillWidth: true
                    enabled: !panel.isLoading
                    topPadding: 12
                    bottomPadding: 12
                    background: Rectangle {
                        radius: 8
                        color: AppPalette.secondary
                    }
                    contentItem: Item {
                        implicitHeight: generateLabel.implicitHeight
                        Row {
                            id: generateLabel
                            anchors.centerIn: parent
                            spacing: 8
                            Spinner {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: panel.isLoading
                                implicitWidth: 18
                                implicitHeight: 18
                                color: "white"
                            }
                            SymbolIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: !panel.isLoading
                                source: "qrc:/icons/sparkles.svg"
                                size: 16
                                color: "white"
                            }
                            Label {
                                anchors.verticalCenter: parent.verticalCenter
                                text: generateButton.text
                                // The button's name: not read twice.
                                Accessible.ignored: true
                                font.pixelSize: TypeScale.large
                                font.weight: Font.DemiBold
                                color: "white"
                            }
                        }
                    }
                    onClicked: panel.summaryViewModel.generateSummary()
                }
                Item { Layout.fillHeight: true }
            }

            // The summary itself.
            ColumnLayout {
                objectName: "summaryContent"
                Layout.fillWidth: true
                Layout.topMargin: 20
                Layout.bottomMargin: 20
                visible: panel.screen === PanelRules.Content
                spacing: 24

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    spacing: 12
                    SectionHeader {
                        title: qsTrId("summary.overview")
                        // Keeps the heading clear of the floating copy button.
                        Layout.rightMargin: copyButton.width + 8
                    }
                    SelectableText {
                        objectName: "overviewText"
                        Layout.fillWidth: true
                        text: panel.summaryViewModel.overview
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    visible: panel.keyPoints.length > 0
                    spacing: 12
                    SectionHeader { title: qsTrId("summary.key_points") }
                    Repeater {
                        model: panel.keyPoints
                        delegate: RowLayout {
                            required property int index
                            required property string modelData
                            Layout.fillWidth: true
                            spacing: 12
                            Rectangle {
                                Layout.alignment: Qt.AlignTop
                                implicitWidth: 24
                                implicitHeight: 24
                                radius: 12
                                color: AppPalette.withAlpha(AppPalette.primary, 0.1)
                                Label {
                                    anchors.centerIn: parent
                                    text: index + 1
                                    font.pixelSize: TypeScale.caption
                                    font.weight: Font.Medium
                                    color: AppPalette.primary
                                }
                            }
                            SelectableText {
                                objectName: "keyPointText"
                                Layout.fillWidth: true
                                text: modelData
                            }
                        }
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    visible: panel.actionItems.length > 0
                    spacing: 12
                    SectionHeader { title: qsTrId("summary.action_items") }
                    Repeater {
                        model: panel.actionItems
                        delegate: RowLayout {
                            required property string modelData
                            Layout.fillWidth: true
                            spacing: 12
                            SymbolIcon {
                                Layout.alignment: Qt.AlignTop
                                Layout.topMargin: 2
                                source: "qrc:/icons/checkmark-circle-fill.svg"
                                size: 16
                                color: AppPalette.success
                            }
                            SelectableText {
                                objectName: "actionItemText"
                                Layout.fillWidth: true
                                text: modelData
                            }
                        }
                    }
                }

                Label {
                    objectName: "summaryFooter"
                    Layout.alignment: Qt.AlignRight
                    Layout.rightMargin: 24
                    textFormat: Text.PlainText
                    text: panel.summaryViewModel.lastUpdatedText
                    font: LibraryLayout.captionFont
                    color: AppPalette.textSecondary
                }
            }
        }
    }

    // A reason longer than the pane leaves room for: the button is brought into view,
    // the reason's first line kept in view.
    function showRetry() {
        if (!generateError.visible)
            return
        const flick = scroll.contentItem as Flickable
        if (!flick)
            return
        const top = generateError.mapToItem(flick.contentItem, 0, 0).y - 8
        const bottom = generateButton.mapToItem(flick.contentItem, 0, generateButton.height).y + 8
        const wanted = Math.min(Math.max(0, bottom - flick.height), top)
        flick.contentY = Math.max(0, Math.min(wanted, flick.contentHeight - flick.height))
    }
    Connections {
        target: panel.summaryViewModel
        function onErrorChanged() {
            Qt.callLater(panel.showRetry) // qmllint disable type
        }
    }

    CopyAllButton {
        id: copyButton
        objectName: "summaryCopyAllButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 16
        anchors.rightMargin: 20
        visible: panel.screen === PanelRules.Content
        title: qsTrId("ai.copy_all")
        Accessible.name: qsTrId("summary.copy_all_accessibility")
        Accessible.description: qsTrId("summary.copy_all_hint")
        onClicked: SummaryActions.copyAll(panel.summaryViewModel.overview, panel.summaryViewModel.keyPoints,
                                          panel.summaryViewModel.actionItems)
    }
}
