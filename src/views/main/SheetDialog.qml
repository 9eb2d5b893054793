import QtQuick
import QtQuick.Controls
import Kelvarion

// A modal sheet over a dimmed window: white card, bold title, generous padding.
Dialog {
    id: sheet

    modal: true
    anchors.centerIn: Overlay.overlay
    padding: 20
    topPadding: 8

    header: Label {
        text: sheet.title
        visible: text.length > 0
        leftPadding: 20
        rightPadding: 20
        topPadding: 18
        font.pixelSize: TypeScale.large
        font.weight: Font.DemiBold
        color: AppPalette.textPrimary
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: 10
        color: AppPalette.surface
        border.width: 1
        border.color: AppPalette.border
    }

    Overlay.modal: Rectangle {
        color: AppPalette.sheetScrim
    }
}
