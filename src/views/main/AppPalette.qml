pragma Singleton
import QtQuick

// The application's shared colours.
QtObject {
    readonly property color textPrimary: "#1F2937"
    readonly property color textSecondary: "#6B7280"
    readonly property color primary: "#007AFF"

    function withAlpha(base, alpha) {
        return Qt.rgba(base.r, base.g, base.b, alpha)
    }
}
