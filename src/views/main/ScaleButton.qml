import QtQuick
import QtQuick.Controls
import Kelvarion

// A button that shrinks to 85 % while pressed, easing out over 0.1 s.
AbstractButton {
    id: control
    // A press of assistive tools is a click.
    Accessible.onPressAction: ButtonActions.click(control)
    // Focus by Tab only: a click leaves the keyboard where it was, so Space still plays.
    focusPolicy: Qt.TabFocus
    padding: 0
    background: null
    scale: pressed ? 0.85 : 1.0
    Behavior on scale {
        NumberAnimation { duration: 100; easing.type: Easing.OutQuad }
    }

    FocusRing { shown: control.visualFocus }
}
