import QtQuick
import QtQuick.Controls

// A button that shrinks to 85 % while pressed, easing out over 0.1 s.
AbstractButton {
    padding: 0
    background: null
    scale: pressed ? 0.85 : 1.0
    Behavior on scale {
        NumberAnimation { duration: 100; easing.type: Easing.OutQuad }
    }
}
