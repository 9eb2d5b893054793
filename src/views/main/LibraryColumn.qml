import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// A side column of the library: a title over a scrolling list, and a hint in place of
// the list while it is empty.
Rectangle {
    id: root

    property alias title: heading.text
    // A model with a count property (the library's lists have one); the hint follows that
    // count at once rather than the list's, which catches up only at its next layout.
    property var model: null
    property alias delegate: list.delegate
    property alias hint: hintLabel.text
    property alias listObjectName: list.objectName
    property alias hintObjectName: hintLabel.objectName

    color: "#F9FAFB"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnTitle {
            id: heading
            Layout.fillWidth: true
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list
                anchors.fill: parent
                model: root.model
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
            }
            EmptyHint {
                id: hintLabel
                visible: !root.model || root.model.count === 0
            }
        }
    }
}
