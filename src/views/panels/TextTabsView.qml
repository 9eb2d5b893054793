import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// The study tabs under the player: transcript and summary, with the chosen tab's
// status line at the right. The chosen tab is not stored; each panel is built afresh
// when its tab is chosen.
Rectangle {
    id: tabs
    objectName: "textTabsView"

    required property TranscriptViewModel transcriptViewModel
    required property AudioProcessingViewModel audioProcessingViewModel
    required property SummaryViewModel summaryViewModel
    required property SettingsViewModel settingsViewModel
    required property AppState appState

    readonly property var tabList: [
        { name: "transcript", icon: "qrc:/icons/emoji-scroll.svg", title: QT_TRID_NOOP("tab.transcript") },
        { name: "summary", icon: "qrc:/icons/emoji-sparkles.svg", title: QT_TRID_NOOP("tab.summary") }
    ]
    property string selectedTab: "transcript"
    // The chosen tab's panel is made only while this holds: the window's first frame shows
    // the tab row alone, and the panel follows it.
    property bool contentAllowed: true
    readonly property bool contentReady: tabContent.status === Loader.Ready

    color: AppPalette.background

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "tabHeader"
            Layout.fillWidth: true
            implicitHeight: headerRow.implicitHeight + 24
            color: AppPalette.surface

            RowLayout {
                id: headerRow
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 12
                anchors.bottomMargin: 12
                spacing: 8

                Row {
                    objectName: "studyTabs"
                    spacing: 0
                    // Page tabs of one list: a screen reader says which page is shown.
                    Accessible.role: Accessible.PageTabList
                    Accessible.name: qsTrId("tab.list")
                    Repeater {
                        model: tabs.tabList
                        delegate: TabButton {
                            id: tabButton
                            Accessible.onPressAction: ButtonActions.click(tabButton)
                            required property var modelData
                            readonly property bool selected: tabs.selectedTab === modelData.name
                            // Focus by Tab only: a click leaves the keyboard where it was, so Space still plays.
                            focusPolicy: Qt.TabFocus
                            hoverEnabled: true
                            padding: 0
                            horizontalPadding: 0
                            scale: pressed ? 0.9 : 1
                            opacity: pressed ? 0.7 : 1
                            background: null
                            // The chosen tab follows the panel shown: the button neither turns
                            // itself over on a click nor takes part in a group of its own.
                            checkable: false
                            autoExclusive: false
                            checked: selected
                            // Its words name it; a screen reader hears whether it is chosen.
                            text: qsTrId(modelData.title)
                            Accessible.name: text
                            Accessible.selectable: true
                            Accessible.selected: selected
                            readonly property color tint: selected ? AppPalette.primary : AppPalette.textSecondary
                            objectName: "tab_" + modelData.name
                            contentItem: Column {
                                spacing: 8
                                Row {
                                    id: titleRow
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    spacing: 6
                                    // The tab's symbol: a picture of the scroll or sparkles
                                    // emoji as a line of this title would draw it, in the room
                                    // it took there (its advance at the title's size), so no
                                    // emoji font is opened for it. Unscaled and unsmoothed, it
                                    // lands on whole pixels as a glyph does.
                                    Item {
                                        // A symbol, and the tab's name: neither is read.
                                        Accessible.ignored: true
                                        implicitWidth: 14.875
                                        implicitHeight: tabTitle.implicitHeight
                                        Image {
                                            y: 4
                                            smooth: false
                                            source: tabButton.modelData.icon
                                        }
                                    }
                                    Label {
                                        id: tabTitle
                                        objectName: "tabTitle"
                                        Accessible.ignored: true
                                        text: qsTrId(tabButton.modelData.title)
                                        font.pixelSize: TypeScale.body
                                        font.weight: Font.Medium
                                        color: tabButton.tint
                                    }
                                }
                                Rectangle {
                                    objectName: "tabBar"
                                    // The title's width, not the column's: the column would keep
                                    // the widest title it ever had after a language switch.
                                    width: titleRow.width
                                    height: 2
                                    color: tabButton.selected ? AppPalette.primary : "transparent"
                                }
                            }
                            onClicked: {
                                // Built at once from a click on, also while the first is still coming.
                                tabContent.shownOnce = true
                                tabs.selectedTab = modelData.name
                            }
                            FocusRing { shown: tabButton.visualFocus }
                        }
                    }
                }

                Item { Layout.fillWidth: true }

                Label {
                    objectName: "tabStatus"
                    textFormat: Text.PlainText
                    elide: Text.ElideLeft
                    Layout.maximumWidth: headerRow.width / 2
                    font.pixelSize: TypeScale.caption
                    color: AppPalette.textTertiary
                    text: tabs.selectedTab === "transcript" ? tabs.transcriptViewModel.statusText
                                                            : tabs.summaryViewModel.lastUpdatedText
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: AppPalette.border
        }

        Loader {
            id: tabContent
            objectName: "tabContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: tabs.contentAllowed
            // The first panel is made a piece at a time between frames, so the window keeps
            // answering while it comes; a click on a tab builds its panel at once.
            property bool shownOnce: false
            asynchronous: !shownOnce
            onLoaded: shownOnce = true
            sourceComponent: tabs.selectedTab === "transcript" ? transcriptPanel : summaryPanel
        }
    }

    Component {
        id: transcriptPanel
        TranscriptView {
            transcriptViewModel: tabs.transcriptViewModel
            audioProcessingViewModel: tabs.audioProcessingViewModel
            appState: tabs.appState
        }
    }

    Component {
        id: summaryPanel
        SummaryView {
            summaryViewModel: tabs.summaryViewModel
            settingsViewModel: tabs.settingsViewModel
            appState: tabs.appState
        }
    }
}
