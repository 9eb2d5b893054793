import QtQuick
import QtQuick.Controls
import Kelvarion

// A label over a one-line text field that fills the width.
Column {
    id: block
    property alias label: caption.text
    property alias placeholderText: field.placeholderText
    property alias text: field.text
    property alias field: field
    signal textEdited(string text)

    spacing: 8

    Label {
        id: caption
        font: LibraryLayout.subheadlineFont
        color: AppPalette.textPrimary
    }
    TextField {
        id: field
        width: block.width
        Accessible.name: caption.text
        font.pixelSize: TypeScale.body
        color: AppPalette.textPrimary
        placeholderTextColor: AppPalette.textTertiary
        onTextEdited: block.textEdited(text)
    }
}
