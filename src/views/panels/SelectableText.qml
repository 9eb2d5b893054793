import QtQuick
import Kelvarion

// Outside text the user can select and copy; always plain, never markup.
TextEdit {
    readOnly: true
    selectByMouse: true
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    font.pixelSize: TypeScale.body
    color: AppPalette.textPrimary
    selectionColor: AppPalette.textSelection
    selectedTextColor: AppPalette.textPrimary
}
