pragma Singleton
import QtQuick

// Pixel sizes of the views' text: the platform's text styles as this application sizes
// them, and the two plain sizes the views use outside those styles.
QtObject {
    readonly property int caption2: 11
    readonly property int caption: 12
    readonly property int subheadline: 13
    readonly property int body: 14
    readonly property int callout: 15
    readonly property int headline: 15
    readonly property int title3: 18
    readonly property int title2: 20

    // Badges and percentages under a row.
    readonly property int small: 10
    // Emphasised labels: the title over the video, section titles, the large buttons.
    readonly property int large: 16
}
