import QtQuick
import Kelvarion

// An indeterminate progress ring in one colour.
Item {
    id: spinner
    property color color: AppPalette.primary
    property bool running: visible

    implicitWidth: 24
    implicitHeight: 24

    Canvas {
        id: ring
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const r = Math.min(width, height) / 2 - 2
            ctx.lineWidth = Math.max(2, r / 4)
            ctx.lineCap = "round"
            ctx.strokeStyle = Qt.rgba(spinner.color.r, spinner.color.g, spinner.color.b, 0.2)
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI)
            ctx.stroke()
            ctx.strokeStyle = spinner.color
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, Math.PI * 0.6)
            ctx.stroke()
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.running
        }
    }
    onColorChanged: ring.requestPaint()
    // A canvas that was hidden when first laid out has never painted.
    onVisibleChanged: if (visible) ring.requestPaint()
    onWidthChanged: ring.requestPaint()
}
