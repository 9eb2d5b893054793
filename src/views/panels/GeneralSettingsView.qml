import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// The general page of the settings window: the interface language and appearance.
ColumnLayout {
    id: general
    objectName: "generalSettingsView"
    required property LocalizationService localizationService
    Accessible.role: Accessible.Pane
    Accessible.name: qsTrId("settings.general")

    spacing: 24

    LanguageSelectorView {
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        localizationService: general.localizationService
    }
    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppPalette.border }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        spacing: 16
        Label {
            text: qsTrId("settings.appearance")
            font: LibraryLayout.headlineFont
            color: AppPalette.textPrimary
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: qsTrId("settings.more_appearance_coming")
            font: LibraryLayout.bodyFont
            color: AppPalette.textSecondary
        }
    }
    Item { Layout.fillHeight: true }
}
