import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// The interface language: follow the system, Simplified Chinese or English. The choice
// takes effect at once and is remembered.
ColumnLayout {
    id: selector
    objectName: "languageSelector"

    required property LocalizationService localizationService
    readonly property string current: localizationService.currentLanguage

    spacing: 16

    function choose(raw) {
        if (raw === current)
            return
        localizationService.currentLanguage = raw
        localizationService.setLanguage(raw)
    }

    Label {
        text: qsTrId("settings.language")
        // The group of choices below it has these words for its name.
        Accessible.ignored: true
        font: LibraryLayout.headlineFont
        color: AppPalette.textPrimary
    }

    Row {
        spacing: 0
        Accessible.role: Accessible.Grouping
        Accessible.name: qsTrId("settings.language")
        Repeater {
            model: [
                { raw: "system", label: "" },
                { raw: "zh-Hans", label: "简体中文" },
                { raw: "en", label: "English" }
            ]
            delegate: Button {
                id: languageButton
                Accessible.onPressAction: ButtonActions.click(languageButton)
                required property var modelData
                required property int index
                objectName: "language_" + languageButton.modelData.raw
                focusPolicy: Qt.TabFocus
                // Not checkable: a click would toggle the chosen segment off and break the binding.
                checked: selector.current === languageButton.modelData.raw
                // Qt's buttons report their own checked state; the chosen one is marked instead.
                Accessible.selectable: true
                Accessible.selected: checked
                text: languageButton.modelData.raw === "system" ? qsTrId("settings.language.system") : languageButton.modelData.label
                font.pixelSize: TypeScale.subheadline
                leftPadding: 16
                rightPadding: 16
                background: Rectangle {
                    implicitHeight: 30
                    color: languageButton.checked ? AppPalette.primary : AppPalette.surface
                    border.width: 1
                    border.color: languageButton.checked ? AppPalette.primary : AppPalette.border
                    radius: 6
                }
                palette.buttonText: checked ? "white" : AppPalette.textPrimary
                onClicked: selector.choose(languageButton.modelData.raw)
                FocusRing { shown: languageButton.visualFocus }
            }
        }
    }

    Label {
        objectName: "systemLanguageNote"
        Layout.fillWidth: true
        Layout.topMargin: 4
        visible: selector.current !== "system"
        wrapMode: Text.Wrap
        text: qsTrId("settings.language.system_note")
        font: LibraryLayout.captionFont
        color: AppPalette.textSecondary
    }
}
