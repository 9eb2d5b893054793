import QtQuick
import Kelvarion

// Outside text the user can select and copy; always plain, never markup.
TextEdit {
    readOnly: true
    selectByMouse: true
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    font.pixelSize: 14
    color: AppPalette.textPrimary
    selectionColor: Qt.rgba(0, 0.48, 1, 0.25)
    selectedTextColor: AppPalette.textPrimary
}
