import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// The assistant column: a chat about the selected video with quick actions, or the
// onboarding screen while no usable API key is set.
Rectangle {
    id: panel
    objectName: "aiAssistantPanel"

    required property AIChatViewModel chatViewModel
    required property SettingsViewModel settingsViewModel
    required property AppState appState

    readonly property bool aiReady: PanelRules.isAIReady(settingsViewModel.apiKey, settingsViewModel.apiKeyTestSuccess)
    // Until the keyring has answered, neither "not connected" nor "connected" is known.
    readonly property bool aiChecking: !settingsViewModel.keyringAnswered && settingsViewModel.apiKey === ""
    readonly property bool isLoading: chatViewModel.isLoading
    readonly property bool canSend: input.text.length > 0 && !isLoading
    readonly property int messageCount: chatViewModel.messages.count

    // Sends the typed question, also while an answer is awaited (only the send button waits
    // for it). The field is cleared only when the chat took it, so a refused question stays to
    // be sent again.
    function send() {
        const question = PanelRules.questionToSend(input.text)
        if (question === "")
            return
        if (chatViewModel.sendMessage(question))
            input.text = ""
    }

    color: AppPalette.surface

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "assistantHeader"
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 24
            color: AppPalette.surface
            RowLayout {
                id: header
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 8
                Rectangle {
                    implicitWidth: 32
                    implicitHeight: 32
                    radius: 6
                    color: AppPalette.withAlpha(AppPalette.secondary, 0.2)
                    SymbolIcon {
                        objectName: "assistantBadge"
                        anchors.centerIn: parent
                        source: panel.aiReady ? "qrc:/icons/brain-head-profile.svg" : "qrc:/icons/bolt-fill.svg"
                        size: 16
                        color: AppPalette.secondary
                    }
                }
                Label {
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    text: qsTrId("ai.learning_assistant")
                    // The chat's list has these words for its name while it shows.
                    Accessible.ignored: panel.aiReady
                    font: LibraryLayout.headlineFont
                    color: AppPalette.secondary
                }
                Row {
                    objectName: "connectionMark"
                    visible: panel.aiReady
                    spacing: 4
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8
                        height: 8
                        radius: 4
                        color: AppPalette.green
                    }
                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTrId("ai.connected")
                        font: LibraryLayout.captionFont
                        color: AppPalette.textSecondary
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppPalette.border }

        // A keyring that is locked or refused says so: the key is not lost, only out of reach.
        Label {
            objectName: "keyringError"
            Layout.fillWidth: true
            Layout.margins: 16
            visible: !panel.aiReady && panel.settingsViewModel.apiKeyLoadError !== ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: panel.settingsViewModel.apiKeyLoadError
            font: LibraryLayout.captionFont
            color: AppPalette.error
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Announcement { anchors.fill: parent; text: parent.text }
        }

        // The onboarding and the keyring wait are made only while shown: with a key
        // stored, neither is ever needed.
        Loader {
            // Named as the view it holds: the pane is there (hidden) while the view is not.
            objectName: "aiOnboardingView"
            readonly property bool shown: !panel.aiReady && !panel.aiChecking
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: shown
            active: shown
            sourceComponent: AIOnboardingView {
                onEnableClicked: panel.appState.showingSettings = true
            }
        }

        Loader {
            objectName: "aiCheckingView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: panel.aiChecking
            active: panel.aiChecking
            sourceComponent: CheckingKeyView {}
        }

        ColumnLayout {
            objectName: "chatArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: panel.aiReady
            spacing: 0

            ReadingList {
                id: messageList
                objectName: "messageList"
                Accessible.name: qsTrId("ai.learning_assistant")
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 16
                topMargin: 16
                bottomMargin: 16
                boundsBehavior: Flickable.StopAtBounds
                model: panel.chatViewModel.messages
                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AsNeeded
                    Accessible.name: messageList.Accessible.name
                }

                delegate: MessageBubbleView {
                    required property bool isUser
                    required property string content
                    required property string timestampText
                    required property bool saveFailed
                    required property bool unanswered
                    required property int index
                    rowIndex: index
                    x: 16
                    width: messageList.width - 32
                    fromUser: isUser
                    messageText: content
                    timeText: timestampText
                    notSaved: saveFailed
                    noAnswer: unanswered
                }

                header: Item {
                    width: messageList.width
                    height: panel.messageCount === 0 ? emptyText.implicitHeight : 0
                    Label {
                        id: emptyText
                        objectName: "emptyChatText"
                        visible: panel.messageCount === 0
                        width: parent.width
                        padding: 16
                        wrapMode: Text.Wrap
                        text: qsTrId("ai.ready")
                        font: LibraryLayout.bodyFont
                        color: AppPalette.textSecondary
                    }
                }

                footer: Item {
                    width: messageList.width
                    height: panel.isLoading ? thinking.implicitHeight + 16 + messageList.spacing : 0
                    Row {
                        id: thinking
                        objectName: "thinkingLine"
                        visible: panel.isLoading
                        x: 16
                        y: 8 + messageList.spacing
                        spacing: 6
                        Spinner {
                            anchors.verticalCenter: parent.verticalCenter
                            implicitWidth: 16
                            implicitHeight: 16
                            color: AppPalette.textSecondary
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTrId("ai.thinking")
                            font: LibraryLayout.captionFont
                            color: AppPalette.textSecondary
                        }
                    }
                }

                // Brings the last message's bottom edge to the bottom of the list. A list not
                // laid out yet (the chat still hidden at start-up, no height) would take the
                // bottom of its content as the place to show and keep it once it has a height,
                // scrolling a short history out of sight: it waits for its height instead.
                property bool scrollPending: false
                readonly property bool scrolling: scrollAnimation.running // for tests
                // Set once the list was brought to its last message, until the user moves it.
                // The list's height can change after that (the error banner takes its room
                // when it has been laid out, a moment after the answer came): the last
                // message is then brought back into view.
                property bool followingEnd: false
                onMovementStarted: followingEnd = false
                function scrollToLast() {
                    if (count === 0)
                        return
                    if (!visible || height <= 0) {
                        scrollPending = true
                        return
                    }
                    followingEnd = true
                    const from = contentY
                    positionViewAtIndex(count - 1, ListView.End)
                    const to = contentY
                    contentY = from
                    scrollAnimation.from = from
                    scrollAnimation.to = to
                    scrollAnimation.restart()
                }
                NumberAnimation {
                    id: scrollAnimation
                    target: messageList
                    property: "contentY"
                    duration: 300
                    easing.type: Easing.OutQuad
                }
                // Qt 6.4's QML tools list Qt.callLater as a property, not a method: the lint is
                // told so on each call.
                onCountChanged: Qt.callLater(scrollToLast) // qmllint disable type
                function showPendingEnd() {
                    if (!scrollPending || !visible || height <= 0)
                        return
                    scrollPending = false
                    positionViewAtEnd()
                }
                onHeightChanged: {
                    Qt.callLater(showPendingEnd) // qmllint disable type
                    if (followingEnd)
                        Qt.callLater(scrollToLast) // qmllint disable type
                }
                onVisibleChanged: Qt.callLater(showPendingEnd) // qmllint disable type
                Connections {
                    target: panel
                    function onIsLoadingChanged() {
                        if (panel.isLoading)
                            Qt.callLater(messageList.scrollToLast) // qmllint disable type
                    }
                }
                // The error banner takes its height from the list: the newest message moves
                // up above it rather than under it.
                Connections {
                    target: panel.chatViewModel
                    function onErrorChanged() {
                        if (panel.chatViewModel.hasError)
                            Qt.callLater(messageList.scrollToLast) // qmllint disable type
                    }
                }
            }

            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppPalette.border }

            Rectangle {
                objectName: "errorLine"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: panel.width
                visible: panel.chatViewModel.hasError
                color: AppPalette.withAlpha(AppPalette.red, 0.1)
                implicitWidth: errorRow.implicitWidth + 32
                implicitHeight: errorRow.implicitHeight + 16
                Announcement { anchors.fill: parent; text: errorText.text }
                RowLayout {
                    id: errorRow
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, panel.width - 32)
                    spacing: 8
                    SymbolIcon {
                        source: "qrc:/icons/exclamationmark-circle-fill.svg"
                        size: 12
                        color: AppPalette.error
                    }
                    Label {
                        id: errorText
                        objectName: "errorText"
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: LibraryLayout.captionFont
                        color: AppPalette.error
                        text: panel.chatViewModel.errorMessage !== "" ? panel.chatViewModel.errorMessage
                                                                     : qsTrId("ai.unknown_error")
                    }
                }
            }

            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppPalette.border }

            Rectangle {
                objectName: "quickActions"
                Layout.fillWidth: true
                implicitHeight: quick.implicitHeight + 24
                color: AppPalette.surface
                ColumnLayout {
                    id: quick
                    anchors.fill: parent
                    anchors.topMargin: 12
                    anchors.bottomMargin: 12
                    spacing: 8
                    Label {
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        text: qsTrId("ai.quick_actions")
                        font.pixelSize: TypeScale.caption
                        color: AppPalette.textSecondary
                    }
                    Repeater {
                        model: [
                            { mode: "summarize", title: QT_TRID_NOOP("ai.quick_action_key_points") },
                            { mode: "takeNotes", title: QT_TRID_NOOP("ai.quick_action_notes") },
                            { mode: "askQuestion", title: QT_TRID_NOOP("ai.quick_action_questions") }
                        ]
                        delegate: TagButton {
                            required property var modelData
                            objectName: "quickAction_" + modelData.mode
                            Layout.alignment: Qt.AlignHCenter
                            title: qsTrId(modelData.title)
                            onClicked: panel.chatViewModel.quickAction(modelData.mode)
                        }
                    }
                }
            }

            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppPalette.border }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: inputRow.implicitHeight + 24
                color: AppPalette.surface
                RowLayout {
                    id: inputRow
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    anchors.topMargin: 12
                    anchors.bottomMargin: 12
                    spacing: 8
                    TextField {
                        id: input
                        objectName: "questionField"
                        Layout.fillWidth: true
                        padding: 10
                        placeholderText: qsTrId("ai.input_placeholder")
                        Accessible.name: placeholderText
                        font: LibraryLayout.bodyFont
                        color: AppPalette.textPrimary
                        background: Rectangle {
                            radius: 8
                            color: AppPalette.background
                            border.width: input.activeFocus ? 1 : 0
                            border.color: AppPalette.withAlpha(AppPalette.secondary, 0.5)
                        }
                        // A key handler on the field itself, so Return never reaches a window shortcut.
                        Keys.onReturnPressed: panel.send()
                        Keys.onEnterPressed: panel.send()
                    }
                    PlainButton {
                        objectName: "sendButton"
                        enabled: panel.canSend
                        opacity: !enabled ? 0.4 : pressed ? 0.7 : 1
                        symbol: "qrc:/icons/arrow-up-circle-fill.svg"
                        symbolSize: 24
                        symbolColor: AppPalette.secondary
                        toolTipText: qsTrId("ai.send")
                        onClicked: panel.send()
                    }
                }
            }
        }
    }
}
