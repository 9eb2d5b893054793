import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// Said while no usable API key is set: the AI is not connected, what it would do, and a
// button that opens the settings window. The summary and assistant panels fill in texts.
Rectangle {
    id: screen

    property string statusTitle: ""
    property string statusLine: ""
    property string valueText: ""
    // [{ icon, title, description }] in order.
    property var features: []
    property string buttonText: ""
    property string footnote: ""
    signal enableClicked()

    readonly property color warning: AppPalette.yellow

    implicitHeight: column.implicitHeight + 48

    ColumnLayout {
        id: column
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width - 40
        anchors.topMargin: 24
        anchors.bottomMargin: 24
        spacing: 24

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.fillHeight: false
            spacing: 12
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 64
                implicitHeight: 64
                radius: 32
                color: AppPalette.withAlpha(screen.warning, 0.2)
                SymbolIcon {
                    anchors.centerIn: parent
                    source: "qrc:/icons/exclamationmark-triangle-fill.svg"
                    size: 28
                    color: screen.warning
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: false
                spacing: 4
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: screen.statusTitle
                    font: LibraryLayout.headlineFont
                    color: AppPalette.yellowText
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: screen.statusLine
                    font: LibraryLayout.subheadlineFont
                    color: AppPalette.textSecondary
                }
            }
        }

        // A plain column: wrapped texts get their height from the final width.
        Column {
            Layout.fillWidth: true
            spacing: 16
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: screen.valueText
                font.pixelSize: TypeScale.title2
                font.weight: Font.Bold
                color: AppPalette.textPrimary
            }
            Column {
                objectName: "featureList"
                width: parent.width
                spacing: 12
                Repeater {
                    model: screen.features
                    delegate: OnboardingFeatureRow {
                        required property var modelData
                        width: parent.width
                        icon: modelData.icon
                        title: modelData.title
                        description: modelData.description
                    }
                }
            }
        }

        Item { Layout.fillHeight: true }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: false
            spacing: 12
            PlainButton {
                id: enableButton
                objectName: "enableButton"
                text: screen.buttonText
                Layout.fillWidth: true
                topPadding: 12
                bottomPadding: 12
                background: Rectangle {
                    radius: 8
                    color: AppPalette.secondary
                }
                contentItem: Item {
                    implicitHeight: enableLabel.implicitHeight
                    Row {
                        id: enableLabel
                        anchors.centerIn: parent
                        spacing: 8
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            source: "qrc:/icons/gearshape-fill.svg"
                            size: 16
                            color: "white"
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: enableButton.text
                            // The button's name: not read twice.
                            Accessible.ignored: true
                            font.pixelSize: TypeScale.large
                            font.weight: Font.DemiBold
                            color: "white"
                        }
                    }
                }
                onClicked: screen.enableClicked()
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: screen.footnote
                font: LibraryLayout.captionFont
                color: AppPalette.textSecondary
            }
        }
    }
}
