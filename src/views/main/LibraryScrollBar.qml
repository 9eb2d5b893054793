import QtQuick
import QtQuick.Controls

// A library list's scroll bar: in view whenever the list is longer than its column, not
// only while it moves, so a long list looks scrollable before it is touched.
ScrollBar {
    policy: size < 1.0 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
}
