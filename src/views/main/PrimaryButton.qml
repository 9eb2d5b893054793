import QtQuick
import QtQuick.Controls
import Kelvarion

// The confirming button of a dialog: a filled capsule in the primary colour, white text.
Button {
    id: control
    // A press of assistive tools is a click.
    Accessible.onPressAction: ButtonActions.click(control)
    // Focus by Tab only: a click leaves the keyboard where it was, so Space still plays.
    focusPolicy: Qt.TabFocus
    leftPadding: LibraryLayout.primaryHorizontalInset
    rightPadding: LibraryLayout.primaryHorizontalInset
    topPadding: LibraryLayout.primaryVerticalInset
    bottomPadding: LibraryLayout.primaryVerticalInset
    font.pixelSize: TypeScale.subheadline
    scale: down ? 0.98 : 1
    opacity: enabled ? 1 : 0.5

    contentItem: Text {
        text: control.text
        font: control.font
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: height / 2
        color: control.down ? AppPalette.withAlpha(AppPalette.primary, 0.8) : AppPalette.primary
    }

    FocusRing {
        shown: control.visualFocus
        radius: height / 2
    }
}
