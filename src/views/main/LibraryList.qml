import QtQuick
import QtQuick.Controls
import Kelvarion

// A library column's list: a scroll bar whenever it is longer than the column, the selected
// row brought into view (a newly imported video included), and Up and Down moving the
// selection, as list views do. Tab reaches it (the selected row holds the keyboard within
// it); a click on a row gives it the keyboard too. Whatever inside a row held the keyboard
// gives it back to the selected row when the keyboard leaves the list, so every Tab round
// enters at the row, never at a button left focused inside it.
ListView {
    id: list

    required property LibraryListModel rows
    // The id of the selected row ("" for none) and the role that holds a row's id.
    property string selectedId: ""
    required property string idRole
    // Another row is to be selected.
    signal selectRequested(string id)

    // As controls do: the ring shows while Tab put the keyboard here, not after a click, and
    // only while the row holds it: a button inside the row draws its own ring.
    property bool focusFromPointer: false
    readonly property bool visualFocus: activeFocus && !focusFromPointer
                                        && (Window.activeFocusItem === list || Window.activeFocusItem === currentItem)
    // The selected row is to be scrolled into view again once its row has its final height.
    property bool revealPending: false

    function takeFocusFromPointer() {
        focusFromPointer = true
        forceActiveFocus()
    }

    function reveal() {
        const at = rows.indexOf(selectedId)
        if (at >= 0)
            positionViewAtIndex(at, ListView.Contain)
    }
    // The selected row holds the keyboard within the list (a button of the row that held it
    // before gives it up, so Space is not taken by another row's button).
    function followSelection() {
        currentIndex = rows.indexOf(selectedId)
        if (currentItem)
            currentItem.focus = true
    }
    function step(by) {
        if (count === 0)
            return
        const at = rows.indexOf(selectedId)
        const next = at < 0 ? (by > 0 ? 0 : count - 1) : Math.max(0, Math.min(count - 1, at + by))
        if (next !== at)
            selectRequested(rows.get(next)[idRole])
    }

    model: rows
    // Its rows are the list's items to a screen reader; each use names the list.
    Accessible.role: Accessible.List
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    activeFocusOnTab: true
    // Up and Down are ours: they move the selection, not only the current row.
    keyNavigationEnabled: false
    // The selected row is the current one and is scrolled into view whenever the selection
    // changes, and once more after the next frame: a new row reaches its final height only
    // when its layout is polished.
    onSelectedIdChanged: {
        followSelection()
        reveal()
        revealPending = true
    }
    // Rows that came or went with the selection (a new video, another project's videos).
    // (Qt 6.4's QML tools list Qt.callLater as a property, not a method.)
    onCountChanged: Qt.callLater(followSelection) // qmllint disable type
    Component.onCompleted: followSelection()
    onActiveFocusChanged: {
        if (activeFocus)
            return
        focusFromPointer = false
        if (currentItem)
            currentItem.focus = true
    }
    Keys.onUpPressed: step(-1)
    Keys.onDownPressed: step(1)
    Connections {
        target: list.Window.window
        enabled: list.revealPending
        function onFrameSwapped() {
            list.revealPending = false
            list.reveal()
        }
    }

    ScrollBar.vertical: LibraryScrollBar {
        objectName: list.objectName + "ScrollBar"
        Accessible.name: list.Accessible.name
    }

    // On the list itself, not among the rows that scroll.
    FocusRing {
        parent: list
        anchors.margins: 1
        shown: list.visualFocus
    }
}
