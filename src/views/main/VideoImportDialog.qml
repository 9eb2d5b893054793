import QtQuick
import QtQuick.Dialogs
import Kelvarion

// The open dialog of the video import. It answers the importer (PlayerViewModel.fileImporter)
// exactly once per opening: a chosen file, a cancel, or a failure when it goes away open.
Item {
    id: root

    required property FileImporterService importer
    // Made for a request it was not there to hear: it opens for that one when complete.
    property bool opensAtOnce: false
    readonly property alias dialog: fileDialog

    FileDialog {
        id: fileDialog
        title: root.importer.title
        nameFilters: root.importer.nameFilters
        fileMode: FileDialog.OpenFile
        // Non-modal: the window stays usable while the user looks for the file.
        modality: Qt.NonModal
        onAccepted: root.importer.choose(selectedFile)
        onRejected: root.importer.cancel()
    }

    Connections {
        target: root.importer
        function onPresentRequested() { fileDialog.open() }
    }

    Component.onCompleted: if (opensAtOnce) fileDialog.open()

    Component.onDestruction: {
        if (root.importer.isPresenting)
            root.importer.fail()
    }
}
