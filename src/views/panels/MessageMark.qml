import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// A small warning under a chat message: a symbol and a word in one colour.
RowLayout {
    id: mark
    property string text: ""
    property color markColor: AppPalette.error
    spacing: 3
    SymbolIcon {
        source: "qrc:/icons/exclamationmark-circle-fill.svg"
        size: 10
        color: mark.markColor
    }
    Label {
        objectName: "markText"
        text: mark.text
        font: LibraryLayout.caption2Font
        color: mark.markColor
    }
}
