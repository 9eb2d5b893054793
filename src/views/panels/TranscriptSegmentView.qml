import QtQuick
import QtQuick.Controls
import Kelvarion

// One timed line of a transcript; its text can be selected and copied.
Item {
    id: row

    property string timeText: ""
    property string segmentText: ""
    // The row's place in its list.
    property int rowIndex: -1

    implicitHeight: Math.max(time.implicitHeight, body.implicitHeight)

    Accessible.role: Accessible.ListItem
    Accessible.name: timeText + " " + segmentText
    // Read in the order shown.
    Component.onCompleted: RowOrder.rowCreated(ListView.view)
    // Tab reaches the list at its current row; assistive tools may put the keyboard on any row
    // (their focus action), which then becomes the current one.
    activeFocusOnTab: ListView.isCurrentItem
    Accessible.focusable: true
    onActiveFocusChanged: if (activeFocus && ListView.view && rowIndex >= 0) ListView.view.currentIndex = rowIndex

    Label {
        id: time
        objectName: "segmentTime"
        // The row's name starts with the time: not read twice.
        Accessible.ignored: true
        x: 24
        y: 2
        width: 60
        text: row.timeText
        font.family: "monospace"
        font.pixelSize: TypeScale.caption
        color: AppPalette.primary
    }
    SelectableText {
        id: body
        objectName: "segmentText"
        x: time.x + time.width + 12
        width: row.width - x - 24
        font.pixelSize: TypeScale.callout
        text: row.segmentText
    }
}
