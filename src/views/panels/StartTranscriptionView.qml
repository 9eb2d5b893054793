import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// Offers to transcribe the shown video.
Item {
    id: start
    objectName: "startTranscriptionView"

    property string videoTitle: ""
    // Why the last run failed (a missing recognizer or model, an unreadable file); empty when none.
    property string failure: ""
    signal startRequested()

    // Scrolls when a long title or a failure makes the screen taller than the pane.
    Flickable {
        id: flick
        objectName: "startScroll"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: Math.max(height, content.implicitHeight + content.anchors.topMargin + content.anchors.bottomMargin)
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AsNeeded
            Accessible.name: qsTrId("transcript.start_title")
        }

        ColumnLayout {
            id: content
            width: flick.width - anchors.leftMargin - anchors.rightMargin
            height: flick.contentHeight - anchors.topMargin - anchors.bottomMargin
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.leftMargin: 40
            anchors.rightMargin: 40
            // Less than the usual 40 above and below: the pane under the player is often short.
            anchors.topMargin: 16
            anchors.bottomMargin: 16
            spacing: 20

            Item { Layout.fillHeight: true }
            SymbolIcon {
                Layout.alignment: Qt.AlignHCenter
                source: "qrc:/icons/waveform-and-mic.svg"
                size: 48
                color: AppPalette.primary
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                spacing: 12
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTrId("transcript.start_title")
                    // The button below says the same.
                    Accessible.ignored: true
                    font: LibraryLayout.title2Font
                    color: AppPalette.textPrimary
                }
                Label {
                    objectName: "startDescription"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    text: PanelRules.fill(qsTrId("transcript.start_description"), [start.videoTitle])
                    font: LibraryLayout.subheadlineFont
                    color: AppPalette.textSecondary
                }
            }
            Label {
                objectName: "startFailure"
                Layout.fillWidth: true
                visible: start.failure !== ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                text: start.failure
                font: LibraryLayout.captionFont
                color: AppPalette.error
                Announcement { anchors.fill: parent; text: parent.text }
            }
            PlainButton {
                id: startButton
                objectName: "startButton"
                text: qsTrId("transcript.start_button")
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: Math.max(140, startLabel.implicitWidth + 32)
                implicitHeight: Math.max(44, startLabel.implicitHeight + 16)
                background: Rectangle {
                    radius: 8
                    color: AppPalette.primary
                }
                contentItem: Item {
                    Row {
                        id: startLabel
                        anchors.centerIn: parent
                        spacing: 8
                        SymbolIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            source: "qrc:/icons/mic-fill.svg"
                            size: 16
                            color: "white"
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: startButton.text
                            // The button's name: not read twice.
                            Accessible.ignored: true
                            font.pixelSize: TypeScale.large
                            font.weight: Font.Medium
                            color: "white"
                        }
                    }
                }
                onClicked: start.startRequested()
            }
            Item { Layout.fillHeight: true }
        }
        }
    }
