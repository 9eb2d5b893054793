import QtQuick
import Kelvarion

// A list to read through, row by row (a transcript, a chat). Tab reaches its current row (each
// row is a Tab stop while it is the current one: `activeFocusOnTab: ListView.isCurrentItem`),
// after anything the list's header holds; Up and Down move from row to row and bring the row
// into view; the row holding the keyboard is what a screen reader reads. Tab coming in to a row
// scrolled out of view starts at the first row in view instead. Every row also takes the keyboard
// through its focus action (`Accessible.focusable`), and then becomes the current one.
ListView {
    id: list

    // Where the keyboard is, while Tab or the arrows put it on a row.
    readonly property bool visualFocus: currentItem !== null && currentItem.activeFocus

    // The row at the top of the view, or -1 while no row shows (the list is empty).
    function firstShownIndex() {
        for (let y = contentY; y < contentY + height; y += 4) {
            const at = indexAt(width / 2, y)
            if (at >= 0)
                return at
        }
        return -1
    }
    function shows(row) {
        return row.y + row.height > contentY && row.y < contentY + height
    }

    Accessible.role: Accessible.List
    keyNavigationEnabled: true
    // The current row holds the keyboard within the list, so the keyboard follows Up and Down.
    onCurrentItemChanged: if (currentItem) currentItem.focus = true
    onActiveFocusChanged: {
        // Only when Tab put the keyboard on the current row: a row that took it itself (a screen
        // reader's focus action) keeps it and becomes the current one.
        if (activeFocus && currentItem && currentItem.activeFocus && !shows(currentItem)) {
            const top = firstShownIndex()
            if (top >= 0)
                currentIndex = top
        }
    }

    // A model reset leaves the list with a current index but no current row (Qt 6.4), and Tab then
    // passes the list by: the row in view at the top becomes the current one again.
    onCountChanged: Qt.callLater(keepCurrentRow) // qmllint disable type
    function keepCurrentRow() {
        if (count === 0 || currentItem !== null)
            return
        const top = firstShownIndex()
        currentIndex = -1
        currentIndex = top >= 0 ? top : 0
    }

    FocusRing {
        parent: list.currentItem
        shown: list.visualFocus
    }
}
