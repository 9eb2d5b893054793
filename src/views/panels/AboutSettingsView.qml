import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// The about page: icon, name and version, what the application does, licence.
ColumnLayout {
    id: page
    objectName: "aboutSettingsView"

    readonly property var info: PanelRules.applicationInfo()
    Accessible.role: Accessible.Pane
    Accessible.name: qsTrId("settings.about")

    // Tight enough that the page, its last line too, is seen whole in the sheet of a 1296 x 810
    // window, in both languages.
    spacing: 18

    Label {
        text: qsTrId("about.title")
        // The page's name: not read twice.
        Accessible.ignored: true
        font.pixelSize: TypeScale.title2
        font.weight: Font.Bold
        color: AppPalette.textPrimary
    }

    RowLayout {
        spacing: 16
        Item {
            implicitWidth: 64
            implicitHeight: 64
            Image {
                id: appIcon
                objectName: "appIcon"
                anchors.fill: parent
                source: "qrc:/icons/kelvarion.svg"
                sourceSize.width: 128
                sourceSize.height: 128
                visible: status === Image.Ready
            }
            // Drawn in place of an icon that cannot be loaded.
            Rectangle {
                anchors.fill: parent
                visible: appIcon.status !== Image.Ready
                radius: 12
                color: AppPalette.withAlpha(AppPalette.primary, 0.2)
                SymbolIcon {
                    anchors.centerIn: parent
                    source: "qrc:/icons/video-fill.svg"
                    size: 32
                    color: AppPalette.primary
                }
            }
        }
        ColumnLayout {
            spacing: 4
            Label {
                objectName: "appName"
                text: page.info.name
                font.pixelSize: TypeScale.title3
                font.weight: Font.DemiBold
                color: AppPalette.textPrimary
            }
            Label {
                objectName: "appVersion"
                text: PanelRules.fill(qsTrId("about.version"), [page.info.version, page.info.build])
                font: LibraryLayout.subheadlineFont
                color: AppPalette.textSecondary
            }
        }
    }

    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppPalette.border }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 12
        Label {
            text: qsTrId("about.about_app")
            font: LibraryLayout.headlineFont
            color: AppPalette.textPrimary
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: PanelRules.fill(qsTrId("about.app_description"), [page.info.name])
            font: LibraryLayout.bodyFont
            color: AppPalette.textSecondary
        }
    }

    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppPalette.border }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 12
        Label {
            text: qsTrId("about.main_features")
            font: LibraryLayout.headlineFont
            color: AppPalette.textPrimary
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: [
                    { icon: "waveform", key: QT_TRID_NOOP("about.feature_audio_extraction"), descKey: QT_TRID_NOOP("about.feature_audio_extraction_desc") },
                    { icon: "text-bubble", key: QT_TRID_NOOP("about.feature_smart_transcription"), descKey: QT_TRID_NOOP("about.feature_smart_transcription_desc") },
                    { icon: "doc-text", key: QT_TRID_NOOP("about.feature_content_summary"), descKey: QT_TRID_NOOP("about.feature_content_summary_desc") },
                    { icon: "square-and-arrow-down", key: QT_TRID_NOOP("about.feature_export"), descKey: QT_TRID_NOOP("about.feature_export_desc") }
                ]
                delegate: AboutFeatureRow {
                    required property var modelData
                    Layout.fillWidth: true
                    icon: "qrc:/icons/" + modelData.icon + ".svg"
                    title: qsTrId(modelData.key)
                    description: qsTrId(modelData.descKey)
                }
            }
        }
    }

    Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppPalette.border }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 12
        Label {
            text: qsTrId("about.license")
            font: LibraryLayout.headlineFont
            color: AppPalette.textPrimary
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: qsTrId("about.license_description")
            font: LibraryLayout.bodyFont
            color: AppPalette.textSecondary
        }
    }

    Item { Layout.fillHeight: true }

    Label {
        objectName: "aboutFooter"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: qsTrId("about.copyright")
        font: LibraryLayout.captionFont
        color: AppPalette.textTertiary
    }
}
