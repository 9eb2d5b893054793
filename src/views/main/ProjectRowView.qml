import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvarion

// One project: the selection marker, the folder icon, the name and (when there is one)
// the description. A click selects; the context menu renames or deletes.
Item {
    id: row

    property string rowProjectId: ""
    property string projectName: ""
    property string projectDescription: ""
    property bool isSelected: false
    signal selected()
    signal renameRequested()
    signal deleteRequested()
    // Made at the first right-click: a menu for every row a list shows would cost more than
    // the rest of the row.
    property Menu contextMenu: null

    implicitHeight: content.implicitHeight + 16

    Accessible.role: Accessible.ListItem
    Accessible.name: projectName
    Accessible.description: projectDescription
    Accessible.selectable: true
    Accessible.selected: isSelected
    // Switch access and voice control select it as a click does.
    Accessible.onPressAction: row.selected()
    // Read in the order shown.
    Component.onCompleted: RowOrder.rowCreated(ListView.view)

    Rectangle {
        id: backdrop
        anchors.fill: parent
        radius: 8
        color: row.isSelected ? AppPalette.primaryTint : AppPalette.background
        Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    }
    Rectangle {
        objectName: "selectionMarker"
        width: 3
        height: parent.height
        color: AppPalette.accent
        opacity: row.isSelected ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    }

    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 3 + 12
        anchors.rightMargin: 12
        spacing: 12

        Rectangle {
            width: 32
            height: 32
            radius: 6
            color: AppPalette.withAlpha(AppPalette.primary, 0.1)
            SymbolIcon {
                anchors.centerIn: parent
                source: "qrc:/icons/folder.svg"
                size: 14
                color: AppPalette.primary
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "projectName"
                // The row's name and description: not read twice.
                Accessible.ignored: true
                Layout.fillWidth: true
                text: row.projectName
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: TypeScale.body
                font.weight: Font.Medium
                color: row.isSelected ? AppPalette.primary : AppPalette.textPrimary
            }
            Label {
                objectName: "projectDescription"
                Accessible.ignored: true
                Layout.fillWidth: true
                visible: row.projectDescription.length > 0
                text: row.projectDescription
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: TypeScale.caption
                color: AppPalette.textSecondary
            }
        }
    }

    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: row.selected()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        // At the pointer; the menu's own popup() would read the system cursor instead.
        onTapped: eventPoint => row.openContextMenu(eventPoint.position.x, eventPoint.position.y)
    }

    function openContextMenu(x: real, y: real) {
        if (!contextMenu)
            contextMenu = menuComponent.createObject(row) as Menu
        contextMenu.popup(x, y)
    }

    Component {
        id: menuComponent
        Menu {
            objectName: "projectContextMenu"
            MenuItem {
                id: renameItem
                objectName: "renameProjectItem"
                Accessible.onPressAction: ButtonActions.click(renameItem)
                text: qsTrId("project.rename")
                icon.source: "qrc:/icons/pencil.svg"
                icon.width: 14
                icon.height: 14
                onTriggered: row.renameRequested()
            }
            MenuSeparator {}
            MenuItem {
                id: deleteItem
                objectName: "deleteProjectItem"
                Accessible.onPressAction: ButtonActions.click(deleteItem)
                text: qsTrId("project.delete")
                icon.source: "qrc:/icons/trash.svg"
                icon.width: 14
                icon.height: 14
                icon.color: AppPalette.error
                onTriggered: row.deleteRequested()
            }
        }
    }
}
