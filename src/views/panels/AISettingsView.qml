import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// The AI page of the settings window: API key and its test, provider, model, and the
// request limits. Everything edits the window's own settings view model.
ColumnLayout {
    id: page
    objectName: "aiSettingsView"

    required property SettingsViewModel viewModel
    // Return on a closed provider or model menu: the window's OK, as anywhere else.
    signal confirmRequested()

    Accessible.role: Accessible.Pane
    Accessible.name: qsTrId("settings.ai")

    // A menu takes Return for itself even when closed; only an open one needs it.
    function returnOnMenu(menu, event) {
        if (menu.popup.visible)
            event.accepted = false
        else
            page.confirmRequested()
    }

    spacing: 0

    Label {
        Layout.bottomMargin: 8
        text: qsTrId("ai.settings")
        // The page's name: not read twice.
        Accessible.ignored: true
        font.pixelSize: TypeScale.title2
        font.weight: Font.Bold
        color: AppPalette.textPrimary
    }

    // The API key.
    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        spacing: 12

        Label {
            text: qsTrId("ai.api_key")
            // The field beside it has these words for its name.
            Accessible.ignored: true
            font: LibraryLayout.headlineFont
            color: AppPalette.textPrimary
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            TextField {
                id: keyField
                objectName: "apiKeyField"
                Layout.fillWidth: true
                Layout.maximumWidth: 420
                placeholderText: qsTrId("ai.api_key_placeholder")
                echoMode: page.viewModel.showAPIKey ? TextInput.Normal : TextInput.Password
                // Screen readers get the mask the screen shows, never the key, while it is hidden.
                readonly property string accessibleName: qsTrId("ai.api_key")
                Component.onCompleted: SecretFieldAccessibility.guard(keyField)
                selectByMouse: true
                text: page.viewModel.apiKey
                onTextEdited: page.viewModel.apiKey = text
                enabled: !page.viewModel.isLoadingAPIKey
            }
            PlainButton {
                id: eyeButton
                objectName: "eyeButton"
                readonly property bool shown: page.viewModel.showAPIKey
                symbol: eyeButton.shown ? "qrc:/icons/eye-slash.svg" : "qrc:/icons/eye.svg"
                symbolSize: 18
                symbolColor: AppPalette.textSecondary
                toolTipText: eyeButton.shown ? qsTrId("ai.hide_api_key") : qsTrId("ai.show_api_key")
                onClicked: page.viewModel.showAPIKey = !eyeButton.shown
            }
            Button {
                id: testButton
                objectName: "testButton"
                Accessible.onPressAction: ButtonActions.click(testButton)
                focusPolicy: Qt.TabFocus
                readonly property bool testing: page.viewModel.isTestingAPIKey
                enabled: page.viewModel.apiKey !== "" && !testing
                implicitWidth: Math.max(72, implicitContentWidth + leftPadding + rightPadding)
                text: qsTrId("ai.test")
                contentItem: Item {
                    implicitWidth: Math.max(testLabel.implicitWidth, 16)
                    implicitHeight: testLabel.implicitHeight
                    Label {
                        id: testLabel
                        // The button's name: not read twice.
                        Accessible.ignored: true
                        anchors.centerIn: parent
                        visible: !testButton.testing
                        text: testButton.text
                        color: testButton.enabled ? AppPalette.textPrimary : AppPalette.textTertiary
                    }
                    Spinner {
                        anchors.centerIn: parent
                        visible: testButton.testing
                        implicitWidth: 16
                        implicitHeight: 16
                        color: AppPalette.textSecondary
                    }
                }
                onClicked: page.viewModel.testAPIKey()
            }
        }
        // The keyring could not be read: say so instead of showing an empty key.
        Label {
            objectName: "apiKeyLoadError"
            Layout.fillWidth: true
            visible: page.viewModel.apiKeyLoadError !== ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: page.viewModel.apiKeyLoadError
            font: LibraryLayout.captionFont
            color: AppPalette.error
            Announcement { anchors.fill: parent; text: parent.text }
        }
        RowLayout {
            id: testResult
            objectName: "testResult"
            readonly property bool success: page.viewModel.apiKeyTestSuccess === SettingsViewModel.Passed
            readonly property color tint: success ? AppPalette.success : AppPalette.error
            Layout.fillWidth: true
            visible: page.viewModel.apiKeyTestMessage !== ""
            spacing: 6
            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                source: testResult.success ? "qrc:/icons/checkmark-circle-fill.svg" : "qrc:/icons/xmark-circle-fill.svg"
                size: 14
                color: testResult.tint
            }
            Label {
                objectName: "testResultText"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: page.viewModel.apiKeyTestMessage
                font: LibraryLayout.captionFont
                color: testResult.tint
                Announcement { anchors.fill: parent; text: parent.text }
            }
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: qsTrId("ai.keychain_secure")
            font: LibraryLayout.captionFont
            color: AppPalette.textSecondary
        }
    }

    Rectangle { Layout.fillWidth: true; Layout.topMargin: 8; Layout.bottomMargin: 8; implicitHeight: 1; color: AppPalette.border }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: 12
        Layout.bottomMargin: 12
        spacing: 16
        Label {
            text: qsTrId("ai.provider")
            // The field beside it has these words for its name.
            Accessible.ignored: true
            font: LibraryLayout.headlineFont
            color: AppPalette.textPrimary
        }
        ComboBox {
            id: providerMenu
            objectName: "providerMenu"
            Accessible.onPressAction: ButtonActions.pressMenu(providerMenu)
            Keys.onReturnPressed: (event) => page.returnOnMenu(providerMenu, event)
            Keys.onEnterPressed: (event) => page.returnOnMenu(providerMenu, event)
            Layout.fillWidth: true
            Layout.maximumWidth: 300
            Accessible.name: qsTrId("ai.provider")
            model: page.viewModel.providers
            displayText: page.viewModel.providerDisplayName(page.viewModel.provider)
            currentIndex: model.indexOf(page.viewModel.provider)
            delegate: ItemDelegate {
                id: providerItem
                Accessible.onPressAction: ButtonActions.click(providerItem)
                required property string modelData
                required property int index
                width: providerMenu.width
                focusPolicy: Qt.TabFocus
                text: page.viewModel.providerDisplayName(providerItem.modelData)
                highlighted: providerMenu.highlightedIndex === providerItem.index
            }
            onActivated: (index) => {
                const chosen = page.viewModel.providers[index]
                if (chosen === page.viewModel.provider)
                    return
                page.viewModel.provider = chosen
                page.viewModel.providerChanged()
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: 12
        Layout.bottomMargin: 12
        spacing: 16
        Label {
            text: qsTrId("ai.model")
            // The field beside it has these words for its name.
            Accessible.ignored: true
            font: LibraryLayout.headlineFont
            color: AppPalette.textPrimary
        }
        ComboBox {
            id: modelMenu
            objectName: "modelMenu"
            Accessible.onPressAction: ButtonActions.pressMenu(modelMenu)
            Keys.onReturnPressed: (event) => page.returnOnMenu(modelMenu, event)
            Keys.onEnterPressed: (event) => page.returnOnMenu(modelMenu, event)
            Layout.fillWidth: true
            Layout.maximumWidth: 400
            Accessible.name: qsTrId("ai.model")
            model: page.viewModel.availableModels
            currentIndex: model.indexOf(page.viewModel.modelName)
            // A stored model the list does not know is kept and shown as it is.
            displayText: page.viewModel.modelName
            onActivated: (index) => page.viewModel.modelName = page.viewModel.availableModels[index]
        }
    }

    Rectangle { Layout.fillWidth: true; Layout.topMargin: 8; Layout.bottomMargin: 8; implicitHeight: 1; color: AppPalette.border }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        spacing: 0

        PlainButton {
            id: advancedDisclosure
            objectName: "advancedDisclosure"
            readonly property bool expanded: page.viewModel.showAdvancedSettings
            text: qsTrId("ai.advanced_settings")
            contentItem: Row {
                spacing: 6
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "›"
                    // A symbol, and the button's name: neither is read.
                    Accessible.ignored: true
                    font.pixelSize: TypeScale.title3
                    color: AppPalette.textSecondary
                    rotation: advancedDisclosure.expanded ? 90 : 0
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: advancedDisclosure.text
                    Accessible.ignored: true
                    font: LibraryLayout.headlineFont
                    color: AppPalette.textPrimary
                }
            }
            onClicked: page.viewModel.showAdvancedSettings = !advancedDisclosure.expanded
        }

        ColumnLayout {
            objectName: "advancedSettings"
            Layout.fillWidth: true
            Layout.topMargin: 12
            visible: page.viewModel.showAdvancedSettings
            spacing: 16

            ColumnLayout {
                spacing: 8
                Label {
                    text: qsTrId("ai.max_tokens")
                    // The field below it has these words for its name.
                    Accessible.ignored: true
                    font: LibraryLayout.subheadlineFont
                    color: AppPalette.textPrimary
                }
                RowLayout {
                    NumberField {
                        objectName: "maxTokensField"
                        Accessible.name: qsTrId("ai.max_tokens")
                        // Qt 6.4's QML tools know no 64-bit integer type; QML reads it as a number.
                        value: page.viewModel.maxTokens // qmllint disable
                        decimals: 0
                        onEdited: (v) => page.viewModel.maxTokens = v
                        onSubmitted: page.viewModel.validateMaxTokens()
                    }
                    Label {
                        text: qsTrId("ai.token_range")
                        font: LibraryLayout.captionFont
                        color: AppPalette.textSecondary
                    }
                }
            }
            ColumnLayout {
                spacing: 8
                Label {
                    text: qsTrId("ai.temperature")
                    // The field below it has these words for its name.
                    Accessible.ignored: true
                    font: LibraryLayout.subheadlineFont
                    color: AppPalette.textPrimary
                }
                RowLayout {
                    NumberField {
                        objectName: "temperatureField"
                        Accessible.name: qsTrId("ai.temperature")
                        value: page.viewModel.temperature
                        decimals: 2
                        onEdited: (v) => page.viewModel.temperature = v
                        onSubmitted: page.viewModel.validateTemperature()
                    }
                    Label {
                        text: qsTrId("ai.temperature_range")
                        font: LibraryLayout.captionFont
                        color: AppPalette.textSecondary
                    }
                }
            }
        }
    }

    // Takes the height the window gives beyond the sections, which stay packed at the top.
    Item { Layout.fillHeight: true }
}
