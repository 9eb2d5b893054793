import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// One chat message: the learner's on the right in a filled bubble, the assistant's on
// the left after its avatar. At least 60 points stay free on the other side.
Item {
    id: bubble

    property bool fromUser: false
    property string messageText: ""
    property string timeText: ""
    // The message could not be stored: it is gone once the chat leaves this video.
    property bool notSaved: false
    // A question with no answer after it (the request failed, or the application ended first).
    property bool noAnswer: false
    // The row's place in its list.
    property int rowIndex: -1

    readonly property real maxBubbleWidth: width - 60 - 8 - (fromUser ? 0 : 40)

    implicitHeight: column.implicitHeight

    // Who said it, then what.
    Accessible.role: Accessible.ListItem
    Accessible.name: PanelRules.fill(qsTrId("ai.message_spoken"),
                                     [fromUser ? qsTrId("ai.sender_user") : qsTrId("ai.learning_assistant"), messageText])
    // Read in the order shown.
    Component.onCompleted: RowOrder.rowCreated(ListView.view)
    // Tab reaches the list at its current row; assistive tools may put the keyboard on any row
    // (their focus action), which then becomes the current one.
    activeFocusOnTab: ListView.isCurrentItem
    Accessible.focusable: true
    onActiveFocusChanged: if (activeFocus && ListView.view && rowIndex >= 0) ListView.view.currentIndex = rowIndex

    ColumnLayout {
        id: column
        anchors.left: bubble.fromUser ? undefined : parent.left
        anchors.right: bubble.fromUser ? parent.right : undefined
        spacing: 4

        RowLayout {
            Layout.alignment: bubble.fromUser ? Qt.AlignRight : Qt.AlignLeft
            spacing: 8

            Rectangle {
                visible: !bubble.fromUser
                Layout.alignment: Qt.AlignTop
                implicitWidth: 32
                implicitHeight: 32
                radius: 8
                color: AppPalette.withAlpha(AppPalette.secondary, 0.2)
                SymbolIcon {
                    anchors.centerIn: parent
                    source: "qrc:/icons/brain-head-profile.svg"
                    size: 16
                    color: AppPalette.secondary
                }
            }

            Rectangle {
                objectName: bubble.fromUser ? "userBubble" : "assistantBubble"
                radius: 12
                color: bubble.fromUser ? AppPalette.secondary : AppPalette.surface
                border.width: bubble.fromUser ? 0 : 1
                border.color: AppPalette.withAlpha(AppPalette.gray, 0.2)
                implicitWidth: Math.min(measure.implicitWidth, bubble.maxBubbleWidth - 24) + 24
                implicitHeight: body.implicitHeight + 16

                // The unwrapped width of the text, so short messages get short bubbles.
                Text {
                    id: measure
                    visible: false
                    textFormat: Text.PlainText
                    font: body.font
                    text: bubble.messageText
                }
                SelectableText {
                    id: body
                    objectName: "messageText"
                    x: 12
                    y: 8
                    width: parent.width - 24
                    font.pixelSize: TypeScale.body
                    color: bubble.fromUser ? "white" : AppPalette.textPrimary
                    selectedTextColor: bubble.fromUser ? AppPalette.secondary : AppPalette.textPrimary
                    selectionColor: bubble.fromUser ? "white" : AppPalette.textSelection
                    text: bubble.messageText
                }
            }
        }

        RowLayout {
            Layout.alignment: bubble.fromUser ? Qt.AlignRight : Qt.AlignLeft
            Layout.leftMargin: bubble.fromUser ? 0 : 40
            spacing: 6
            MessageMark {
                objectName: "saveFailedMark"
                visible: bubble.notSaved
                text: qsTrId("ai.message_not_saved")
                markColor: AppPalette.error
            }
            MessageMark {
                objectName: "unansweredMark"
                visible: bubble.noAnswer
                text: qsTrId("ai.message_unanswered")
                markColor: AppPalette.orange
            }
            Label {
                text: bubble.timeText
                font: LibraryLayout.caption2Font
                color: AppPalette.textSecondary
            }
        }
    }
}
