import QtQuick
import QtQuick.Controls
import Kelvarion

// The main window's content: project list, video list, player above the study
// panels, and the assistant, side by side in resizable columns. The two left
// columns follow appState.showLeftPanels, the assistant follows showRightPanel.
Item {
    id: root
    objectName: "contentView"

    property QtObject appState: null
    property QtObject localizationService: null
    property QtObject sidebarViewModel: null

    readonly property bool showLeftPanels: appState ? appState.showLeftPanels : true
    readonly property bool showRightPanel: appState ? appState.showRightPanel : true

    implicitWidth: 1200
    implicitHeight: 700

    component PanelColumn: Rectangle {
        SplitView.fillHeight: true
        color: "#F9FAFB"
    }

    SplitView {
        anchors.fill: parent
        orientation: Qt.Horizontal

        handle: Rectangle {
            implicitWidth: 1
            color: SplitHandle.pressed || SplitHandle.hovered ? "#CBD5E1" : "#E5E7EB"
        }

        PanelColumn {
            objectName: "projectListColumn"
            visible: root.showLeftPanels
            SplitView.preferredWidth: 240
            color: "#F3F4F6"
        }
        PanelColumn {
            objectName: "videoListColumn"
            visible: root.showLeftPanels
            SplitView.preferredWidth: 280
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

            Rectangle {
                objectName: "playerPane"
                SplitView.fillHeight: true
                SplitView.preferredHeight: 540
                color: "#111827"
            }
            Rectangle {
                objectName: "studyPanelsPane"
                SplitView.preferredHeight: 300
                color: "#FFFFFF"
            }
        }
        PanelColumn {
            objectName: "assistantColumn"
            visible: root.showRightPanel
            SplitView.preferredWidth: 320
        }
    }
}
