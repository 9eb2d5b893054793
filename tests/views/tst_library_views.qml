import QtQuick
import QtQuick.Controls
import QtTest
import Kelvarion
import KelvarionTest

// The library column, the project dialogs and the video rows, in the real window over
// real objects on a fresh database.
TestCase {
    id: testCase
    name: "LibraryViews"
    when: windowShown

    Component {
        id: mainWindow
        Main {}
    }

    property AppState appState
    property var window

    function init() {
        // The machine has no sound server, and a loaded machine may keep the video sink waiting:
        // the player says so, which is not the window's fault.
        // Without translation tables a status text is its key, which has no place for the time.
        // The application's own failure and warning lines are its event log, not the window's.
        failOnWarning(/^(?!PulseAudioService|Failed to start video surface|QString::arg: Argument missing: transcript\.|\s*(⚠|❌))/)
        Fixture.reset()
        appState = Fixture.appState
        window = createTemporaryObject(mainWindow, null, Object.assign({
                                           appState: Fixture.appState,
                                           localizationService: Fixture.localizationService,
                                           sidebarViewModel: Fixture.sidebarViewModel,
                                           importFlow: Fixture.importFlow,
                                           libraryImportFlow: Fixture.libraryImportFlow,
                                           alertPresenter: Fixture.alertPresenter
                                       }, Fixture.studyViewModels))
        verify(window)
        window.requestActivate()
        tryVerify(() => window.active)
        waitForRendering(window.contentItem)
        // What the window makes after its first frame (the panels, the alerts) is there too.
        tryVerify(() => window.panelsReady, 20000)
    }

    function item(name) {
        const found = findChild(window.contentItem, name) || findChild(window.overlay, name)
        verify(found, name)
        return found
    }

    // An item inside an open dialog, alert or menu.
    function within(popup, name) {
        const found = findChild(popup.contentItem, name)
        verify(found, name)
        return found
    }

    function clickCentre(target) {
        mouseClick(target, target.width / 2, target.height / 2)
    }

    // The new-project dialog opened from the column's plus button.
    function openNewProjectDialog() {
        clickCentre(item("newProjectButton"))
        const dialog = item("projectListColumn").newProjectDialog
        tryVerify(() => dialog.opened)
        return dialog
    }

    function typeInto(field, text) {
        field.forceActiveFocus()
        field.selectAll()
        keyClick(Qt.Key_Backspace)
        for (const ch of text) {
            if (ch === "\t")
                keyClick(Qt.Key_Tab)
            else if (ch === "\n")
                keyClick(Qt.Key_Return)
            else
                keyClick(ch)
        }
    }

    function test_createIsDisabledForBlankNames_data() {
        return [
            { tag: "empty", name: "", enabled: false },
            { tag: "spaces, tab and line break", name: " \t\n", enabled: false },
            { tag: "one character", name: "x", enabled: true },
        ]
    }

    function test_createIsDisabledForBlankNames(data) {
        const dialog = openNewProjectDialog()
        // The field edits the sidebar model; the button follows it.
        Fixture.sidebarViewModel.newProjectName = data.name
        compare(within(dialog, "newProjectCreate").enabled, data.enabled)
    }

    function test_createStoresTrimmedTextsAndSelectsTheProject() {
        const dialog = openNewProjectDialog()
        typeInto(within(dialog, "newProjectName").field, "  Linear  Algebra  ")
        typeInto(within(dialog, "newProjectDescription").field, " notes, week 1 ")
        // Return in a field neither creates nor closes.
        keyClick(Qt.Key_Return)
        verify(dialog.opened)
        compare(appState.projects.count, 0)
        clickCentre(within(dialog, "newProjectCreate"))
        tryVerify(() => !dialog.visible)
        tryCompare(appState.projects, "count", 1)
        const project = appState.projects.get(0)
        compare(project.name, "Linear  Algebra")
        compare(project.description, "notes, week 1")
        compare(appState.selectedProjectID, project.projectId)
        // Reopened empty.
        openNewProjectDialog()
        compare(within(dialog, "newProjectName").text, "")
        compare(within(dialog, "newProjectDescription").text, "")
    }

    // As in any desktop sheet, what the user types at once lands in the name field.
    function test_typingAtOnceFillsTheName() {
        const dialog = openNewProjectDialog()
        tryVerify(() => within(dialog, "newProjectName").field.activeFocus)
        keyClick("a")
        keyClick("b")
        compare(Fixture.sidebarViewModel.newProjectName, "ab")
        clickCentre(within(dialog, "newProjectCancel"))
        tryVerify(() => !dialog.visible)
    }

    function test_cancelAddsNothingAndClearsTheForm() {
        const dialog = openNewProjectDialog()
        typeInto(within(dialog, "newProjectName").field, "draft")
        clickCentre(within(dialog, "newProjectCancel"))
        tryVerify(() => !dialog.visible)
        compare(appState.projects.count, 0)
        verify(!Fixture.sidebarViewModel.showNewProjectDialog)
        compare(Fixture.sidebarViewModel.newProjectName, "")
    }

    function test_editWithoutAProjectShowsTheErrorForm() {
        Fixture.sidebarViewModel.showEditProjectDialog = true
        const dialog = item("projectListColumn").editProjectDialog
        tryVerify(() => dialog.opened)
        verify(within(dialog, "editProjectError").visible)
        compare(within(dialog, "editProjectError").text, "dialog.edit_project_error")
        verify(!within(dialog, "editProjectFormLoader").active)
        clickCentre(within(dialog, "editProjectOk"))
        tryVerify(() => !dialog.visible)
        verify(!Fixture.sidebarViewModel.showEditProjectDialog)
    }

    function rowOf(prefix, id) {
        const list = item(prefix === "projectRow_" ? "projectList" : "videoList")
        waitForRendering(list)
        return item(prefix + id)
    }

    // Right-click, rename: the form starts from the project; Save stores the trimmed texts.
    function test_renameFromTheContextMenu() {
        const id = Fixture.addProject("Old name")
        Fixture.addVideo("first", 10)
        const row = rowOf("projectRow_", id)
        mouseClick(row, row.width / 2, row.height / 2, Qt.RightButton)
        const menu = row.contextMenu
        tryVerify(() => menu.opened)
        clickCentre(menu.itemAt(0))
        const dialog = item("projectListColumn").editProjectDialog
        tryVerify(() => dialog.opened)
        compare(within(dialog, "editProjectName").text, "Old name")
        verify(!within(dialog, "editProjectError").visible)
        typeInto(within(dialog, "editProjectName").field, "   ")
        verify(!within(dialog, "editProjectSave").enabled)
        typeInto(within(dialog, "editProjectName").field, "  New name ")
        clickCentre(within(dialog, "editProjectSave"))
        tryVerify(() => !dialog.visible)
        tryVerify(() => appState.projects.get(0).name === "New name")
        verify(!Fixture.sidebarViewModel.showEditProjectDialog)
    }

    // A sheet that closed on a stray click or Escape would lose what was typed: only its
    // own buttons close it.
    function test_projectSheetsStayOpenOnEscapeAndOutsideClicks_data() {
        return [
            { tag: "new project", sheet: "new" },
            { tag: "rename", sheet: "edit" },
        ]
    }

    function test_projectSheetsStayOpenOnEscapeAndOutsideClicks(data) {
        let dialog, field
        if (data.sheet === "new") {
            dialog = openNewProjectDialog()
            field = within(dialog, "newProjectName").field
        } else {
            Fixture.sidebarViewModel.editProject(Fixture.addProject("Old name"))
            dialog = item("projectListColumn").editProjectDialog
            tryVerify(() => dialog.opened)
            field = within(dialog, "editProjectName").field
        }
        typeInto(field, "half typed")
        keyClick(Qt.Key_Escape)
        mouseClick(window.contentItem, 5, window.contentItem.height - 5)
        verify(Fixture.roundTrip())
        verify(dialog.opened)
        compare(field.text, "half typed")
        if (data.sheet === "new") {
            verify(Fixture.sidebarViewModel.showNewProjectDialog)
            compare(Fixture.sidebarViewModel.newProjectName, "half typed")
        } else {
            verify(Fixture.sidebarViewModel.showEditProjectDialog)
            clickCentre(within(dialog, "editProjectCancel"))
            tryVerify(() => !dialog.visible)
            compare(appState.projects.get(0).name, "Old name")
        }
    }

    function test_deleteAsksFirst_data() {
        return [
            { tag: "cancel", button: 0, remaining: 1 },
            { tag: "delete", button: 1, remaining: 0 },
        ]
    }

    function test_deleteAsksFirst(data) {
        const id = Fixture.addProject("<b>Doomed</b>")
        Fixture.addVideo("first", 10)
        const row = rowOf("projectRow_", id)
        mouseClick(row, row.width / 2, row.height / 2, Qt.RightButton)
        tryVerify(() => row.contextMenu.opened)
        compare(row.contextMenu.itemAt(2).objectName, "deleteProjectItem")
        clickCentre(row.contextMenu.itemAt(2))
        const alert = item("projectListColumn").deleteAlert
        tryVerify(() => alert.opened)
        compare(alert.title, "project.delete")
        verify(alert.message.indexOf("\"<b>Doomed</b>\"") >= 0, alert.message)
        verify(alert.message.indexOf("1 个视频") >= 0, alert.message)
        compare(within(alert, "alertMessage").textFormat, Text.PlainText)
        const button = findChild(alert.contentItem, "alertButton" + data.button)
        waitForItemPolished(button.parent)
        clickCentre(button)
        tryVerify(() => !alert.visible)
        tryCompare(appState.projects, "count", data.remaining)
    }

    function test_searchFiltersByNameOrDescription() {
        Fixture.addProject("Linear Algebra")
        Fixture.addProject("物理")
        compare(item("projectList").count, 2)
        typeInto(item("projectSearchField"), "ALG")
        compare(Fixture.sidebarViewModel.searchText, "ALG")
        compare(item("projectList").count, 1)
        typeInto(item("projectSearchField"), "")
        compare(item("projectList").count, 2)
    }

    // Space on the stage plays; typed into the search field it is a character.
    function test_spaceOnTheStageVersusInTheSearchField() {
        Fixture.addProject("p")
        const clip = Fixture.makeClip("clip.mp4", true)
        appState.selectVideo(Fixture.addVideo("v", 2, clip))
        const player = appState.playerViewModel
        tryVerify(() => player.duration > 0)
        typeInto(item("projectSearchField"), "a b")
        compare(Fixture.sidebarViewModel.searchText, "a b")
        verify(!player.isPlaying)
        const stage = item("playerStage")
        // A click beside the picture gives the stage the keyboard (one on it would play).
        const surface = item("videoSurface")
        if (surface.x >= 2)
            mouseClick(stage, surface.x / 2, stage.height / 2)
        else
            mouseClick(stage, stage.width / 2, surface.y / 2)
        verify(!player.isPlaying)
        verify(stage.activeFocus)
        keyClick(Qt.Key_Space)
        verify(player.isPlaying)
        keyClick(Qt.Key_Space)
        verify(!player.isPlaying)
    }

    function test_rowStates_data() {
        return [
            { tag: "ready", file: true, status: "completed", badge: "已完成", enabled: true, help: "video.play" },
            { tag: "running", file: true, status: "in_progress", badge: "转录中", enabled: true, help: "video.play" },
            { tag: "failed with file", file: true, status: "failed", badge: "失败", enabled: false,
              help: "video.status_error" },
            { tag: "no file", file: false, status: "not_started", badge: "未开始", enabled: false,
              help: "video.file_unavailable" },
        ]
    }

    function test_rowStates(data) {
        Fixture.addProject("p")
        const clip = data.file ? Fixture.makeClip("clip.mp4", true) : ""
        const id = Fixture.addVideoWithState("v", clip, data.status, 0.5)
        const row = rowOf("videoRow_", id)
        compare(findChild(row, "statusBadge").text, data.badge)
        // The stored video is selected and opened: the row buttons wait for that load.
        tryVerify(() => !appState.playerViewModel.isLoading, 20000)
        const button = findChild(row, "playButton")
        compare(button.enabled, data.enabled)
        compare(button.toolTipText, data.help)
        compare(findChild(row, "progressText").text, "50%")
    }

    // On the player's own video the row button pauses and resumes; it never reloads.
    function test_rowButtonTogglesThePlayersVideo() {
        Fixture.addProject("p")
        const clip = Fixture.makeClip("clip.mp4", true)
        const first = Fixture.addVideo("first", 2, clip)
        const second = Fixture.addVideo("second", 2, clip)
        const player = appState.playerViewModel
        const button = id => findChild(rowOf("videoRow_", id), "playButton")
        clickCentre(button(first))
        tryCompare(player, "currentVideoId", first)
        tryVerify(() => player.duration > 0 && button(first).enabled)
        clickCentre(button(first))
        verify(player.isPlaying)
        verify(button(first).playingThis)
        clickCentre(button(first))
        verify(!player.isPlaying)
        clickCentre(button(second))
        tryCompare(player, "currentVideoId", second)
        compare(appState.selectedVideoID, second)
    }

    // Picking a row keeps the list where the user scrolled it.
    function test_selectingKeepsTheScrollPosition() {
        Fixture.addProject("p")
        let ids = []
        for (let i = 0; i < 30; ++i)
            ids.push(Fixture.addVideo("video " + i, 60))
        const list = item("videoList")
        waitForRendering(list)
        list.positionViewAtIndex(20, ListView.Beginning)
        waitForRendering(list)
        const position = list.contentY
        const row = item("videoRow_" + ids[21])
        mouseClick(row, row.width / 3, row.height / 2)
        compare(appState.selectedVideoID, ids[21])
        waitForRendering(list)
        compare(list.contentY, position)
        // The same delegate, now highlighted: the row was updated, not rebuilt.
        verify(item("videoRow_" + ids[21]) === row)
        verify(row.isSelected)
    }

    // Outside texts show as typed: no markup, and no image fetched from the network.
    function test_markupInNamesShowsLiterally() {
        const port = Fixture.startLoopbackServer()
        verify(port > 0)
        const name = "<b>bold</b><img src=\"http://127.0.0.1:" + port + "/x.png\">"
        const id = Fixture.addProject(name)
        const video = Fixture.addVideo(name, 10)
        const projectRow = rowOf("projectRow_", id)
        const videoRow = rowOf("videoRow_", video)
        for (const label of [findChild(projectRow, "projectName"), findChild(videoRow, "videoTitle"),
                             item("selectedProjectName")]) {
            compare(label.text, name)
            compare(label.textFormat, Text.PlainText)
        }
        waitForRendering(window.contentItem)
        verify(Fixture.probeLoopback())
        compare(Fixture.loopbackConnections(), 0)
    }

    // A video that could not be stored: the window says so, as plain text, until it is seen.
    function test_aStoreFailureShowsInTheAlert() {
        const alert = window.failureAlert
        verify(!alert.visible)
        Fixture.addVideo("<b>orphan</b>", 10) // no project is selected
        verify(appState.lastError.length > 0)
        tryVerify(() => alert.opened)
        compare(alert.message, appState.lastError)
        compare(within(alert, "alertMessage").textFormat, Text.PlainText)
        clickCentre(findChild(alert.contentItem, "alertButton0"))
        tryVerify(() => !alert.visible)
        compare(appState.lastError, "")
    }

    // A read that finds the library file damaged stops saving for the session: the alert says
    // it once, the banner for as long as it lasts.
    function test_aDamagedLibraryKeepsSayingThatSavingIsOff() {
        const banner = item("savingOffBanner")
        verify(!banner.visible)
        const top = item("projectListColumn").mapToItem(window.contentItem, 0, 0).y
        Fixture.addProject("P")
        Fixture.addVideo("lecture", 10)
        verify(Fixture.damageLibrary())
        const alert = window.failureAlert
        tryVerify(() => alert.opened)
        tryVerify(() => banner.visible)
        compare(item("savingOffTitle").text, "storage.saving_off")
        verify(item("savingOffReason").text.indexOf("malformed") >= 0, item("savingOffReason").text)
        compare(item("savingOffReason").textFormat, Text.PlainText)
        clickCentre(findChild(alert.contentItem, "alertButton0"))
        tryVerify(() => !alert.visible)
        waitForRendering(window.contentItem)
        verify(banner.visible)
        verify(banner.height > 0)
        // The content moves down for it instead of being covered.
        compare(item("projectListColumn").mapToItem(window.contentItem, 0, 0).y, top + banner.height)
    }

    // A width recorded by an earlier run sizes its column, held within sane bounds.
    function test_recordedWidthsSizeTheColumns_data() {
        return [
            { tag: "recorded", stored: 300, width: 300 },
            { tag: "negative", stored: -10, width: 240 },
            { tag: "huge", stored: 5000, width: 640 },
        ]
    }

    function test_recordedWidthsSizeTheColumns(data) {
        window.destroy()
        Fixture.setSetting("splitView_projectWidth", data.stored)
        window = createTemporaryObject(mainWindow, null, Object.assign({
                                           appState: Fixture.appState,
                                           localizationService: Fixture.localizationService,
                                           sidebarViewModel: Fixture.sidebarViewModel,
                                           importFlow: Fixture.importFlow,
                                           libraryImportFlow: Fixture.libraryImportFlow,
                                           alertPresenter: Fixture.alertPresenter
                                       }, Fixture.studyViewModels))
        waitForRendering(window.contentItem)
        // What the window makes after its first frame (the panels, the alerts) is there too.
        tryVerify(() => window.panelsReady, 20000)
        Fixture.removeSetting("splitView_projectWidth")
        compare(item("projectListColumn").width, data.width)
    }

    function test_columnsFollowTheFlags_data() {
        return [
            { tag: "both on", left: true, right: true },
            { tag: "left only", left: true, right: false },
            { tag: "right only", left: false, right: true },
            { tag: "both off", left: false, right: false },
        ]
    }

    function test_columnsFollowTheFlags(data) {
        appState.showLeftPanels = data.left
        appState.showRightPanel = data.right
        compare(item("projectListColumn").visible, data.left)
        compare(item("videoListColumn").visible, data.left)
        compare(item("assistantColumn").visible, data.right)
        verify(item("centerColumn").visible)
    }

    // A row of `list` lies wholly inside the list's viewport.
    function rowInView(list, name) {
        const row = findChild(list, name)
        if (!row || !row.visible)
            return false
        const box = row.mapToItem(list, 0, 0, row.width, row.height)
        return box.y >= -0.5 && box.y + box.height <= list.height + 0.5
    }

    // A list longer than its column shows its scroll bar before it is touched, and the row
    // just added (and selected) is brought into view, also from the top of the list.
    function test_longListsScrollToTheSelection_data() {
        return [
            { tag: "videos", list: "videoList", prefix: "videoRow_", rows: 50 },
            { tag: "projects", list: "projectList", prefix: "projectRow_", rows: 40 },
        ]
    }

    function test_longListsScrollToTheSelection(data) {
        const add = n => data.tag === "videos" ? Fixture.addVideo("第" + n + "讲", 60) : Fixture.addProject("项目" + n)
        if (data.tag === "videos")
            Fixture.addProject("p")
        const list = item(data.list)
        const bar = item(data.list + "ScrollBar")
        add(0)
        waitForRendering(list)
        compare(bar.policy, ScrollBar.AsNeeded)
        let last = ""
        for (let n = 1; n < data.rows; ++n)
            last = add(n)
        waitForRendering(list)
        verify(bar.size < 1)
        compare(bar.policy, ScrollBar.AlwaysOn)
        verify(bar.visible)
        verify(bar.contentItem.opacity > 0)
        tryVerify(() => rowInView(list, data.prefix + last))

        list.positionViewAtBeginning()
        waitForRendering(list)
        verify(!rowInView(list, data.prefix + last))
        const newest = add(data.rows)
        compare(appState[data.tag === "videos" ? "selectedVideoID" : "selectedProjectID"], newest)
        tryVerify(() => rowInView(list, data.prefix + newest))
    }

    // As in any list view: once a row was clicked, Up and Down move the selection, stopping
    // at either end; a video so selected plays, and the keys stay with the list.
    function test_upAndDownMoveTheSelection_data() {
        return [
            { tag: "projects", list: "projectList", prefix: "projectRow_", selected: "selectedProjectID" },
            { tag: "videos", list: "videoList", prefix: "videoRow_", selected: "selectedVideoID" },
        ]
    }

    function test_upAndDownMoveTheSelection(data) {
        const ids = []
        if (data.tag === "projects") {
            for (const name of ["A", "B", "C"])
                ids.push(Fixture.addProject(name))
        } else {
            Fixture.addProject("p")
            const clip = Fixture.makeClip("clip.mp4", true)
            for (const title of ["1", "2", "3"])
                ids.push(Fixture.addVideo(title, 2, clip))
        }
        const list = item(data.list)
        const first = rowOf(data.prefix, ids[0])
        mouseClick(first, first.width / 3, first.height / 2)
        compare(appState[data.selected], ids[0])
        verify(list.activeFocus)
        const player = appState.playerViewModel
        for (const [key, at] of [[Qt.Key_Down, 1], [Qt.Key_Down, 2], [Qt.Key_Down, 2], [Qt.Key_Up, 1],
                                 [Qt.Key_Up, 0], [Qt.Key_Up, 0], [Qt.Key_Down, 1]]) {
            keyClick(key)
            compare(appState[data.selected], ids[at])
            verify(item(data.prefix + ids[at]).isSelected)
            if (data.tag === "videos")
                tryCompare(player, "currentVideoId", ids[at])
            verify(list.activeFocus)
        }
    }
}
