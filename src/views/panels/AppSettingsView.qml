import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// The settings window: categories on the left, the chosen page on the right, OK and
// Cancel below. It edits a view model of its own, made for this opening and destroyed
// with the window, so Cancel drops every edit and a key test still running dies with it.
// Return anywhere but in a number field means OK; Escape means Cancel.
Dialog {
    id: sheet
    objectName: "settingsWindow"

    // Makes the window's own view model.
    required property SettingsViewModelFactory settingsViewModelFactory
    required property LocalizationService localizationService
    // Created on opening, owned by the window.
    readonly property SettingsViewModel viewModel: settingsViewModelFactory.create(sheet)

    readonly property int category: viewModel.selectedCategory
    readonly property var categories: [
        { title: QT_TRID_NOOP("settings.general"), icon: "gearshape" },
        { title: QT_TRID_NOOP("settings.ai"), icon: "cpu" },
        { title: QT_TRID_NOOP("settings.about"), icon: "info-circle" }
    ]

    // OK: the range checks first (a field may hold anything typed), then the save; the
    // window closes once the save has succeeded and shows why when it has not.
    function save() {
        if (viewModel.isSaving)
            return
        viewModel.validateMaxTokens()
        viewModel.validateTemperature()
        viewModel.saveSettings()
    }

    // Names the window for screen readers; the sidebar shows the title, so no header draws it.
    title: qsTrId("settings.title")
    header: null
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    width: Math.max(750, Math.min(950, parent ? parent.width - 40 : 950))
    height: Math.max(600, Math.min(750, parent ? parent.height - 40 : 750))

    Connections {
        target: sheet.viewModel
        function onSaveFinished(ok) {
            if (ok)
                sheet.accept()
        }
    }

    background: Rectangle {
        radius: 10
        color: AppPalette.surface
        border.width: 1
        border.color: AppPalette.border
    }
    Overlay.modal: Rectangle {
        color: AppPalette.sheetScrim
    }

    contentItem: FocusScope {
        focus: true
        Keys.onReturnPressed: sheet.save()
        Keys.onEnterPressed: sheet.save()

        RowLayout {
            anchors.fill: parent
            spacing: 0

            Rectangle {
                objectName: "settingsSidebar"
                Accessible.role: Accessible.List
                Accessible.name: qsTrId("settings.title")
                Layout.fillHeight: true
                Layout.preferredWidth: 220
                Layout.minimumWidth: 200
                Layout.maximumWidth: 300
                color: AppPalette.background
                radius: 10

                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 4
                    Label {
                        Layout.leftMargin: 8
                        Layout.topMargin: 8
                        Layout.bottomMargin: 8
                        text: qsTrId("settings.title")
                        // The list beside it has these words for its name.
                        Accessible.ignored: true
                        font.pixelSize: TypeScale.title2
                        font.weight: Font.Bold
                        color: AppPalette.textPrimary
                    }
                    Repeater {
                        model: sheet.categories
                        delegate: ItemDelegate {
                            id: categoryItem
                            Accessible.onPressAction: ButtonActions.click(categoryItem)
                            required property var modelData
                            required property int index
                            objectName: "category_" + index
                            focusPolicy: Qt.TabFocus
                            Layout.fillWidth: true
                            highlighted: sheet.category === index
                            // Not drawn (the row below is), but it names the item.
                            text: qsTrId(modelData.title)
                            Accessible.selectable: true
                            Accessible.selected: highlighted
                            background: Rectangle {
                                radius: 6
                                color: categoryItem.highlighted ? AppPalette.primaryTint
                                     : categoryItem.hovered ? AppPalette.withAlpha(AppPalette.textPrimary, 0.05) : "transparent"
                            }
                            contentItem: Row {
                                spacing: 8
                                SymbolIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    source: "qrc:/icons/" + categoryItem.modelData.icon + ".svg"
                                    size: 16
                                    color: sheet.category === categoryItem.index ? AppPalette.primary : AppPalette.textSecondary
                                }
                                Label {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: categoryItem.text
                                    // The item's name: not read twice.
                                    Accessible.ignored: true
                                    font.pixelSize: TypeScale.body
                                    color: AppPalette.textPrimary
                                }
                            }
                            onClicked: sheet.viewModel.selectedCategory = categoryItem.index
                            FocusRing { shown: categoryItem.visualFocus }
                        }
                    }
                    Item { Layout.fillHeight: true }
                }
            }

            Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: AppPalette.border }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                ScrollView {
                    id: detail
                    objectName: "settingsDetail"
                    // Named by the page it shows, as are its scroll bars.
                    Accessible.name: qsTrId(sheet.categories[sheet.category].title)
                    ScrollBar.vertical: ScrollBar { Accessible.name: detail.Accessible.name }
                    ScrollBar.horizontal: ScrollBar { Accessible.name: detail.Accessible.name }
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    contentWidth: availableWidth
                    // The page with its inset above and below: the last line scrolls fully into view.
                    contentHeight: pageLoader.implicitHeight + 40
                    clip: true

                    Loader {
                        id: pageLoader
                        objectName: "settingsPage"
                        x: 20
                        y: 20
                        width: detail.availableWidth - 40
                        // The AI page keeps its own height; the others reach the bottom, where
                        // their last line (the about page's footer) belongs.
                        height: sheet.category === 1 ? implicitHeight : Math.max(implicitHeight, detail.availableHeight - 40)
                        sourceComponent: [generalPage, aiPage, aboutPage][sheet.category] || generalPage
                    }
                }

                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppPalette.border }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 16
                    spacing: 8
                    Label {
                        objectName: "saveError"
                        Layout.fillWidth: true
                        visible: sheet.viewModel.saveErrorMessage !== ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: LibraryLayout.captionFont
                        color: AppPalette.error
                        text: PanelRules.fill(qsTrId("settings.saving_failed"), [sheet.viewModel.saveErrorMessage])
                        Announcement { anchors.fill: parent; text: parent.text }
                    }
                    Item { Layout.fillWidth: true; visible: !parent.children[0].visible }
                    Button {
                        id: cancelButton
                        objectName: "settingsCancelButton"
                        Accessible.onPressAction: ButtonActions.click(cancelButton)
                        focusPolicy: Qt.TabFocus
                        text: qsTrId("common.cancel")
                        onClicked: sheet.reject()
                    }
                    Button {
                        id: okButton
                        objectName: "settingsOkButton"
                        Accessible.onPressAction: ButtonActions.click(okButton)
                        focusPolicy: Qt.TabFocus
                        text: qsTrId("common.ok")
                        highlighted: true
                        enabled: !sheet.viewModel.isSaving
                        onClicked: sheet.save()
                        // The style's own focus border has the fill's colour on a highlighted button.
                        FocusRing { shown: okButton.visualFocus }
                    }
                }
            }
        }
    }

    Component {
        id: generalPage
        GeneralSettingsView { localizationService: sheet.localizationService }
    }
    Component {
        id: aiPage
        AISettingsView {
            viewModel: sheet.viewModel
            onConfirmRequested: sheet.save()
        }
    }
    Component {
        id: aboutPage
        AboutSettingsView {}
    }
}
