import QtQuick
import QtQuick.Controls
import Kelvarion

// The small tinted "copy all" capsule of the transcript and summary panels.
PlainButton {
    id: button
    property string title: ""

    background: Rectangle {
        radius: 4
        color: AppPalette.withAlpha(AppPalette.primary, 0.1)
    }
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4
    contentItem: Row {
        spacing: 4
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/icons/doc-on-doc.svg"
            size: 12
            color: AppPalette.primary
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: button.title
            // Part of the button's name: not read twice.
            Accessible.ignored: true
            font: LibraryLayout.captionFont
            color: AppPalette.primary
        }
    }
}
