import QtQuick
import Kelvarion

// Outside text the user can select and copy; always plain, never markup.
TextEdit {
    // A bare TextEdit is not shown to screen readers at all.
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.readOnly: true
    Accessible.selectableText: true
    readOnly: true
    selectByMouse: true
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    font.pixelSize: TypeScale.body
    color: AppPalette.textPrimary
    selectionColor: AppPalette.textSelection
    selectedTextColor: AppPalette.textPrimary
}
