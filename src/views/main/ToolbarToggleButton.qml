import QtQuick
import QtQuick.Controls
import Kelvarion

// A 28 x 28 toolbar toggle, tinted with the accent colour exactly while isOn.
// Pressing does not change its look.
Button {
    id: control
    // A press or toggle of assistive tools is a click.
    Accessible.onPressAction: ButtonActions.click(control)
    Accessible.onToggleAction: ButtonActions.click(control)
    // Focus by Tab only: a click leaves the keyboard where it was, so Space still plays.
    focusPolicy: Qt.TabFocus
    property bool isOn: false
    property string toolTipText

    implicitWidth: 28
    implicitHeight: 28
    padding: 0
    hoverEnabled: true
    display: AbstractButton.IconOnly
    font.pixelSize: TypeScale.body
    font.weight: Font.Medium
    icon.width: 16
    icon.height: 16
    icon.color: isOn ? AppPalette.textPrimary : AppPalette.textSecondary
    palette.buttonText: icon.color

    // A screen reader hears a toggle named by its tooltip's words, and whether it is on (Qt's
    // controls report their own checkable and checked state, not the attached one). A click
    // turns `checked` over before the handler turns isOn over too, so the binding holds.
    Accessible.name: toolTipText
    checkable: true
    checked: isOn

    ToolTip.visible: hovered && toolTipText.length > 0
    ToolTip.delay: 600
    ToolTip.text: toolTipText

    background: Rectangle {
        radius: 6
        color: control.isOn ? AppPalette.withAlpha(AppPalette.primary, 0.15) : "transparent"
        border.width: 1
        border.color: AppPalette.withAlpha(control.isOn ? AppPalette.primary : AppPalette.systemGray, 0.3)
    }

    FocusRing { shown: control.visualFocus }
}
