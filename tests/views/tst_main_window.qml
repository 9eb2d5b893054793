import QtQuick
import QtQuick.Controls
import QtTest
import QtMultimedia
import Kelvarion

TestCase {
    id: testCase
    name: "MainWindow"
    when: windowShown

    // Stand-ins for the objects the application hands to the window.
    Component {
        id: fakeAppState
        QtObject {
            property bool showLeftPanels: true
            property bool showRightPanel: true
            property bool showingSettings: false
            property ListModel projects: ListModel {}
            property ListModel currentProjectVideos: ListModel {}
            property string selectedProjectID
            property string selectedVideoID
            readonly property bool hasSelectedProject: selectedProjectID.length > 0
            property QtObject playerViewModel: QtObject {
                property bool hasVideo: false
                property bool isPlaying: false
                property bool hasError: false
                property string errorMessage
                property string videoTitle
                property string currentTimeText: "00:00"
                property string durationText: "00:00"
                property int toggles: 0
                property QtObject fileImporter: null
                function togglePlayPause() { toggles += 1 }
                property QtObject playerService: QtObject {
                    property bool hasMedia: false
                    property var output: null
                    function setVideoOutput(item) { output = item }
                }
            }
            function selectProject(id) { selectedProjectID = id }
            function selectVideo(id) { selectedVideoID = id }
        }
    }
    Component {
        id: fakeImportFlow
        QtObject {
            property int starts: 0
            function start() { starts += 1 }
        }
    }
    Component {
        id: fakeAlertPresenter
        QtObject {
            signal alertRequested(string title, string text, var buttons, bool warning)
            property var responses: []
            function respond(index) { responses = responses.concat([index]) }
        }
    }
    Component {
        id: mainWindow
        Main {}
    }

    property QtObject appState
    property QtObject importFlow
    property QtObject presenter
    property var window

    function init() {
        failOnWarning(/.*/)
        appState = createTemporaryObject(fakeAppState, testCase)
        importFlow = createTemporaryObject(fakeImportFlow, testCase)
        presenter = createTemporaryObject(fakeAlertPresenter, testCase)
        window = createTemporaryObject(mainWindow, null,
                                       { appState: appState, importFlow: importFlow, alertPresenter: presenter })
        verify(window)
        window.requestActivate()
        tryVerify(() => window.active)
        waitForRendering(window.contentItem)
    }

    function item(name) {
        const found = findChild(window.contentItem, name) || findChild(window.header, name)
                      || findChild(window.overlay, name)
        verify(found, name)
        return found
    }

    function test_windowLoads() {
        compare(window.width, 1600)
        compare(window.height, 900)
        compare(window.title, "app.title")
        compare(item("toolbarTitle").text, "app.title")
        compare(item("toolbarTitle").color, AppPalette.textPrimary)
        for (const name of ["projectListColumn", "videoListColumn", "centerColumn", "assistantColumn"])
            verify(item(name).visible, name)
    }

    // Two projects and two videos; the names carry markup that must show as typed.
    function fillLibrary() {
        appState.projects.append({ projectId: "p1", name: "线性代数", videoCount: 2 })
        appState.projects.append({ projectId: "p2", name: "<b>Physics</b>", videoCount: 0 })
        appState.currentProjectVideos.append({ videoId: "v1", title: "第一讲", durationText: "01:05" })
        appState.currentProjectVideos.append({ videoId: "v2", title: "<i>Lecture 2</i>", durationText: "1:02:03" })
    }

    function rowLabels(row) {
        const labels = row.contentItem.children
        return [labels[0].text, labels[1].text, labels[0].textFormat]
    }

    function test_listsShowTheModelsRows() {
        fillLibrary()
        compare(item("projectList").count, 2)
        compare(item("videoList").count, 2)
        waitForRendering(item("videoList"))
        compare(rowLabels(item("projectRow_p1")), ["线性代数", "project.video_count", Text.PlainText])
        compare(rowLabels(item("projectRow_p2"))[0], "<b>Physics</b>")
        compare(rowLabels(item("videoRow_v1")), ["第一讲", "01:05", Text.PlainText])
        compare(rowLabels(item("videoRow_v2")), ["<i>Lecture 2</i>", "1:02:03", Text.PlainText])
        verify(!item("projectEmptyHint").visible)
        verify(!item("videoEmptyHint").visible)
    }

    function test_clickSelectsThroughTheState_data() {
        return [
            { tag: "project", prefix: "projectRow_", ids: ["p1", "p2"], selected: "selectedProjectID" },
            { tag: "video", prefix: "videoRow_", ids: ["v1", "v2"], selected: "selectedVideoID" },
        ]
    }

    function test_clickSelectsThroughTheState(data) {
        fillLibrary()
        waitForRendering(item("videoList"))
        for (const id of [data.ids[1], data.ids[0]]) {
            mouseClick(item(data.prefix + id))
            compare(appState[data.selected], id)
            for (const other of data.ids)
                compare(item(data.prefix + other).selected, other === id, other)
        }
        // A selection made elsewhere moves the highlight too.
        appState[data.selected] = ""
        for (const other of data.ids)
            verify(!item(data.prefix + other).selected, other)
    }

    function test_emptyStatesShowWhileTheModelsAreEmpty() {
        compare(item("projectEmptyHint").text, "project.empty_hint")
        verify(item("projectEmptyHint").visible)
        compare(item("videoEmptyHint").text, "video.no_project_hint")
        verify(item("videoEmptyHint").visible)
        appState.selectedProjectID = "p1"
        compare(item("videoEmptyHint").text, "video.empty_hint")
        fillLibrary()
        verify(!item("projectEmptyHint").visible)
        verify(!item("videoEmptyHint").visible)
        appState.currentProjectVideos.clear()
        verify(item("videoEmptyHint").visible)
    }

    function test_playerShowsTheLoadedVideo() {
        const player = appState.playerViewModel
        const output = item("videoOutput")
        compare(player.playerService.output, output)
        compare(output.fillMode, VideoOutput.PreserveAspectFit)
        verify(item("playerEmptyHint").visible)
        compare(item("playerEmptyHint").text, "player.empty_hint")
        verify(!output.visible)
        verify(!item("playerControls").visible)

        player.hasVideo = true
        player.videoTitle = "<b>第一讲</b>"
        player.currentTimeText = "00:05"
        player.durationText = "01:00"
        verify(!item("playerEmptyHint").visible)
        verify(item("playerControls").visible)
        compare(item("playerTime").text, "00:05 / 01:00")
        compare(item("playerTitle").text, "<b>第一讲</b>")
        compare(item("playerTitle").textFormat, Text.PlainText)
        const button = item("playPauseButton")
        verify(!button.enabled)

        player.playerService.hasMedia = true
        verify(output.visible)
        verify(button.enabled)
        compare(button.text, "player.play")
        mouseClick(button)
        compare(player.toggles, 1)
        player.isPlaying = true
        compare(button.text, "player.pause")
    }

    // The error shows whatever the stage shows: no video, a video without a picture, or playback.
    function test_playerErrorStaysVisible_data() {
        return [
            { tag: "no video", hasVideo: false, hasMedia: false },
            { tag: "video without picture", hasVideo: true, hasMedia: false },
            { tag: "playing", hasVideo: true, hasMedia: true },
        ]
    }

    function test_playerErrorStaysVisible(data) {
        const player = appState.playerViewModel
        player.hasVideo = data.hasVideo
        player.playerService.hasMedia = data.hasMedia
        verify(!item("playerError").visible)
        player.errorMessage = "播放失败：<无效的视频文件路径>"
        player.hasError = true
        verify(item("playerError").visible)
        verify(!item("playerEmptyHint").visible)
        compare(item("playerErrorText").text, "播放失败：<无效的视频文件路径>")
        compare(item("playerErrorText").textFormat, Text.PlainText)
        const error = item("playerError")
        const stage = error.parent
        verify(error.y >= 0 && error.y + error.height <= stage.height)
        player.hasError = false
        verify(!item("playerError").visible)
        compare(item("playerEmptyHint").visible, !data.hasVideo)
    }

    function test_placeholderPanesShowTheirTitles() {
        compare(item("studyPanelsPane").title, "tab.study_panels")
        compare(item("assistantColumn").title, "ai.learning_assistant")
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
                    AppPalette.withAlpha(on ? AppPalette.primary : toggle.systemGray, 0.3))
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
        const gray = button.systemGray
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
        compare(importFlow.starts, 1)
        mouseClick(item("importButton"))
        compare(importFlow.starts, 2)
    }

    function test_settingsSheetFollowsTheFlag() {
        const sheet = findChild(window.contentItem.parent, "settingsSheet") || item("settingsSheet")
        for (const buttonName of ["settingsCancelButton", "settingsOkButton"]) {
            mouseClick(item("settingsButton"))
            verify(appState.showingSettings)
            tryVerify(() => sheet.opened)
            mouseClick(findChild(sheet.footer, buttonName))
            tryVerify(() => !sheet.visible)
            verify(!appState.showingSettings)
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
        presenter.alertRequested("发现新版本", "1.3.0 可用", data.buttons, data.warning)
        const alert = item("upgradeAlert")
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
        tryCompare(presenter, "responses", data.expected)
        compare(alert.visible, data.expected.length === 0)
    }
}
