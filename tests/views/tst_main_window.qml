import QtQuick
import QtQuick.Controls
import QtTest
import QtMultimedia
import Kelvarion
import KelvarionTest

TestCase {
    id: testCase
    name: "MainWindow"
    when: windowShown

    Component {
        id: mainWindow
        Main {}
    }

    // The objects the application hands to the window: real ones over a fresh database.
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
        window = makeWindow()
        window.requestActivate()
        tryVerify(() => window.active)
        waitForRendering(window.contentItem)
        // What the window makes after its first frame (the panels, the alerts) is there too.
        tryVerify(() => window.panelsReady, 20000)
    }

    function makeWindow() {
        const made = createTemporaryObject(mainWindow, null, Object.assign({
                                               appState: Fixture.appState,
                                               localizationService: Fixture.localizationService,
                                               sidebarViewModel: Fixture.sidebarViewModel,
                                               importFlow: Fixture.importFlow,
                                               libraryImportFlow: Fixture.libraryImportFlow,
                                               alertPresenter: Fixture.alertPresenter
                                           }, Fixture.studyViewModels))
        verify(made)
        return made
    }

    function item(name) {
        // The alerts are made by loaders after the first frame: they hang from no item.
        const alerts = [window.failureAlert, window.importFailureAlert, window.upgradeAlert]
        const found = findChild(window.contentItem, name) || findChild(window.header, name)
                      || findChild(window.overlay, name) || alerts.find(alert => alert && alert.objectName === name)
        verify(found, name)
        return found
    }

    function test_windowLoads() {
        compare(window.width, WindowRules.openingSize().width)
        compare(window.height, WindowRules.openingSize().height)
        compare(window.title, "app.title")
        compare(item("toolbarTitle").text, "app.title")
        compare(item("toolbarTitle").color, AppPalette.textPrimary)
        for (const name of ["projectListColumn", "videoListColumn", "centerColumn", "assistantColumn"])
            verify(item(name).visible, name)
    }

    // Two projects and two videos; the names carry markup that must show as typed.
    // Returns the ids by the names the tests use.
    function fillLibrary() {
        const ids = {}
        ids.p2 = Fixture.addProject("<b>Physics</b>")
        ids.p1 = Fixture.addProject("线性代数")
        ids.v1 = Fixture.addVideo("第一讲", 65)
        ids.v2 = Fixture.addVideo("<i>Lecture 2</i>", 3723)
        return ids
    }

    function label(row, name) {
        const found = findChild(row, name)
        verify(found, name)
        return found
    }

    function test_listsShowTheModelsRows() {
        const ids = fillLibrary()
        compare(item("projectList").count, 2)
        compare(item("videoList").count, 2)
        waitForRendering(item("videoList"))
        const projectName = label(item("projectRow_" + ids.p1), "projectName")
        compare([projectName.text, projectName.textFormat], ["线性代数", Text.PlainText])
        compare(label(item("projectRow_" + ids.p2), "projectName").text, "<b>Physics</b>")
        // A project without a description shows its name alone.
        verify(!label(item("projectRow_" + ids.p1), "projectDescription").visible)
        for (const [id, title, duration] of [[ids.v1, "第一讲", "01:05"], [ids.v2, "<i>Lecture 2</i>", "1:02:03"]]) {
            const row = item("videoRow_" + id)
            compare(label(row, "videoTitle").text, title)
            compare(label(row, "videoTitle").textFormat, Text.PlainText)
            compare(label(row, "videoDuration").text, duration)
        }
    }

    function test_clickSelectsThroughTheState_data() {
        return [
            { tag: "project", prefix: "projectRow_", names: ["p1", "p2"], selected: "selectedProjectID",
              select: "selectProject" },
            { tag: "video", prefix: "videoRow_", names: ["v1", "v2"], selected: "selectedVideoID",
              select: "selectVideo" },
        ]
    }

    function test_clickSelectsThroughTheState(data) {
        const all = fillLibrary()
        const ids = data.names.map(name => all[name])
        waitForRendering(item("videoList"))
        // The second row first: picking the first one again must move the highlight back.
        for (const id of [ids[1], ids[0]]) {
            const row = item(data.prefix + id)
            mouseClick(row, row.width / 3, row.height / 2)
            compare(appState[data.selected], id)
            for (const other of ids)
                compare(item(data.prefix + other).isSelected, other === id, other)
        }
        // A selection made elsewhere moves the highlight too.
        appState[data.select]("")
        for (const other of ids)
            verify(!item(data.prefix + other).isSelected, other)
    }

    // Picking a row far down a long list keeps the list where it is, with the same rows.
    function test_pickingARowKeepsTheScrollPositionAndRows() {
        Fixture.addProject("线性代数")
        const ids = []
        for (let i = 0; i < 40; ++i)
            ids.push(Fixture.addVideo("第" + i + "讲", 60))
        const list = item("videoList")
        list.positionViewAtEnd()
        waitForRendering(list)
        const scrolled = list.contentY
        verify(scrolled > 0)
        const row = item("videoRow_" + ids[38])
        const neighbour = item("videoRow_" + ids[37])
        mouseClick(row, row.width / 3, row.height / 2)
        compare(appState.selectedVideoID, ids[38])
        verify(row.isSelected)
        compare(list.contentY, scrolled)
        // The same delegates, not rebuilt ones.
        verify(item("videoRow_" + ids[38]) === row)
        verify(item("videoRow_" + ids[37]) === neighbour)
        // A change to one video leaves the others' rows alone too.
        Fixture.setVideoProgress(ids[37], 0.5)
        compare(list.contentY, scrolled)
        verify(item("videoRow_" + ids[38]) === row)
    }

    // No placeholder texts: the columns stay empty, the selected project's line shows with a project.
    function test_emptyLibraryShowsEmptyColumns() {
        compare(item("projectList").count, 0)
        compare(item("videoList").count, 0)
        verify(!item("selectedProjectLine").visible)
        Fixture.addProject("<b>线性代数</b>")
        verify(item("selectedProjectLine").visible)
        compare(item("selectedProjectName").text, "<b>线性代数</b>")
        compare(item("selectedProjectName").textFormat, Text.PlainText)
        compare(item("videoList").count, 0)
    }

    // Loads a generated clip into the player through the state, as a click on its row does.
    function loadClip(fileName) {
        Fixture.addProject("线性代数")
        const clip = Fixture.makeClip(fileName, true)
        verify(clip.length > 0)
        appState.selectVideo(Fixture.addVideo("第一讲", 2, clip))
        tryVerify(() => appState.playerViewModel.hasVideo)
    }

    function test_playerShowsTheLoadedVideo() {
        const player = appState.playerViewModel
        // The picture is made a piece at a time once the engine has started.
        tryVerify(() => findChild(window.contentItem, "videoOutput"))
        const output = item("videoOutput")
        compare(output.fillMode, VideoOutput.PreserveAspectFit)
        verify(!output.visible)
        verify(!item("bigPlayButton").enabled)
        // Over the placeholder the capsule shows even without a title.
        verify(item("titleCapsule").visible)
        compare(item("titleCapsule").text, "")

        loadClip("<b>clip.mp4")
        verify(output.visible)
        tryCompare(item("durationLabel"), "text", "00:02")
        compare(item("positionLabel").text, "00:00")
        compare(item("titleCapsule").text, "<b>clip")
        compare(item("titleCapsuleText").textFormat, Text.PlainText)
        const button = item("bigPlayButton")
        verify(button.enabled)
        verify(button.visible)
        mouseClick(button)
        verify(player.isPlaying)
        verify(!button.visible)
        // A click on the picture pauses.
        const surface = item("videoSurface")
        mouseClick(surface, surface.width / 4, surface.height / 4)
        verify(!player.isPlaying)
        verify(button.visible)
    }

    // The error shows whatever the stage shows: no video, a loaded video, or playback.
    function test_playerErrorStaysVisible_data() {
        return [
            { tag: "no video", load: false, play: false },
            { tag: "loaded", load: true, play: false },
            { tag: "playing", load: true, play: true },
        ]
    }

    function test_playerErrorStaysVisible(data) {
        const player = appState.playerViewModel
        if (data.load)
            loadClip("clip.mp4")
        if (data.play)
            player.togglePlayPause()
        compare(player.isPlaying, data.play)
        const error = item("playerErrorCard")
        verify(!error.visible)
        Fixture.setPlayerError("播放失败：<无效的视频文件路径>")
        verify(error.visible)
        compare(item("playerErrorText").text, "播放失败：<无效的视频文件路径>")
        compare(item("playerErrorText").textFormat, Text.PlainText)
        const stage = item("playerStage")
        const box = error.mapToItem(stage, 0, 0, error.width, error.height)
        verify(box.y >= 0 && box.y + box.height <= stage.height)
        player.clearError()
        verify(!error.visible)
    }

    function test_studyPanelsFillTheirPlaces() {
        compare(item("studyPanelsPane").objectName, "studyPanelsPane")
        verify(findChild(item("studyPanelsPane"), "transcriptView"))
        verify(findChild(item("assistantColumn"), "assistantHeader"))
    }

    // What the window makes after its first frame is finished one piece at a time, never two
    // in the same turn: the assistant's content is begun only once the study panel's is in.
    function test_panelsAreMadeOneAfterAnother() {
        const another = makeWindow()
        const study = findChild(another.contentItem, "tabContent")
        const assistant = findChild(another.contentItem, "assistantLoader")
        verify(study)
        verify(assistant)
        let studyWhenAssistantBegun = -1
        assistant.statusChanged.connect(() => {
            if (studyWhenAssistantBegun === -1)
                studyWhenAssistantBegun = study.status
        })
        tryVerify(() => another.panelsReady, 20000)
        compare(studyWhenAssistantBegun, Loader.Ready)
        compare(assistant.status, Loader.Ready)
    }

    function test_togglesHideAndShowColumns_data() {
        return [
            { tag: "left", toggle: "leftPanelToggle", flag: "showLeftPanels",
              columns: ["projectListColumn", "videoListColumn"] },
            { tag: "right", toggle: "rightPanelToggle", flag: "showRightPanel", columns: ["assistantColumn"] },
        ]
    }

    function test_togglesHideAndShowColumns(data) {
        const toggle = item(data.toggle)
        const others = ["projectListColumn", "videoListColumn", "assistantColumn"].filter(c => !data.columns.includes(c))
        for (const on of [false, true, false]) {
            mouseClick(toggle)
            compare(appState[data.flag], on)
            compare(toggle.isOn, on)
            compare(toggle.background.color, on ? AppPalette.withAlpha(AppPalette.primary, 0.15) : Qt.rgba(0, 0, 0, 0))
            compare(toggle.icon.color, on ? AppPalette.textPrimary : AppPalette.textSecondary)
            compare(toggle.background.border.color,
                    AppPalette.withAlpha(on ? AppPalette.primary : AppPalette.systemGray, 0.3))
            for (const name of data.columns)
                compare(item(name).visible, on, name)
            for (const name of others)
                verify(item(name).visible, name)
            verify(item("centerColumn").visible)
        }
    }

    // The import button darkens and gains a stroke while pressed; a toggle keeps its look.
    function test_pressedLook() {
        const button = item("importButton")
        const gray = AppPalette.systemGray
        compare(button.background.color, AppPalette.withAlpha(gray, 0.12))
        compare(button.background.border.color, Qt.rgba(0, 0, 0, 0))
        mousePress(button)
        compare(button.background.color, AppPalette.withAlpha(gray, 0.25))
        compare(button.background.border.color, AppPalette.withAlpha(gray, 0.35))
        mouseRelease(button)
        compare(button.background.color, AppPalette.withAlpha(gray, 0.12))

        const toggle = item("leftPanelToggle")
        const look = [toggle.background.color, toggle.background.border.color, toggle.icon.color]
        mousePress(toggle)
        compare([toggle.background.color, toggle.background.border.color, toggle.icon.color], look)
        mouseRelease(toggle)
    }

    function test_flagsSetElsewhereShowInTheToggles() {
        appState.showLeftPanels = false
        appState.showRightPanel = false
        verify(!item("leftPanelToggle").isOn)
        verify(!item("rightPanelToggle").isOn)
        verify(!item("projectListColumn").visible)
        verify(!item("assistantColumn").visible)
        verify(item("centerColumn").visible)
    }

    function test_ctrlOStartsTheImportFlow() {
        keySequence(StandardKey.Open)
        compare(Fixture.imports, 1)
        // The test's dialog answers with a cancel, which the import's alert says.
        const alert = item("importFailureAlert")
        tryVerify(() => alert.visible)
        compare(alert.message, "用户取消了文件选择")
        alert.close()
        tryVerify(() => !alert.visible)
        mouseClick(item("importButton"))
        compare(Fixture.imports, 2)
        tryVerify(() => alert.visible)
        alert.close()
    }

    // The gear opens a settings window made for this opening; closing it clears the flag
    // and drops the window. (Saving is tested with the settings window itself.)
    function test_settingsWindowFollowsTheFlag() {
        const loader = findChild(window.contentItem.parent, "settingsWindowLoader") || item("settingsWindowLoader")
        for (const close of ["button", "escape"]) {
            mouseClick(item("settingsButton"))
            verify(appState.showingSettings)
            tryVerify(() => loader.item && loader.item.opened)
            const sheet = loader.item
            if (close === "button")
                mouseClick(findChild(sheet.contentItem, "settingsCancelButton"))
            else
                keyClick(Qt.Key_Escape)
            tryVerify(() => !appState.showingSettings)
            tryVerify(() => loader.item === null)
        }
    }

    function test_upgradeAlertRoutesTheAnswer_data() {
        return [
            { tag: "optional, first", buttons: ["立即更新", "稍后提醒"], warning: false, press: 0, expected: [0] },
            { tag: "optional, second", buttons: ["立即更新", "稍后提醒"], warning: false, press: 1, expected: [1] },
            { tag: "optional, escape", buttons: ["立即更新", "稍后提醒"], warning: false, press: -1, expected: [-1] },
            { tag: "forced, escape ignored", buttons: ["前往下载"], warning: true, press: -1, expected: [] },
            { tag: "forced, download", buttons: ["前往下载"], warning: true, press: 0, expected: [0] },
        ]
    }

    function test_upgradeAlertRoutesTheAnswer(data) {
        Fixture.presentAlert("发现新版本", "1.3.0 可用", data.buttons, data.warning)
        // Made after the window's first frame, by a loader.
        const alert = window.upgradeAlert
        verify(alert)
        tryVerify(() => alert.opened)
        compare(alert.title, "发现新版本")
        compare(alert.text, "1.3.0 可用")
        if (data.press < 0) {
            keyClick(Qt.Key_Escape)
        } else {
            const button = findChild(alert.footer, "alertButton" + data.press)
            waitForItemPolished(button.parent)
            compare(button.text, data.buttons[data.press])
            mouseClick(button)
        }
        tryCompare(Fixture, "responses", data.expected)
        compare(alert.visible, data.expected.length === 0)
    }

    // Where a stop shows the keyboard: its own ring, or the ring of the box it sits in.
    function focusRingOf(target) {
        for (let at = target, depth = 0; at && depth < 3; at = at.parent, ++depth) {
            for (let i = 0; i < at.children.length; ++i) {
                const child = at.children[i]
                if (child.objectName === "focusRing" && child.visible)
                    return child
            }
        }
        const own = findChild(target, "focusRing")
        return own && own.visible ? own : null
    }

    // Tab goes round every stop of the window, and each one shows where the keyboard is.
    function test_everyTabStopShowsAFocusRing() {
        Fixture.addProject("p")
        const video = Fixture.addVideo("v", 2, Fixture.makeClip("clip.mp4", true))
        verify(Fixture.addCue(video, "字幕", 0, 1.9))
        appState.selectVideo(video)
        const player = appState.playerViewModel
        tryVerify(() => player.duration > 0 && player.hasSubtitleData)
        waitForRendering(window.contentItem)
        const seen = []
        for (let i = 0; i < 100; ++i) {
            keyClick(Qt.Key_Tab)
            const focused = window.activeFocusItem
            verify(focused)
            if (seen.indexOf(focused) >= 0)
                break
            seen.push(focused)
            verify(focusRingOf(focused), (focused.objectName || String(focused)) + " shows no focus ring")
        }
        // The round covers the toolbar, both lists (a list's selected row holds the keyboard
        // for it), the player and its controls.
        const within = (stop, name) => {
            for (let at = stop; at; at = at.parent) {
                if (at.objectName === name)
                    return true
            }
            return false
        }
        for (const name of ["leftPanelToggle", "importButton", "settingsButton", "newProjectButton",
                            "projectSearchField", "projectList", "videoList", "playButton", "seekBar",
                            "subtitleSettingsButton"])
            verify(seen.some(stop => within(stop, name)), name)
    }

    // Every focus ring drawn anywhere in the window (popups included).
    function visibleRings() {
        const rings = []
        const walk = at => {
            if (!at || !at.visible)
                return
            if (at.objectName === "focusRing")
                rings.push(at)
            for (let i = 0; i < at.children.length; ++i)
                walk(at.children[i])
        }
        walk(window.contentItem.parent)
        return rings
    }

    function isWithin(stop, target) {
        for (let at = stop; at; at = at.parent) {
            if (at === target)
                return true
        }
        return false
    }

    // Click video A's row, Down, Up, then Tab round the window twice: each round passes the
    // list and the selected row's play button the same way, one ring shows at a time, and
    // Space with the list focused plays A (it neither presses nor loads another row's button).
    function test_tabRoundKeepsOneRingAndSpacePlaysTheLoadedVideo() {
        Fixture.addProject("p")
        const clip = Fixture.makeClip("clip.mp4", true)
        const a = Fixture.addVideo("A", 2, clip)
        const b = Fixture.addVideo("B", 2, clip)
        const c = Fixture.addVideo("C", 2, clip)
        const player = appState.playerViewModel
        const list = item("videoList")
        waitForRendering(list)
        const rowA = item("videoRow_" + a)
        mouseClick(rowA, rowA.width / 3, rowA.height / 2)
        compare(appState.selectedVideoID, a)
        keyClick(Qt.Key_Down)
        compare(appState.selectedVideoID, b)
        keyClick(Qt.Key_Up)
        compare(appState.selectedVideoID, a)
        tryVerify(() => player.currentVideoId === a && !player.isLoading && player.duration > 0)
        verify(isWithin(window.activeFocusItem, list))
        compare(visibleRings().length, 0, "a click shows no ring")

        const buttonA = findChild(rowA, "playButton")
        const others = [b, c].map(id => findChild(item("videoRow_" + id), "playButton"))
        const rounds = []
        for (let round = 0; round < 2; ++round) {
            const stops = []
            for (let i = 0; i < 100; ++i) {
                keyClick(Qt.Key_Tab)
                const focused = window.activeFocusItem
                verify(focused)
                const rings = visibleRings()
                compare(rings.length, 1, "rings at stop " + i + " (" + (focused.objectName || focused) + ")")
                for (const other of others)
                    verify(!other.activeFocus, "another row's play button holds the keyboard")
                if (isWithin(focused, list) && !isWithin(focused, buttonA)) {
                    // The list itself: its ring, not a button's, and the selection unchanged.
                    verify(isWithin(rings[0], list) && !isWithin(rings[0], buttonA))
                    break
                }
                stops.push(isWithin(focused, buttonA) ? "playButtonA" : (focused.objectName || String(focused)))
            }
            rounds.push(stops)
            verify(isWithin(window.activeFocusItem, list), "the round came back to the list")
        }
        // The first round started from a click in the list, the second from Tab: the same stops,
        // the selected row's play button first.
        compare(rounds[0][0], "playButtonA")
        verify(rounds[0].length > 3)
        compare(JSON.stringify(rounds[1]), JSON.stringify(rounds[0]))

        verify(!player.isPlaying)
        keyClick(Qt.Key_Space)
        compare(appState.selectedVideoID, a)
        compare(player.currentVideoId, a)
        verify(player.isPlaying)
        keyClick(Qt.Key_Space)
        verify(!player.isPlaying)

        // Tab on from the list reaches A's play button again, where Space presses it (it pauses A).
        keyClick(Qt.Key_Tab)
        verify(buttonA.activeFocus && buttonA.visualFocus)
        compare(visibleRings().length, 1)
        keyClick(Qt.Key_Space)
        verify(player.isPlaying)
        compare(player.currentVideoId, a)
        // Down from the button moves the selection; the keyboard follows to the new row.
        keyClick(Qt.Key_Down)
        compare(appState.selectedVideoID, b)
        verify(!buttonA.activeFocus)
        verify(isWithin(window.activeFocusItem, list))
        compare(visibleRings().length, 1)
    }
}
