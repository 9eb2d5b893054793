import QtQuick
import QtQuick.Controls.impl

// One of the application's SVG symbols, drawn in a single colour at a font-like size.
IconImage {
    property real size: 14
    sourceSize.width: size
    sourceSize.height: size
    width: size
    height: size
    fillMode: Image.PreserveAspectFit
}
