import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// The toolbar's labelled action button: symbol and text, grey fill that darkens while pressed.
Button {
    id: control
    // A press of assistive tools is a click.
    Accessible.onPressAction: ButtonActions.click(control)
    // Focus by Tab only: a click leaves the keyboard where it was, so Space still plays.
    focusPolicy: Qt.TabFocus
    property string toolTipText

    leftPadding: 12
    rightPadding: 12
    topPadding: 6
    bottomPadding: 6
    hoverEnabled: true
    icon.width: 14
    icon.height: 14
    icon.color: AppPalette.textPrimary

    Accessible.description: toolTipText

    ToolTip.visible: hovered && toolTipText.length > 0
    ToolTip.delay: 600
    ToolTip.text: toolTipText

    contentItem: RowLayout {
        spacing: 4
        Image {
            Layout.alignment: Qt.AlignVCenter
            source: control.icon.source
            sourceSize.width: control.icon.width
            sourceSize.height: control.icon.height
            visible: String(source).length > 0
        }
        Label {
            Layout.alignment: Qt.AlignVCenter
            text: control.text
            // The button's name: not read twice.
            Accessible.ignored: true
            font: control.font
            color: AppPalette.textPrimary
        }
    }

    background: Rectangle {
        radius: 6
        color: AppPalette.withAlpha(AppPalette.systemGray, control.down ? 0.25 : 0.12)
        border.width: 1
        border.color: control.down ? AppPalette.withAlpha(AppPalette.systemGray, 0.35) : "transparent"
    }

    FocusRing { shown: control.visualFocus }
}
