import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ApplicationWindow {
    id: window
    width: 1600
    height: 900
    visible: true
    title: qsTrId("app.title")

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "projectColumn"
            Layout.preferredWidth: 240
            Layout.fillHeight: true
            color: "#F3F4F6"
        }
        Rectangle {
            objectName: "playerColumn"
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: "#FFFFFF"
        }
        Rectangle {
            objectName: "studyColumn"
            Layout.preferredWidth: 420
            Layout.fillHeight: true
            color: "#F9FAFB"
        }
    }
}
