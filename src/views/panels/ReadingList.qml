import QtQuick
import Kelvarion

// A list to read through, row by row (a transcript, a chat). Tab reaches its current row (each
// row is a Tab stop while it is the current one: `activeFocusOnTab: ListView.isCurrentItem`),
// after anything the list's header holds; Up and Down move from row to row and bring the row
// into view; the row holding the keyboard is what a screen reader reads. Tab coming in to a row
// scrolled out of view starts at the first row in view instead.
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
        if (activeFocus && currentItem && !shows(currentItem)) {
            const top = firstShownIndex()
            if (top >= 0)
                currentIndex = top
        }
    }

    FocusRing {
        parent: list.currentItem
        shown: list.visualFocus
    }
}
