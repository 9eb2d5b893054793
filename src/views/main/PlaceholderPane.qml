import QtQuick
import QtQuick.Controls
import Kelvarion

// The place of a panel that another part of the window fills: only its muted title.
Rectangle {
    property alias title: heading.text

    color: AppPalette.surface

    Label {
        id: heading
        x: 16
        y: 12
        width: parent.width - 32
        elide: Text.ElideRight
        font: LibraryLayout.headlineFont
        color: AppPalette.textTertiary
    }
}
