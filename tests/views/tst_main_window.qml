import QtQuick
import QtQuick.Controls
import QtTest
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
            for (const name of data.columns)
                compare(item(name).visible, on, name)
            for (const name of others)
                verify(item(name).visible, name)
            verify(item("centerColumn").visible)
        }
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
