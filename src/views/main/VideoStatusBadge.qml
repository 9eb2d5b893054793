import QtQuick
import QtQuick.Controls
import Kelvarion

// The transcription status as a small capsule; its texts are fixed, the same in every
// interface language.
Rectangle {
    id: badge
    objectName: "statusBadge"
    property string status: ""
    readonly property int group: VideoRowRules.statusGroup(status)
    readonly property color statusColor: group === VideoRowRules.Running ? AppPalette.primary
                                       : group === VideoRowRules.Finished ? AppPalette.success
                                       : group === VideoRowRules.Failed ? AppPalette.error
                                       : AppPalette.textTertiary
    readonly property alias text: label.text

    implicitWidth: label.implicitWidth + 2 * LibraryLayout.badgeHorizontalInset
    implicitHeight: label.implicitHeight + 2 * LibraryLayout.badgeVerticalInset
    radius: height / 2
    color: AppPalette.withAlpha(statusColor, 0.1)

    Label {
        id: label
        // The row's description says it: not read twice.
        Accessible.ignored: true
        anchors.centerIn: parent
        text: VideoRowRules.statusText(badge.status)
        font: LibraryLayout.smallFont
        color: badge.statusColor
    }
}
