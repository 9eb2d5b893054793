import QtQuick
import QtQuick.Controls
import Kelvarion

// The main window's content: project list, video list, player above the study
// panels, and the assistant, side by side in resizable columns. The two left
// columns follow appState.showLeftPanels, the assistant follows showRightPanel.
Item {
    id: root
    objectName: "contentView"

    required property AppState appState
    required property LocalizationService localizationService
    required property SidebarViewModel sidebarViewModel

    readonly property bool showLeftPanels: appState.showLeftPanels
    readonly property bool showRightPanel: appState.showRightPanel

    implicitWidth: 1200
    implicitHeight: 700

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal

        handle: Rectangle {
            implicitWidth: 1
            color: SplitHandle.pressed || SplitHandle.hovered ? "#CBD5E1" : "#E5E7EB"
        }

        ProjectListColumn {
            objectName: "projectListColumn"
            visible: root.showLeftPanels
            SplitView.fillHeight: true
            SplitView.preferredWidth: 240
            appState: root.appState
        }
        VideoListColumn {
            objectName: "videoListColumn"
            visible: root.showLeftPanels
            SplitView.fillHeight: true
            SplitView.preferredWidth: 280
            appState: root.appState
        }
        SplitView {
            objectName: "centerColumn"
            orientation: Qt.Vertical
            SplitView.fillWidth: true
            SplitView.preferredWidth: 960

            handle: Rectangle {
                implicitHeight: 1
                color: SplitHandle.pressed || SplitHandle.hovered ? "#CBD5E1" : "#E5E7EB"
            }

            PlayerPane {
                objectName: "playerPane"
                SplitView.fillHeight: true
                SplitView.preferredHeight: 540
                playerViewModel: root.appState.playerViewModel
            }
            PlaceholderPane {
                objectName: "studyPanelsPane"
                SplitView.preferredHeight: 300
                color: "#FFFFFF"
                title: qsTrId("tab.study_panels")
            }
        }
        PlaceholderPane {
            objectName: "assistantColumn"
            visible: root.showRightPanel
            SplitView.fillHeight: true
            SplitView.preferredWidth: 320
            title: qsTrId("ai.learning_assistant")
        }
    }
}
