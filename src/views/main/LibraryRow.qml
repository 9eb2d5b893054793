import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// One entry of a library list: a title with a detail line under it, tinted with an accent
// bar while selected. Titles come from the user's library, so they are shown as plain text.
ItemDelegate {
    id: row

    property string title
    property string detail
    property bool selected: false

    width: ListView.view ? ListView.view.width : implicitWidth
    leftPadding: 16
    rightPadding: 12
    topPadding: 8
    bottomPadding: 8
    hoverEnabled: true

    background: Rectangle {
        color: row.selected ? AppPalette.withAlpha(AppPalette.primary, 0.12)
                            : row.hovered ? AppPalette.withAlpha(AppPalette.textPrimary, 0.05) : "transparent"
        Rectangle {
            width: 3
            height: parent.height
            color: AppPalette.primary
            visible: row.selected
        }
    }

    contentItem: ColumnLayout {
        spacing: 2
        Label {
            Layout.fillWidth: true
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 14
            font.weight: Font.Medium
            color: AppPalette.textPrimary
        }
        Label {
            Layout.fillWidth: true
            text: row.detail
            elide: Text.ElideRight
            font.pixelSize: 12
            color: AppPalette.textSecondary
        }
    }
}
