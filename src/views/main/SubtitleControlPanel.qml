import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Kelvarion

// The editor of the global subtitle style: the on/off switch and, while subtitles are
// on, the font size, the presets, free colours, a preview and the reset. Every change
// is written to the player at once, saved and announced.
Rectangle {
    id: panel
    objectName: "subtitleControlPanel"

    required property PlayerViewModel playerViewModel
    // Where every change is saved.
    required property SubtitleStyleStore subtitleStyleStore
    // The popover passes every change on to the player as well; the floating card does not.
    property bool reportsStyleChanges: false
    signal styleChanged(int fontPointSize, string fontColor, string backgroundColor)
    signal resetToDefault()

    readonly property alias model: editor

    color: AppPalette.controlBackground
    radius: 12
    implicitHeight: layout.implicitHeight + 24

    SubtitleStylePanelModel {
        id: editor
        player: panel.playerViewModel
        styleStore: panel.subtitleStyleStore
        onStyleAnnounced: (size, font, background) => {
            if (panel.reportsStyleChanges)
                panel.styleChanged(size, font, background)
        }
        onResetFinished: panel.resetToDefault()
    }

    ColumnLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: 12
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            Layout.bottomMargin: 4
            Label {
                text: qsTrId("subtitle.title")
                // The switch beside it has these words for its name.
                Accessible.ignored: true
                font: LibraryLayout.headlineFont
                color: AppPalette.labelPrimary
            }
            Item { Layout.fillWidth: true }
            Switch {
                id: subtitleSwitch
                objectName: "subtitleSwitch"
                // A press or toggle of assistive tools is a click.
                Accessible.onPressAction: ButtonActions.click(subtitleSwitch)
                Accessible.onToggleAction: ButtonActions.click(subtitleSwitch)
                // Tab only, as the buttons: a click leaves Space to the player.
                focusPolicy: Qt.TabFocus
                Accessible.name: qsTrId("subtitle.title")
                checked: editor.subtitleEnabled
                onToggled: editor.subtitleEnabled = checked
            }
        }

        Flickable {
            id: scroller
            objectName: "subtitleSections"
            visible: editor.subtitleEnabled
            Layout.fillWidth: true
            // At most 400 high, and no more than the panel leaves it: the rest scrolls.
            Layout.fillHeight: true
            Layout.preferredHeight: Math.min(400, contentHeight)
            Layout.maximumHeight: 400
            contentHeight: sections.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AsNeeded
                Accessible.name: qsTrId("subtitle.color_settings")
            }

            ColumnLayout {
                id: sections
                width: scroller.width - 16
                x: 8
                spacing: 16

                // Font size
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            text: qsTrId("subtitle.font_size")
                            // The menu beside it has these words for its name.
                            Accessible.ignored: true
                            color: AppPalette.labelPrimary
                        }
                        Item { Layout.fillWidth: true }
                        ComboBox {
                            id: fontSizeMenu
                            objectName: "fontSizeMenu"
                            Accessible.onPressAction: ButtonActions.pressMenu(fontSizeMenu)
                            focusPolicy: Qt.TabFocus
                            Accessible.name: qsTrId("subtitle.font_size")
                            Layout.preferredWidth: 80
                            model: editor.fontSizes
                            textRole: "label"
                            currentIndex: model.findIndex(s => s.points === editor.fontPointSize)
                            // The style's own list item, with a press for assistive tools.
                            delegate: MenuItem {
                                id: sizeItem
                                Accessible.onPressAction: ButtonActions.click(sizeItem)
                                required property var modelData
                                required property int index
                                width: ListView.view ? ListView.view.width : implicitWidth
                                text: sizeItem.modelData.label
                                font.weight: fontSizeMenu.currentIndex === sizeItem.index ? Font.DemiBold : Font.Normal
                                highlighted: fontSizeMenu.highlightedIndex === sizeItem.index
                                hoverEnabled: fontSizeMenu.hoverEnabled
                            }
                            onActivated: index => editor.fontPointSize = editor.fontSizes[index].points
                        }
                    }
                    Flow {
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        spacing: 8
                        Repeater {
                            model: editor.fontSizes
                            PlainButton {
                                id: sizeButton
                                required property var modelData
                                readonly property bool current: modelData.points === editor.fontPointSize
                                objectName: "sizeButton" + modelData.points
                                text: modelData.label
                                Accessible.selectable: true
                                Accessible.selected: current
                                implicitWidth: sizeLabel.implicitWidth + 24
                                implicitHeight: sizeLabel.implicitHeight + 12
                                contentItem: Rectangle {
                                    radius: 6
                                    color: sizeButton.current ? AppPalette.accent : AppPalette.background
                                    Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                                    Label {
                                        id: sizeLabel
                                        // The button's name: not read twice.
                                        Accessible.ignored: true
                                        anchors.centerIn: parent
                                        text: sizeButton.text
                                        font.pixelSize: TypeScale.caption
                                        font.weight: Font.Medium
                                        color: sizeButton.current ? "white" : AppPalette.labelPrimary
                                    }
                                }
                                onClicked: editor.selectFontSize(modelData.points)
                            }
                        }
                    }
                }

                SectionDivider {}

                // Presets
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Label {
                        text: qsTrId("subtitle.presets")
                        font: LibraryLayout.subheadlineFont
                        color: AppPalette.labelPrimary
                    }
                    GridLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        columns: 4
                        columnSpacing: 12
                        rowSpacing: 12
                        Repeater {
                            model: editor.presets
                            PlainButton {
                                id: presetButton
                                required property var modelData
                                required property int index
                                readonly property bool selected: editor.fontColor === modelData.fontColor
                                                                 && editor.backgroundColor === modelData.backgroundColor
                                objectName: "preset" + index
                                text: qsTrId(modelData.key)
                                Accessible.selectable: true
                                Accessible.selected: selected
                                Layout.fillWidth: true
                                Layout.minimumWidth: 10
                                Layout.preferredWidth: 56
                                // A long name takes a second line; the row keeps its buttons one height.
                                Layout.fillHeight: true
                                implicitHeight: presetLabel.implicitHeight + 12
                                scale: selected ? 1.05 : (pressed ? 0.9 : 1)
                                Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                                background: Rectangle {
                                    radius: 8
                                    color: presetButton.selected ? AppPalette.withAlpha(AppPalette.accent, 0.2) : "transparent"
                                    Behavior on color { ColorAnimation { duration: 200 } }
                                }
                                contentItem: Column {
                                    id: presetLabel
                                    topPadding: 4
                                    spacing: 6
                                    Rectangle {
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        width: 32
                                        height: 32
                                        radius: 16
                                        color: HexColor.color(presetButton.modelData.backgroundColor)
                                        border.width: 1
                                        border.color: AppPalette.withAlpha(AppPalette.labelPrimary, 0.2)
                                        Label {
                                            objectName: "presetSwatchText" + presetButton.index
                                            // A sample of the preset's look, and its name: neither is read.
                                            Accessible.ignored: true
                                            anchors.centerIn: parent
                                            text: editor.presetShortText
                                            font.pixelSize: TypeScale.caption
                                            font.weight: Font.Medium
                                            color: HexColor.color(presetButton.modelData.fontColor)
                                        }
                                    }
                                    Label {
                                        objectName: "presetName" + presetButton.index
                                        Accessible.ignored: true
                                        width: presetButton.width
                                        horizontalAlignment: Text.AlignHCenter
                                        text: presetButton.text
                                        wrapMode: Text.WordWrap
                                        maximumLineCount: 2
                                        elide: Text.ElideRight
                                        font.pixelSize: TypeScale.caption2
                                        color: AppPalette.labelSecondary
                                    }
                                }
                                onClicked: editor.applyPreset(index)
                            }
                        }
                    }
                }

                SectionDivider {}

                // Custom colours
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Label {
                        text: qsTrId("subtitle.custom_color")
                        font: LibraryLayout.subheadlineFont
                        color: AppPalette.labelPrimary
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        spacing: 24
                        ColorCell {
                            objectName: "fontColorCell"
                            label: qsTrId("subtitle.font_color")
                            swatch: editor.pickerFontColor
                            onPicked: color => editor.pickFontColor(color)
                        }
                        Item { Layout.fillWidth: true }
                        ColorCell {
                            objectName: "backgroundColorCell"
                            label: qsTrId("subtitle.background_color")
                            swatch: editor.pickerBackgroundColor
                            onPicked: color => editor.pickBackgroundColor(color)
                        }
                    }
                }

                SectionDivider {}

                // Preview
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    spacing: 8
                    RowLayout {
                        Layout.fillWidth: true
                        Label {
                            text: qsTrId("subtitle.preview")
                            font.pixelSize: TypeScale.subheadline
                            color: AppPalette.labelSecondary
                        }
                        Item { Layout.fillWidth: true }
                        Label {
                            objectName: "savedMark"
                            text: "✓ " + qsTrId("subtitle.auto_saved")
                            font: LibraryLayout.caption2Font
                            color: AppPalette.success
                            opacity: editor.showSaveConfirmation ? 1 : 0
                            scale: editor.showSaveConfirmation ? 1 : 0.8
                            visible: opacity > 0
                            Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
                            Behavior on scale { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
                        }
                        Label {
                            objectName: "saveErrorMark"
                            Layout.maximumWidth: 180
                            text: "⚠️ " + editor.saveErrorMessage
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: LibraryLayout.caption2Font
                            color: AppPalette.error
                            visible: editor.showingSaveError
                            Announcement { anchors.fill: parent; text: editor.saveErrorMessage }
                        }
                    }
                    Rectangle {
                        objectName: "stylePreview"
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: Math.min(previewText.implicitWidth + 32, sections.width)
                        implicitHeight: previewText.implicitHeight + 16
                        radius: 8
                        color: HexColor.color(editor.backgroundColor)
                        Label {
                            id: previewText
                            anchors.centerIn: parent
                            width: Math.min(implicitWidth, parent.width - 32)
                            elide: Text.ElideRight
                            text: qsTrId("subtitle.preview_text")
                            font.pixelSize: editor.fontPointSize
                            font.weight: Font.Medium
                            color: HexColor.color(editor.fontColor)
                        }
                    }
                }

                SectionDivider {}

                // Reset
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    spacing: 8
                    Button {
                        id: resetButton
                        objectName: "resetStyleButton"
                        Accessible.onPressAction: ButtonActions.click(resetButton)
                        focusPolicy: Qt.TabFocus
                        Layout.fillWidth: true
                        topPadding: 8
                        bottomPadding: 8
                        icon.source: "qrc:/icons/arrow-clockwise.svg"
                        icon.width: 12
                        icon.height: 12
                        text: qsTrId("subtitle.reset_default")
                        font.pixelSize: TypeScale.subheadline
                        onClicked: editor.resetToDefault()
                    }
                    Label {
                        Layout.fillWidth: true
                        text: qsTrId("subtitle.auto_save_hint")
                        wrapMode: Text.Wrap
                        font: LibraryLayout.caption2Font
                        color: AppPalette.labelSecondary
                    }
                }
            }
        }
        Item {
            visible: !editor.subtitleEnabled
            Layout.fillHeight: true
        }
    }

    component SectionDivider: Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: -4
        Layout.bottomMargin: -4
        implicitHeight: 1
        color: AppPalette.border
    }

    // A caption over a 40 x 32 swatch that opens a colour dialog with an opacity control.
    component ColorCell: ColumnLayout {
        id: cell
        property alias label: caption.text
        property color swatch: "white"
        signal picked(color color)
        spacing: 4
        Label {
            id: caption
            // The colour button beside it has these words for its name.
            Accessible.ignored: true
            font.pixelSize: TypeScale.caption2
            color: AppPalette.labelSecondary
        }
        AbstractButton {
            id: swatchButton
            objectName: cell.objectName + "Swatch"
            Accessible.onPressAction: ButtonActions.click(swatchButton)
            Accessible.name: cell.label
            focusPolicy: Qt.TabFocus
            implicitWidth: 40
            implicitHeight: 32
            background: Rectangle {
                radius: 6
                border.width: 1
                border.color: AppPalette.border
                // A checker shows through a translucent colour.
                Grid {
                    anchors.fill: parent
                    anchors.margins: 3
                    columns: 6
                    clip: true
                    Repeater {
                        model: 24
                        Rectangle {
                            required property int index
                            width: 6
                            height: 6.5
                            color: (index + Math.floor(index / 6)) % 2 ? AppPalette.surface : AppPalette.checker
                        }
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 3
                    radius: 4
                    color: cell.swatch
                }
            }
            onClicked: {
                dialog.selectedColor = cell.swatch
                dialog.open()
            }
            FocusRing { shown: swatchButton.visualFocus }
        }
        ColorDialog {
            id: dialog
            title: cell.label
            // Qt 6.4's QtQuick.Dialogs type description lacks the options' type.
            options: ColorDialog.ShowAlphaChannel // qmllint disable
            onAccepted: cell.picked(selectedColor)
        }
    }
}
