import QtQuick
import Kelvarion

// A pane whose view is still to come: only its muted title.
Rectangle {
    property alias title: heading.text

    color: "#F9FAFB"

    ColumnTitle {
        id: heading
        width: parent.width
        muted: true
    }
}
