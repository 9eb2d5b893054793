import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// The title line with the status badge, and the duration under it.
ColumnLayout {
    id: info
    property string title: ""
    property string durationText: ""
    property string status: ""

    spacing: LibraryLayout.smallSpacing

    RowLayout {
        Layout.fillWidth: true
        Label {
            objectName: "videoTitle"
            // The row's name: not read twice.
            Accessible.ignored: true
            Layout.fillWidth: true
            text: info.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: LibraryLayout.titleFont
            color: AppPalette.textPrimary
        }
        VideoStatusBadge {
            status: info.status
        }
    }
    Label {
        objectName: "videoDuration"
        // The row's description says it: not read twice.
        Accessible.ignored: true
        text: info.durationText
        font: LibraryLayout.captionFont
        color: AppPalette.textSecondary
    }
}
