import QtQuick
import QtQuick.Controls
import QtTest
import Kelvarion
import KelvarionTest

// The player's controls, the subtitle overlay and the style editors, over a real player
// with a generated clip and stored subtitles.
TestCase {
    id: testCase
    name: "PlayerViews"
    when: windowShown

    Component {
        id: mainWindow
        Main {}
    }
    Component {
        id: overlayComponent
        SubtitleOverlayView {}
    }

    property AppState appState
    property PlayerViewModel player
    property var window

    function init() {
        // The machine has no sound server, and a loaded machine may keep the video sink waiting:
        // the player says so, which is not the window's fault.
        // Without translation tables a status text is its key, which has no place for the time.
        // The application's own failure and warning lines are its event log, not the window's.
        failOnWarning(/^(?!PulseAudioService|Failed to start video surface|QString::arg: Argument missing: transcript\.|\s*(⚠|❌))/)
        Fixture.reset()
        appState = Fixture.appState
        player = appState.playerViewModel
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
        const found = findChild(window.contentItem, name)
        verify(found, name)
        return found
    }

    function within(popup, name) {
        const found = findChild(popup.contentItem, name)
        verify(found, name)
        return found
    }

    function clickCentre(target) {
        mouseClick(target, target.width / 2, target.height / 2)
    }

    // A two-second clip in the player, with a cue over its first 1.9 s when asked.
    function loadClip(cue) {
        Fixture.addProject("p")
        const video = Fixture.addVideo("v", 2, Fixture.makeClip("clip.mp4", true))
        if (cue)
            verify(Fixture.addCue(video, cue, 0, 1.9))
        appState.selectVideo(video)
        tryVerify(() => player.duration > 0)
        // The stored subtitles are read on the database's thread.
        verify(Fixture.finishDatabaseWork())
        if (cue)
            tryVerify(() => player.hasSubtitleData)
    }

    function test_seekBar_data() {
        return [
            { tag: "leading end", at: 0, drag: 0, time: 0 },
            { tag: "trailing end", at: 1, drag: 1, time: 2 },
            { tag: "dragged beyond the end", at: 0.5, drag: 1.5, time: 2 },
            { tag: "dragged before the start", at: 0.5, drag: -0.5, time: 0 },
        ]
    }

    function test_seekBar(data) {
        loadClip("")
        const bar = item("seekBar")
        const seeks = []
        bar.seekRequested.connect(seconds => seeks.push(seconds))
        mousePress(bar, Math.min(bar.width * data.at, bar.width - 1), bar.height / 2)
        mouseMove(bar, bar.width * data.drag, bar.height / 2)
        mouseRelease(bar, bar.width * data.drag, bar.height / 2)
        verify(seeks.length >= 1)
        fuzzyCompare(seeks[seeks.length - 1], data.time, 0.02)
        // The end of the clip rewinds the player; any other time is where it stays.
        if (data.time < 2)
            tryVerify(() => Math.abs(player.currentTime - data.time) < 0.2)
        // The fill stays within the bar and the thumb's centre sits at its end.
        const fill = item("seekFill")
        verify(fill.width >= 0 && fill.width <= bar.width)
        compare(item("seekThumb").x, fill.width - 6)
    }

    function test_seekBarWithoutAVideoSeeksToZero() {
        const bar = item("seekBar")
        const seeks = []
        bar.seekRequested.connect(seconds => seeks.push(seconds))
        mouseClick(bar, bar.width * 0.7, bar.height / 2)
        compare(seeks, [0])
        compare(item("seekFill").width, 0)
        compare(item("seekThumb").x, -6)
    }

    // The error card's retry is there for a failed load only, and loads that video again.
    function test_errorCardOffersRetryForAFailedLoadOnly() {
        loadClip("")
        const played = player.currentVideoId
        player.seek(99)
        compare(player.errorMessage, "跳转失败")
        verify(item("playerErrorCard").visible)
        verify(!item("retryButton").visible)
        // The picture is still there: the play button stays beside the card.
        verify(item("bigPlayButton").visible)

        const gone = Fixture.addVideo("gone", 2, Fixture.makeClip("clip.mp4", true) + ".missing")
        appState.selectVideo(gone)
        tryCompare(player, "errorMessage", "播放失败：无效的视频文件路径")
        verify(item("playerErrorCard").visible)
        // The card's warning symbol takes the centre alone: no dimmed play button under it.
        verify(!item("bigPlayButton").visible)
        const retry = item("retryButton")
        verify(retry.visible)
        compare(player.currentVideoId, "")
        clickCentre(retry)
        // The file is read off the GUI thread: the card comes back once the retry has ended.
        tryVerify(() => retry.visible && !player.isLoading)
        // The same load failed again: the highlight stays on the failed video and nothing else plays.
        compare(appState.selectedVideoID, gone)
        compare(player.currentVideoId, "")
        verify(played !== "")
        verify(retry.visible)
    }

    // Steps of half a second over the two-second clip, so both ends are in reach.
    function test_seekBarKeys_data() {
        return [
            { tag: "right steps forward", start: 0.5, key: Qt.Key_Right, time: 1 },
            { tag: "up steps forward", start: 0.5, key: Qt.Key_Up, time: 1 },
            { tag: "left steps back", start: 1.5, key: Qt.Key_Left, time: 1 },
            { tag: "down steps back", start: 1.5, key: Qt.Key_Down, time: 1 },
            { tag: "left stops at the start", start: 0.2, key: Qt.Key_Left, time: 0 },
            { tag: "right stops at the end", start: 1.8, key: Qt.Key_Right, time: 2 },
            { tag: "home goes to the start", start: 1.5, key: Qt.Key_Home, time: 0 },
            { tag: "end goes to the end", start: 0.5, key: Qt.Key_End, time: 2 },
        ]
    }

    function test_seekBarKeys(data) {
        loadClip("")
        const bar = item("seekBar")
        bar.stepSize = 0.5
        player.seek(data.start)
        tryVerify(() => Math.abs(player.currentTime - data.start) < 0.05)
        const seeks = []
        bar.seekRequested.connect(seconds => seeks.push(seconds))
        bar.forceActiveFocus()
        keyClick(data.key)
        compare(seeks.length, 1)
        fuzzyCompare(seeks[0], data.time, 0.06)
        if (data.time < 2)
            tryVerify(() => Math.abs(player.currentTime - data.time) < 0.2)
    }

    function test_seekBarIsAnAccessibleSlider() {
        loadClip("")
        const bar = item("seekBar")
        verify(bar instanceof Slider)
        compare(bar.Accessible.role, Accessible.Slider)
        compare(bar.Accessible.name, qsTrId("player.seek_bar"))
        // The value read out is the playback time in seconds.
        compare(bar.to, player.duration)
        player.seek(1)
        tryVerify(() => Math.abs(bar.value - 1) < 0.05)
        // A click seeks without taking the keyboard from the stage, where Space plays.
        const stage = item("playerStage")
        stage.forceActiveFocus()
        mouseClick(bar, bar.width / 4, bar.height / 2)
        tryVerify(() => Math.abs(player.currentTime - 0.5) < 0.2)
        verify(stage.activeFocus)
        verify(!bar.activeFocus)
    }

    function test_seekBarKeysWithoutAVideoSeekNothing() {
        const bar = item("seekBar")
        const seeks = []
        bar.seekRequested.connect(seconds => seeks.push(seconds))
        bar.forceActiveFocus()
        for (const key of [Qt.Key_Right, Qt.Key_Left, Qt.Key_Home, Qt.Key_End])
            keyClick(key)
        compare(seeks, [])
    }

    function test_subtitleButtonsWithoutSubtitles() {
        loadClip("")
        const button = item("subtitleControlButton")
        verify(!button.enabled)
        compare(button.toolTipText, "subtitle.no_subtitle")
        verify(!item("subtitleSettingsButton").enabled)
        verify(!item("subtitleOverlayLoader").active)
        // A disabled button still reports hovering: the hint shows above it.
        mouseMove(button, button.width / 2, button.height / 2)
        tryVerify(() => button.showTooltip)
        tryVerify(() => findChild(button, "noSubtitleHint").visible)
        mouseMove(item("durationLabel"), 1, 1)
        tryVerify(() => !button.showTooltip)
    }

    function test_subtitleButtonTurnsSubtitlesOnAndOff() {
        loadClip("字幕 Subtitle")
        const button = item("subtitleControlButton")
        verify(button.enabled)
        verify(item("subtitleSettingsButton").enabled)
        const on = player.subtitleEnabled
        compare(button.toolTipText, on ? "subtitle.disable_shortcut" : "subtitle.enable_shortcut")
        clickCentre(button)
        compare(player.subtitleEnabled, !on)
        compare(button.toolTipText, on ? "subtitle.enable_shortcut" : "subtitle.disable_shortcut")
    }

    function test_overlayShowsTheCueAndHidesWhenOff() {
        loadClip("字幕 Subtitle")
        player.subtitleEnabled = true
        const loader = item("subtitleOverlayLoader")
        tryVerify(() => loader.item && loader.item.model.showsBlock)
        const text = findChild(loader.item, "subtitleText")
        compare(text.text, "字幕 Subtitle")
        compare(text.textFormat, Text.PlainText)
        player.subtitleEnabled = false
        verify(!findChild(loader.item, "subtitleBlock").visible)
        player.subtitleEnabled = true
        verify(findChild(loader.item, "subtitleBlock").visible)
        // Past the cue: a gap, no box.
        player.seek(1.95)
        tryVerify(() => !findChild(loader.item, "subtitleBlock").visible)
    }

    function test_overlayGeometry_data() {
        return [
            { tag: "narrow", width: 300, inset: 24 },
            { tag: "wide", width: 800, inset: 32 },
        ]
    }

    function test_overlayGeometry(data) {
        loadClip("字幕 Subtitle")
        player.subtitleEnabled = true
        const overlay = createTemporaryObject(overlayComponent, window.contentItem,
                                              { playerViewModel: player, width: data.width, height: 300 })
        verify(overlay)
        tryVerify(() => overlay.model.showsBlock)
        compare(overlay.horizontalInset, data.inset)
        const box = findChild(overlay, "subtitleBox")
        const text = findChild(overlay, "subtitleText")
        compare(box.y + box.height, 300 - 60)
        fuzzyCompare(box.x + box.width / 2, data.width / 2, 0.5)
        compare(text.x, data.inset)
        compare(box.width - text.width, 2 * data.inset)
        verify(box.width <= data.width)
    }

    function test_stylePopoverAppliesAPreset() {
        loadClip("字幕 Subtitle")
        player.subtitleEnabled = true
        clickCentre(item("subtitleSettingsButton"))
        verify(player.showSubtitleColorPanel)
        const popover = item("playerPane").stylePopover
        tryVerify(() => popover.opened)
        const preset = within(popover, "preset3")
        clickCentre(preset)
        compare(player.subtitleFontColor, "#000000")
        compare(player.subtitleBackgroundColor, "#FFFF99")
        tryVerify(() => within(popover, "savedMark").visible)
        // The overlay follows the announcement.
        const overlay = item("subtitleOverlayLoader").item
        compare(overlay.model.backgroundColor, "#FFFF99")
        // A size button: the overlay takes the size too.
        clickCentre(within(popover, "sizeButton24"))
        compare(player.subtitleFontSize, 24)
        compare(overlay.model.fontPointSize, 24)
        clickCentre(within(popover, "popoverClose"))
        tryVerify(() => !popover.visible)
        verify(!player.showSubtitleColorPanel)
    }

    function test_editorWithSubtitlesOffShowsOnlyTheSwitch() {
        loadClip("字幕 Subtitle")
        player.subtitleEnabled = false
        clickCentre(item("subtitleSettingsButton"))
        const popover = item("playerPane").stylePopover
        tryVerify(() => popover.opened)
        verify(within(popover, "subtitleSwitch").visible)
        verify(!within(popover, "subtitleSections").visible)
        clickCentre(within(popover, "subtitleSwitch"))
        verify(player.subtitleEnabled)
        verify(within(popover, "subtitleSections").visible)
    }

    function test_floatingPanelOpensAndCloses() {
        loadClip("")
        player.showSubtitlePanel = true
        const loader = item("floatingPanelLoader")
        tryVerify(() => loader.item && loader.opacity === 1)
        const panel = loader.item
        // Top right of the player, 16 from both edges.
        const pane = item("playerPane")
        const corner = panel.mapToItem(pane, panel.width, 0)
        compare(Math.round(pane.width - corner.x), 16)
        compare(Math.round(corner.y), 16)
        clickCentre(findChild(panel, "floatingPanelClose"))
        verify(!player.showSubtitlePanel)
        tryVerify(() => !loader.active)
    }

    // Each edit in either editor is stored once, in the order made, and the player, the
    // editor and the overlay show the same style.
    function test_eachStyleEditIsStoredOnce_data() {
        return [ { tag: "popover", popover: true }, { tag: "floating card", popover: false } ]
    }
    function test_eachStyleEditIsStoredOnce(data) {
        loadClip("字幕 Subtitle")
        player.subtitleEnabled = true
        verify(Fixture.countStyleWrites())
        let editor
        if (data.popover) {
            clickCentre(item("subtitleSettingsButton"))
            const popover = item("playerPane").stylePopover
            tryVerify(() => popover.opened)
            editor = popover.contentItem
        } else {
            player.showSubtitlePanel = true
            const loader = item("floatingPanelLoader")
            tryVerify(() => loader.item && loader.opacity === 1)
            editor = loader.item
        }
        const overlay = item("subtitleOverlayLoader").item
        const edits = [["preset3", "#FFFF99"], ["sizeButton24", "#FFFF99"], ["preset4", "#003366CC"],
                       ["preset1", "#FFFFFF80"], ["resetStyleButton", "#00000080"]]
        for (const [name, background] of edits) {
            const control = findChild(editor, name)
            verify(control, name)
            // The reset sits at the end of a scrolled list: pressed through its handler.
            if (name === "resetStyleButton")
                control.clicked()
            else
                clickCentre(control)
            compare(player.subtitleBackgroundColor, background, name)
            compare(overlay.model.backgroundColor, background, name)
            compare(overlay.model.fontPointSize, player.subtitleFontSize, name)
        }
        tryVerify(() => Fixture.storedSubtitleBackground() === "#00000080", 5000)
        verify(Fixture.roundTrip())
        compare(Fixture.styleWrites(), edits.map(edit => edit[1]))
        compare(player.subtitleFontSize, 16)
        compare(overlay.model.fontColor, "#FFFFFF")
    }

    // The card's edits reach the window's database.
    function test_floatingPanelSavesIntoTheWindowsDatabase() {
        loadClip("")
        player.subtitleEnabled = true
        player.showSubtitlePanel = true
        const loader = item("floatingPanelLoader")
        tryVerify(() => loader.item && loader.opacity === 1)
        clickCentre(findChild(loader.item, "preset3"))
        tryVerify(() => findChild(loader.item, "savedMark").visible)
        compare(Fixture.storedSubtitleBackground(), "#FFFF99")
    }

    // Space plays and pauses wherever the keyboard is: a clicked button keeps no focus to
    // press again, and the seek bar leaves Space alone.
    function test_spacePlaysAndPausesWhereverTheKeyboardIs_data() {
        return [
            { tag: "after the style gear and Escape", before: "gear" },
            { tag: "after a tab", before: "tab" },
            { tag: "after a row's play button", before: "rowPlay" },
            { tag: "while the seek bar has focus", before: "seekBar" },
        ]
    }

    function test_spacePlaysAndPausesWhereverTheKeyboardIs(data) {
        loadClip("字幕 Subtitle")
        player.subtitleEnabled = true
        const popover = item("playerPane").stylePopover
        if (data.before === "gear") {
            clickCentre(item("subtitleSettingsButton"))
            tryVerify(() => popover.opened)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !popover.visible)
        } else if (data.before === "tab") {
            clickCentre(item("tab_summary"))
            clickCentre(item("tab_transcript"))
        } else if (data.before === "rowPlay") {
            const button = findChild(item("videoRow_" + player.currentVideoId), "playButton")
            clickCentre(button)
            verify(player.isPlaying)
            clickCentre(button)
            verify(!player.isPlaying)
        } else {
            const bar = item("seekBar")
            // As Tab puts it there: the bar shows its ring.
            bar.forceActiveFocus(Qt.TabFocusReason)
            verify(bar.visualFocus)
            verify(findChild(bar, "focusRing").visible)
        }
        // No button clicked on the way holds the keyboard.
        verify(!(window.activeFocusItem instanceof AbstractButton), String(window.activeFocusItem))
        verify(!player.isPlaying)
        keyClick(Qt.Key_Space)
        verify(player.isPlaying)
        keyClick(Qt.Key_Space)
        verify(!player.isPlaying)
        verify(!popover.visible)
        verify(!player.showSubtitleColorPanel)
    }

    // In a text field Space is a character, and playback stays as it is.
    function test_spaceTypesInATextField() {
        loadClip("")
        const field = item("projectSearchField")
        clickCentre(field)
        verify(field.activeFocus)
        keyClick("a")
        keyClick(Qt.Key_Space)
        keyClick("b")
        compare(field.text, "a b")
        verify(!player.isPlaying)
    }
}
