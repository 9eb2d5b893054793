pragma Singleton
import QtQuick

// Every colour the views use, by name. The twelve named colours of the library and
// study views come first; the rest are the window chrome's own. None follows the
// system's light or dark appearance.
QtObject {
    readonly property color primary: "#007AFF"
    readonly property color secondary: "#8B5CF6"
    readonly property color success: "#10B981"
    readonly property color textPrimary: "#1F2937"
    readonly property color textSecondary: "#6B7280"
    readonly property color textTertiary: "#9CA3AF"
    readonly property color background: "#F7F9FC"
    readonly property color surface: "#FFFFFF"
    readonly property color border: "#E5E7EB"
    readonly property color error: "#FF3B30"
    readonly property color primaryTint: Qt.rgba(primary.r, primary.g, primary.b, 0.1)
    readonly property color accent: primary

    // Window chrome.
    readonly property color toolbarBackground: "#FBFBFC"
    readonly property color divider: border
    readonly property color dividerActive: "#CBD5E1"
    readonly property color toggleOnBackground: "#F3F4F6"
    readonly property color systemGray: "#8E8E93"
    // The platform's semantic colours as the player and the style editor use them.
    readonly property color controlBackground: "#FFFFFF"
    readonly property color labelPrimary: "#1F2937"
    readonly property color labelSecondary: "#8E8E93"
    readonly property color stage: "#000000"
    // The squares behind a translucent colour swatch.
    readonly property color checker: "#D1D5DB"

    // The platform's named colours, where a view asks for one by name.
    readonly property color blue: "#007AFF"
    readonly property color red: "#FF3B30"
    readonly property color orange: "#FF9500"
    readonly property color green: "#34C759"
    readonly property color yellow: "#FFCC00"
    readonly property color gray: systemGray
    readonly property color white: "#FFFFFF"
    readonly property color black: "#000000"
    // Yellow text: plain yellow does not read on a light background.
    readonly property color yellowText: "#D4A800"
    // Selected text, and the dimming behind a modal sheet or an alert.
    readonly property color textSelection: Qt.rgba(0, 0.48, 1, 0.25)
    readonly property color sheetScrim: Qt.rgba(0.07, 0.09, 0.15, 0.35)
    readonly property color alertScrim: Qt.rgba(0.07, 0.09, 0.15, 0.25)

    function withAlpha(base, alpha) {
        return Qt.rgba(base.r, base.g, base.b, alpha)
    }
}
