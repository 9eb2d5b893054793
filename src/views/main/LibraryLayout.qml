pragma Singleton
import QtQuick
import Kelvarion

// Sizes and fonts of the library views and their button styles.
QtObject {
    readonly property int horizontalInset: 16
    readonly property int verticalInset: 8
    readonly property int smallSpacing: 4
    readonly property int playIconSize: 24
    readonly property int rowCornerRadius: 8
    readonly property int secondaryCornerRadius: 12
    readonly property int progressCornerRadius: 2
    readonly property int progressHeight: 4
    readonly property int badgeHorizontalInset: 6
    readonly property int badgeVerticalInset: 2
    readonly property int primaryHorizontalInset: 24
    readonly property int primaryVerticalInset: 8
    readonly property int secondaryHorizontalInset: 10
    readonly property int secondaryVerticalInset: 4

    readonly property font titleFont: Qt.font({ pixelSize: TypeScale.body, weight: Font.Medium })
    readonly property font captionFont: Qt.font({ pixelSize: TypeScale.caption })
    readonly property font smallFont: Qt.font({ pixelSize: TypeScale.small })
    readonly property font buttonFont: Qt.font({ pixelSize: TypeScale.caption })
    // The platform's text styles as these views use them.
    readonly property font headlineFont: Qt.font({ pixelSize: TypeScale.headline, weight: Font.DemiBold })
    readonly property font title2Font: Qt.font({ pixelSize: TypeScale.title2, weight: Font.DemiBold })
    readonly property font subheadlineFont: Qt.font({ pixelSize: TypeScale.subheadline, weight: Font.Medium })
    readonly property font bodyFont: Qt.font({ pixelSize: TypeScale.body })
    readonly property font caption2Font: Qt.font({ pixelSize: TypeScale.caption2 })
}
