import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// The AI page of the settings window: API key and its test, provider, model, and the
// request limits. Everything edits the window's own settings view model.
ColumnLayout {
    id: page
    objectName: "aiSettingsView"

    property QtObject viewModel: null
    // Return on a closed provider or model menu: the window's OK, as anywhere else.
    signal confirmRequested()

    // A menu takes Return for itself even when closed; only an open one needs it.
    function returnOnMenu(menu, event) {
        if (menu.popup.visible)
            event.accepted = false
        else
            page.confirmRequested()
    }

    readonly property var providerNames: ({
        deepseek: "DeepSeek", openai: "OpenAI", anthropic: "Anthropic",
        zhipuai: "智谱 AI", kimi: "Kimi", minimax: "MiniMax"
    })

    spacing: 0

    Label {
        Layout.bottomMargin: 8
        text: qsTrId("ai.settings")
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
                echoMode: page.viewModel && page.viewModel.showAPIKey ? TextInput.Normal : TextInput.Password
                selectByMouse: true
                text: page.viewModel ? page.viewModel.apiKey : ""
                onTextEdited: if (page.viewModel) page.viewModel.apiKey = text
                enabled: page.viewModel ? !page.viewModel.isLoadingAPIKey : false
            }
            PlainButton {
                objectName: "eyeButton"
                readonly property bool shown: page.viewModel ? page.viewModel.showAPIKey : false
                symbol: shown ? "qrc:/icons/eye-slash.svg" : "qrc:/icons/eye.svg"
                symbolSize: 18
                symbolColor: AppPalette.textSecondary
                toolTipText: shown ? qsTrId("ai.hide_api_key") : qsTrId("ai.show_api_key")
                onClicked: if (page.viewModel) page.viewModel.showAPIKey = !shown
            }
            Button {
                objectName: "testButton"
                readonly property bool testing: page.viewModel ? page.viewModel.isTestingAPIKey : false
                enabled: page.viewModel ? page.viewModel.apiKey !== "" && !testing : false
                implicitWidth: Math.max(72, implicitContentWidth + leftPadding + rightPadding)
                contentItem: Item {
                    implicitWidth: Math.max(testLabel.implicitWidth, 16)
                    implicitHeight: testLabel.implicitHeight
                    Label {
                        id: testLabel
                        anchors.centerIn: parent
                        visible: !parent.parent.testing
                        text: qsTrId("ai.test")
                        color: parent.parent.enabled ? AppPalette.textPrimary : AppPalette.textTertiary
                    }
                    Spinner {
                        anchors.centerIn: parent
                        visible: parent.parent.testing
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
            visible: page.viewModel !== null && page.viewModel.apiKeyLoadError !== ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: page.viewModel ? page.viewModel.apiKeyLoadError : ""
            font: LibraryLayout.captionFont
            color: AppPalette.error
        }
        RowLayout {
            objectName: "testResult"
            readonly property bool success: page.viewModel !== null && page.viewModel.apiKeyTestSuccess === true
            readonly property color tint: success ? AppPalette.success : AppPalette.error
            Layout.fillWidth: true
            visible: page.viewModel !== null && page.viewModel.apiKeyTestMessage !== ""
            spacing: 6
            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                source: parent.success ? "qrc:/icons/checkmark-circle-fill.svg" : "qrc:/icons/xmark-circle-fill.svg"
                size: 14
                color: parent.tint
            }
            Label {
                objectName: "testResultText"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: page.viewModel ? page.viewModel.apiKeyTestMessage : ""
                font: LibraryLayout.captionFont
                color: parent.tint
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
            font: LibraryLayout.headlineFont
            color: AppPalette.textPrimary
        }
        ComboBox {
            id: providerMenu
            objectName: "providerMenu"
            Keys.onReturnPressed: (event) => page.returnOnMenu(providerMenu, event)
            Keys.onEnterPressed: (event) => page.returnOnMenu(providerMenu, event)
            Layout.fillWidth: true
            Layout.maximumWidth: 300
            Accessible.name: qsTrId("ai.provider")
            model: page.viewModel ? page.viewModel.providers : []
            displayText: page.providerNames[currentValue] || currentValue || ""
            currentIndex: page.viewModel ? model.indexOf(page.viewModel.provider) : -1
            delegate: ItemDelegate {
                required property string modelData
                width: providerMenu.width
                text: page.providerNames[modelData] || modelData
                highlighted: providerMenu.highlightedIndex === providerMenu.model.indexOf(modelData)
            }
            onActivated: (index) => {
                const chosen = model[index]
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
            font: LibraryLayout.headlineFont
            color: AppPalette.textPrimary
        }
        ComboBox {
            id: modelMenu
            objectName: "modelMenu"
            Keys.onReturnPressed: (event) => page.returnOnMenu(modelMenu, event)
            Keys.onEnterPressed: (event) => page.returnOnMenu(modelMenu, event)
            Layout.fillWidth: true
            Layout.maximumWidth: 400
            Accessible.name: qsTrId("ai.model")
            model: page.viewModel ? page.viewModel.availableModels : []
            currentIndex: page.viewModel ? model.indexOf(page.viewModel.modelName) : -1
            // A stored model the list does not know is kept and shown as it is.
            displayText: page.viewModel ? page.viewModel.modelName : ""
            onActivated: (index) => page.viewModel.modelName = model[index]
        }
    }

    Rectangle { Layout.fillWidth: true; Layout.topMargin: 8; Layout.bottomMargin: 8; implicitHeight: 1; color: AppPalette.border }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        spacing: 0

        PlainButton {
            objectName: "advancedDisclosure"
            readonly property bool expanded: page.viewModel ? page.viewModel.showAdvancedSettings : false
            contentItem: Row {
                spacing: 6
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "›"
                    font.pixelSize: TypeScale.title3
                    color: AppPalette.textSecondary
                    rotation: parent.parent.expanded ? 90 : 0
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTrId("ai.advanced_settings")
                    font: LibraryLayout.headlineFont
                    color: AppPalette.textPrimary
                }
            }
            onClicked: page.viewModel.showAdvancedSettings = !expanded
        }

        ColumnLayout {
            objectName: "advancedSettings"
            Layout.fillWidth: true
            Layout.topMargin: 12
            visible: page.viewModel ? page.viewModel.showAdvancedSettings : false
            spacing: 16

            ColumnLayout {
                spacing: 8
                Label {
                    text: qsTrId("ai.max_tokens")
                    font: LibraryLayout.subheadlineFont
                    color: AppPalette.textPrimary
                }
                RowLayout {
                    NumberField {
                        objectName: "maxTokensField"
                        value: page.viewModel ? page.viewModel.maxTokens : 0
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
                    font: LibraryLayout.subheadlineFont
                    color: AppPalette.textPrimary
                }
                RowLayout {
                    NumberField {
                        objectName: "temperatureField"
                        value: page.viewModel ? page.viewModel.temperature : 0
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
