import QtQuick
import QtQuick.Controls
import Kelvarion

// Cancel buttons and the library's import button: a thin outline on a clear capsule.
Button {
    id: control
    // A press of assistive tools is a click.
    Accessible.onPressAction: ButtonActions.click(control)
    // Focus by Tab only: a click leaves the keyboard where it was, so Space still plays.
    focusPolicy: Qt.TabFocus
    property url symbol: ""

    leftPadding: LibraryLayout.secondaryHorizontalInset
    rightPadding: LibraryLayout.secondaryHorizontalInset
    topPadding: LibraryLayout.secondaryVerticalInset
    bottomPadding: LibraryLayout.secondaryVerticalInset
    font: LibraryLayout.buttonFont
    opacity: enabled ? 1 : 0.5

    contentItem: Row {
        spacing: 4
        SymbolIcon {
            visible: control.symbol != ""
            anchors.verticalCenter: parent.verticalCenter
            source: control.symbol
            size: control.font.pixelSize
            color: AppPalette.textPrimary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: AppPalette.textPrimary
        }
    }
    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: control.down ? AppPalette.withAlpha(AppPalette.primary, 0.1) : "transparent"
        }
        Rectangle {
            anchors.fill: parent
            radius: LibraryLayout.secondaryCornerRadius
            color: "transparent"
            border.width: 1
            border.color: control.down ? AppPalette.primary : AppPalette.border
        }
    }

    FocusRing {
        shown: control.visualFocus
        radius: height / 2
    }
}
