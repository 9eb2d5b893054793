import QtQuick
import QtQuick.Controls
import Kelvarion

// A round 24 x 24 icon button: a faint primary fill and outline while pressed.
AbstractButton {
    id: control
    // A press of assistive tools is a click.
    Accessible.onPressAction: ButtonActions.click(control)
    // Focus by Tab only: a click leaves the keyboard where it was, so Space still plays.
    focusPolicy: Qt.TabFocus
    property url symbol: ""
    property real symbolSize: 14
    property string toolTipText: ""

    implicitWidth: 24
    implicitHeight: 24
    hoverEnabled: true

    contentItem: SymbolIcon {
        source: control.symbol
        size: control.symbolSize
        color: AppPalette.primary
    }
    background: Rectangle {
        radius: width / 2
        color: control.pressed ? AppPalette.withAlpha(AppPalette.primary, 0.1) : "transparent"
        border.width: 1
        border.color: control.pressed ? AppPalette.primary : "transparent"
    }

    // A screen reader names it by its tooltip's words: it shows only a symbol.
    Accessible.name: text !== "" ? text : toolTipText

    ToolTip.visible: hovered && toolTipText !== ""
    ToolTip.delay: 600
    ToolTip.text: toolTipText

    FocusRing {
        shown: control.visualFocus
        radius: height / 2
    }
}
