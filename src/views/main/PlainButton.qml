import QtQuick
import QtQuick.Controls
import Kelvarion

// A light button: its content alone, shrinking to 90 % and fading to 70 % while pressed.
// Give it a symbol, or a contentItem of its own.
AbstractButton {
    id: control
    // A press of assistive tools is a click.
    Accessible.onPressAction: ButtonActions.click(control)
    // Focus by Tab only: a click leaves the keyboard where it was, so Space still plays.
    focusPolicy: Qt.TabFocus
    property url symbol: ""
    property color symbolColor: AppPalette.textPrimary
    property real symbolSize: 14
    property string toolTipText: ""

    hoverEnabled: true
    padding: 0
    scale: pressed ? 0.9 : 1
    opacity: pressed ? 0.7 : 1

    contentItem: SymbolIcon {
        source: control.symbol
        size: control.symbolSize
        color: control.symbolColor
    }

    // A screen reader names it by its words, or by its tooltip's when it shows only a symbol.
    Accessible.name: text !== "" ? text : toolTipText
    Accessible.description: text !== "" ? toolTipText : ""

    ToolTip.visible: hovered && toolTipText !== ""
    ToolTip.delay: 600
    ToolTip.text: toolTipText

    FocusRing { shown: control.visualFocus }
}
