import QtQuick
import QtQuick.Controls
import QtTest
import Kelvarion
import KelvarionPanelsTest

// The study panels over the real view models. Their services are real down to the edge: a
// temporary database, a loopback provider, an in-memory keyring, and for the job's progress
// a scripted extraction and recognizer that hold a run where the panel is looked at.
TestCase {
    id: testCase
    name: "StudyPanels"
    when: windowShown
    // The panels are drawn inside the test case, so it must be drawn itself.
    visible: true
    width: 900
    height: 700

    readonly property string markup: "<b>bold</b><img src=\"http://127.0.0.1:" + PanelFixture.port + "/x.png\">"

    Component { id: tabsView; TextTabsView {} }
    Component { id: transcriptView; TranscriptView {} }
    Component { id: progressView; TranscriptionProgressView {} }
    Component { id: summaryView; SummaryView {} }
    Component { id: assistantView; AssistantChatView {} }
    Component { id: listener; NotificationListener {} }

    function make(component, properties) {
        const object = createTemporaryObject(component, testCase, properties || {})
        verify(object)
        return object
    }
    function show(component, properties) {
        const view = make(component, Object.assign({ width: testCase.width, height: testCase.height }, properties))
        waitForRendering(view)
        // The study tabs make their first panel a piece at a time between frames.
        if (view.contentReady !== undefined)
            tryVerify(() => view.contentReady)
        return view
    }
    function child(parent, name) {
        const found = findChild(parent, name)
        verify(found, name)
        return found
    }
    // The real application state over a fresh world: no video, or one video of the given
    // transcription status, selected.
    function appStateWith(status) {
        PanelFixture.buildWorld(status ? [{ title: "A", segments: [], status: status }] : [])
        return PanelFixture.appState
    }
    // The real summary, chat and settings view models over the world built last, asking a
    // provider that answers with `answer`; the keyring holds a key and has answered.
    function buildAssistant(answer) {
        PanelFixture.buildAssistant(answer || "")
        const settings = PanelFixture.assistantSettings
        tryVerify(() => settings.keyringAnswered)
        verify(settings.aiFeaturesReady)
        return settings
    }
    // Types a question into the assistant panel and sends it with Return.
    function ask(view, question) {
        const field = child(view, "questionField")
        field.forceActiveFocus()
        field.text = question
        keyClick(Qt.Key_Return)
    }
    // The last message's bubble ends inside the visible part of the list.
    function lastBubbleShown(list) {
        const last = list.itemAtIndex(list.count - 1)
        return last !== null && last.y >= list.contentY - 1 && last.y + last.height <= list.contentY + list.height + 1
    }
    function bubbleTexts(list) {
        const texts = []
        for (let row = 0; row < list.count; ++row) {
            list.positionViewAtIndex(row, ListView.Contain)
            texts.push(list.itemAtIndex(row).messageText)
        }
        return texts
    }

    function init() {
        PanelFixture.setLanguage("zh-Hans")
    }

    function test_tabsStartOnTranscriptAndSwitch() {
        PanelFixture.buildWorld([{ title: "第一课", segments: ["一", "二"],
                                   summary: { overview: "概述", keyPoints: ["要点"], actionItems: [] } }])
        const settings = buildAssistant()
        const transcript = PanelFixture.transcriptViewModel
        const summary = PanelFixture.summaryViewModel
        verify(summary.hasContent)
        const view = show(tabsView, { transcriptViewModel: transcript, summaryViewModel: summary,
                                      audioProcessingViewModel: PanelFixture.audioProcessingViewModel,
                                      settingsViewModel: settings, appState: PanelFixture.appState })
        const content = child(view, "tabContent")
        const transcriptTab = child(view, "tab_transcript")
        const summaryTab = child(view, "tab_summary")
        compare(content.item.objectName, "transcriptView")
        compare(child(view, "tabStatus").text, transcript.statusText)
        verify(transcript.statusText !== "")
        compare(child(transcriptTab, "tabBar").color, AppPalette.primary)
        compare(child(summaryTab, "tabBar").color, Qt.rgba(0, 0, 0, 0))
        compare(child(transcriptTab, "tabTitle").color, AppPalette.primary)
        compare(child(summaryTab, "tabTitle").color, AppPalette.textSecondary)
        // The tabs touch: each is as wide as its label, the second starts where the first ends.
        compare(transcriptTab.width, child(transcriptTab, "tabTitle").parent.width)
        compare(summaryTab.x, transcriptTab.x + transcriptTab.width)

        // The whole label is the button: a click on the transparent bar selects too.
        const bar = child(summaryTab, "tabBar")
        mouseClick(bar, bar.width / 2, 1)
        compare(content.item.objectName, "summaryView")
        compare(child(view, "tabStatus").text, summary.lastUpdatedText)
        verify(summary.lastUpdatedText !== transcript.statusText)
        compare(child(summaryTab, "tabBar").color, AppPalette.primary)
        compare(child(transcriptTab, "tabBar").color, Qt.rgba(0, 0, 0, 0))

        mouseClick(summaryTab)
        compare(content.item.objectName, "summaryView")
        mouseClick(transcriptTab)
        compare(content.item.objectName, "transcriptView")
        compare(child(view, "tabStatus").text, transcript.statusText)
    }

    // The bar under a tab is as wide as its title, also after the language changed.
    function test_tabBarFollowsTitleAfterLanguageSwitch() {
        PanelFixture.setLanguage("en")
        const state = appStateWith(null)
        const settings = buildAssistant()
        const view = show(tabsView, { transcriptViewModel: PanelFixture.transcriptViewModel,
                                      audioProcessingViewModel: PanelFixture.audioProcessingViewModel,
                                      summaryViewModel: PanelFixture.summaryViewModel, settingsViewModel: settings,
                                      appState: state })
        const tab = child(view, "tab_transcript")
        const bar = child(tab, "tabBar")
        const titleRow = child(tab, "tabTitle").parent
        compare(bar.width, titleRow.width)
        const english = bar.width
        PanelFixture.setLanguage("zh-Hans")
        tryVerify(() => titleRow.width < english)
        compare(bar.width, titleRow.width)
    }

    // The stage of the real job: idle, held in its extraction, held at its first piece.
    function test_progressStages_data() {
        return [
            { tag: "idle", run: false, holdExtraction: false, title: "common.processing", line: "transcript.preparing_task" },
            { tag: "extracting", run: true, holdExtraction: true, title: "transcript.extracting_audio", line: "transcript.extracting_description" },
            { tag: "transcribing", run: true, holdExtraction: false, title: "transcript.transcribing_audio", line: "" }
        ]
    }
    function test_progressStages(data) {
        const audio = PanelFixture.buildJob()
        const view = show(progressView, { audioProcessingViewModel: audio })
        if (data.run) {
            PanelFixture.startRun(1, 0, data.holdExtraction)
            tryVerify(() => data.holdExtraction ? PanelFixture.extractionHeld() : PanelFixture.recognizerHeld(), 20000)
        }
        compare(child(view, "stageTitle").text, qsTrId(data.title))
        compare(child(view, "stageDescription").visible, data.line !== "")
        if (data.line !== "")
            compare(child(view, "stageDescription").text, qsTrId(data.line))
        if (data.run && !data.holdExtraction) {
            // The only piece runs: its bar stays empty, as the run's 20 % says.
            compare(child(view, "segmentProgressText").text,
                    PanelRules.fill(qsTrId("transcript.segment_progress"), [1, 1]))
            compare(child(view, "segmentProgressBar").position, 0)
        }
        if (!data.run) {
            verify(!child(view, "jobMessage").visible)
            verify(!child(view, "segmentProgress").visible)
            verify(!child(view, "elapsedTime").visible)
            return
        }
        PanelFixture.releaseExtraction()
        tryVerify(() => PanelFixture.recognizerHeld(), 20000)
        PanelFixture.releaseRecognizer()
        tryVerify(() => PanelFixture.runEnded(), 20000)
    }

    // A run of the real job, held in its extraction and then at its third of ten pieces: the
    // panel follows its stage, pieces, message and elapsed time, which go when the run ends.
    function test_progressPiecesAndElapsedTime() {
        const audio = PanelFixture.buildJob()
        const view = show(progressView, { audioProcessingViewModel: audio })
        PanelFixture.startRun(10, 2, true)
        tryVerify(() => PanelFixture.extractionHeld())
        compare(child(view, "stageTitle").text, qsTrId("transcript.extracting_audio"))
        compare(child(view, "jobMessage").text, "提取音频中...")
        verify(!child(view, "segmentProgress").visible)
        verify(!child(view, "elapsedTime").visible)

        PanelFixture.releaseExtraction()
        tryVerify(() => PanelFixture.recognizerHeld(), 20000)
        compare(child(view, "stageTitle").text, qsTrId("transcript.transcribing_audio"))
        verify(child(view, "segmentProgress").visible)
        // Two pieces have ended; the third is running.
        compare(child(view, "segmentProgressBar").position, 0.2)
        compare(child(view, "segmentProgressText").text, PanelRules.fill(qsTrId("transcript.segment_progress"), [3, 10]))
        compare(child(view, "jobMessage").text, "转录第 3/10 段...")
        // The elapsed time is written by the job's own formatter and follows its clock.
        verify(child(view, "elapsedTime").visible)
        const elapsedText = () => PanelRules.fill(qsTrId("transcript.elapsed_time"),
                                                  [audio.formatDuration(audio.currentTranscriptionElapsedTime)])
        compare(child(view, "elapsedTime").text, elapsedText())
        const shown = child(view, "elapsedTime").text
        tryVerify(() => child(view, "elapsedTime").text !== shown, 5000, "the clock moves on")
        compare(child(view, "elapsedTime").text, elapsedText())

        PanelFixture.releaseRecognizer()
        tryVerify(() => PanelFixture.runEnded(), 20000)
        verify(!child(view, "elapsedTime").visible)
        verify(!audio.isTranscribing)
    }

    function transcriptPanel() {
        return show(transcriptView, { transcriptViewModel: PanelFixture.transcriptViewModel,
                                      audioProcessingViewModel: PanelFixture.audioProcessingViewModel,
                                      appState: PanelFixture.appState })
    }

    function test_transcriptScreens() {
        PanelFixture.buildWorld([])
        let view = transcriptPanel()
        verify(child(view, "noVideoSelectedView").visible)
        verify(!child(view, "startTranscriptionView").visible)

        PanelFixture.buildWorld([{ title: "没有转录", segments: [] }, { title: "有转录", segments: ["甲", "乙", "丙"] }])
        view = transcriptPanel()
        verify(child(view, "startTranscriptionView").visible)
        compare(child(view, "startDescription").text, PanelRules.fill(qsTrId("transcript.start_description"), ["没有转录"]))
        const start = child(view, "startButton")
        verify(start.width >= 140 && start.height >= 44)

        PanelFixture.appState.selectVideo(PanelFixture.videoIds[1])
        tryVerify(() => child(view, "transcriptScreen").visible)
        compare(child(view, "segmentList").count, 3)
        verify(!child(view, "transcriptionProgressView").visible)
        // A stored transcript still offers export; the badge needs a run that just ended.
        const list = child(view, "segmentList")
        verify(child(list.headerItem, "exportButton").visible)
        verify(!child(list.headerItem, "completionBadge").visible)
        verify(child(view, "copyAllButton").visible)

        PanelFixture.appState.selectVideo(PanelFixture.videoIds[0])
        tryVerify(() => child(view, "startTranscriptionView").visible)
    }

    // During a run the list holds only a part of the transcript, nothing stored: export and
    // copy all wait for the end.
    function test_exportWaitsForTheRunToEnd() {
        PanelFixture.buildWorld([{ title: "有转录", segments: ["甲", "乙"], audioSeconds: 150 }])
        const view = transcriptPanel()
        const list = child(view, "segmentList")
        tryVerify(() => list.count === 2)
        verify(child(list.headerItem, "exportButton").visible)
        // Held at its second piece of three.
        PanelFixture.giveWorldRecognizerItsModel(1)
        PanelFixture.transcriptViewModel.startTranscription()
        tryVerify(() => PanelFixture.worldRecognizerHeld(), 20000)
        tryVerify(() => child(view, "transcriptionProgressView").visible)
        verify(!child(list.headerItem, "exportButton").visible)
        verify(!child(view, "copyAllButton").visible)
        PanelFixture.releaseWorldRecognizer()
        tryVerify(() => !PanelFixture.transcriptViewModel.isTranscribing, 20000)
        tryVerify(() => child(list.headerItem, "exportButton").visible)
        verify(child(view, "copyAllButton").visible)
        compare(list.count, 3)
    }

    // A run that cannot start (here: the video has no file) says why on the start screen.
    function test_failedRunIsExplained() {
        PanelFixture.buildWorld([{ title: "没有文件", segments: [] }])
        const view = transcriptPanel()
        verify(!child(view, "startFailure").visible)
        mouseClick(child(view, "startButton"))
        tryVerify(() => child(view, "startTranscriptionView").visible && child(view, "startFailure").visible, 10000)
        const failure = child(view, "startFailure").text
        verify(failure !== "")
        compare(child(view, "startFailure").textFormat, Text.PlainText)
        // Still said after the job's clean-up has cleared its own error.
        const job = PanelFixture.audioProcessingViewModel
        verify(job.showError)
        tryVerify(() => !job.showError, 10000)
        compare(child(view, "startFailure").text, failure)
    }

    // A run that fails (the recognizer here has no model) leaves the stored transcript on
    // screen with the reason above it, and copy and export act on that transcript.
    function test_failedRunKeepsTheStoredTranscript() {
        PanelFixture.buildWorld([{ title: "有转录", segments: ["甲", "乙", "丙"] }, { title: "另一个", segments: ["丁"] }])
        const view = transcriptPanel()
        const list = child(view, "segmentList")
        tryVerify(() => list.count === 3)
        const banner = child(view, "transcriptFailure")
        verify(!banner.visible)
        const transcript = PanelFixture.transcriptViewModel
        transcript.startTranscription()
        tryVerify(() => !transcript.isTranscribing && transcript.failure !== "", 10000)
        verify(child(view, "transcriptScreen").visible)
        compare(list.count, 3)
        verify(banner.visible)
        compare(banner.text, transcript.failure)
        compare(banner.textFormat, Text.PlainText)
        verify(child(list.headerItem, "exportButton").visible)
        verify(child(view, "copyAllButton").visible)

        // Gone with another video, and not back with this one.
        const ids = PanelFixture.videoIds
        PanelFixture.appState.selectVideo(ids[1])
        tryVerify(() => list.count === 1)
        verify(!banner.visible)
        PanelFixture.appState.selectVideo(ids[0])
        tryVerify(() => list.count === 3)
        verify(!banner.visible)
    }

    // What the last export did is said under the video it was made for only.
    function test_exportNoticeBelongsToItsVideo() {
        PanelFixture.buildWorld([{ title: "A", segments: ["甲"] }, { title: "B", segments: ["乙"] }])
        const view = transcriptPanel()
        const list = child(view, "segmentList")
        tryVerify(() => list.count === 1)
        // The world's exporter refuses: the export fails and says so.
        mouseClick(child(list.headerItem, "exportButton"))
        const notice = child(list.headerItem, "exportFailure")
        tryVerify(() => notice.visible)
        PanelFixture.appState.selectVideo(PanelFixture.videoIds[1])
        tryVerify(() => PanelFixture.transcriptViewModel.videoId === PanelFixture.videoIds[1])
        verify(!child(list.headerItem, "exportFailure").visible)
        verify(!child(list.headerItem, "exportedPath").visible)
    }

    // Both onboarding screens in a wide column: the button as wide as the screen less 20 on
    // each side (no narrower cap), the feature rows 12 apart, one under the other.
    function test_onboardingLayout() {
        PanelFixture.buildSettings("", "", 401)
        const settings = PanelFixture.mainSettings(false)
        tryVerify(() => settings.keyringAnswered)
        const state = appStateWith(null)
        PanelFixture.buildAssistant("")
        const summary = show(summaryView, { summaryViewModel: PanelFixture.summaryViewModel, settingsViewModel: settings,
                                            appState: state, width: 900 })
        const assistant = show(assistantView, { chatViewModel: PanelFixture.chatViewModel, settingsViewModel: settings,
                                                appState: state, width: 900 })
        for (const screen of [child(summary, "summaryOnboardingView"), child(assistant, "aiOnboardingView")]) {
            compare(child(screen, "enableButton").width, screen.width - 40, screen.objectName)
            const list = child(screen, "featureList")
            const rows = []
            for (let i = 0; i < list.children.length; ++i)
                if (list.children[i].description !== undefined)
                    rows.push(list.children[i])
            compare(rows.length, 3, screen.objectName)
            for (let i = 1; i < rows.length; ++i)
                compare(rows[i].y - (rows[i - 1].y + rows[i - 1].height), 12, screen.objectName)
        }
    }

    // Both panels over the main window's settings view model: the onboarding until a key is
    // saved in the settings window, the panels after it, and one keyring read per save.
    function test_onboardingUntilSettingsSaved() {
        PanelFixture.buildSettings("", "", 401)
        const settings = PanelFixture.mainSettings(false)
        tryVerify(() => settings.keyringAnswered)
        const state = appStateWith(null)
        PanelFixture.buildAssistant("")
        const summary = show(summaryView, { summaryViewModel: PanelFixture.summaryViewModel, settingsViewModel: settings,
                                            appState: state, width: testCase.width / 2 })
        const assistant = show(assistantView, { chatViewModel: PanelFixture.chatViewModel, settingsViewModel: settings,
                                                appState: state, x: testCase.width / 2, width: testCase.width / 2 })
        verify(child(summary, "summaryOnboardingView").visible)
        verify(child(assistant, "aiOnboardingView").visible)
        mouseClick(child(summary, "enableButton"))
        verify(state.showingSettings)

        const sheet = openSettings()
        const reads = PanelFixture.keyringReads
        showAiPage(sheet)
        typeInto(inSheet(sheet, "apiKeyField"), "sk-new")
        mouseClick(inSheet(sheet, "settingsOkButton"))
        tryVerify(() => !sheet.visible)
        tryCompare(settings, "apiKey", "sk-new")
        verify(PanelFixture.roundTrip())
        compare(PanelFixture.keyringReads - reads, 1, "keyring reads for one save")
        verify(!child(summary, "summaryOnboardingView").visible)
        verify(child(summary, "summaryStateScreen").visible)
        compare(child(summary, "stateTitle").text, qsTrId("status.select_video_for_summary"))
        verify(!child(assistant, "aiOnboardingView").visible)
        verify(child(assistant, "chatArea").visible)

        // A key whose last test failed is not ready, however it got there.
        settings.testAPIKey()
        tryCompare(settings, "apiKeyTestSuccess", SettingsViewModel.Failed)
        verify(child(summary, "summaryOnboardingView").visible)
        verify(child(assistant, "aiOnboardingView").visible)
    }

    // A locked or refused keyring is said where the key is missed, the assistant panel and
    // the settings window, in its own sentence: it is not the same as having no key.
    function test_lockedKeyringIsSaidNotTakenForNoKey_data() {
        return [ { tag: "locked", locked: true }, { tag: "no key", locked: false } ]
    }
    function test_lockedKeyringIsSaidNotTakenForNoKey(data) {
        PanelFixture.buildSettings("", data.locked ? "sk-stored" : "", 200)
        if (data.locked)
            PanelFixture.lockKeyring()
        const settings = PanelFixture.mainSettings(false)
        PanelFixture.buildAssistant("")
        const assistant = show(assistantView, { chatViewModel: PanelFixture.chatViewModel, settingsViewModel: settings,
                                                appState: appStateWith(null) })
        tryVerify(() => settings.keyringAnswered)
        const sentence = "无法访问系统钥匙串（已锁定或被拒绝）"
        const said = child(assistant, "keyringError")
        compare(said.visible, data.locked)
        compare(said.text, data.locked ? sentence : "")
        verify(child(assistant, "aiOnboardingView").visible)
        if (PanelFixture.shotsWanted()) {
            waitForRendering(assistant)
            PanelFixture.shoot(assistant, "assistant_keyring_" + data.tag.replace(" ", "_"))
        }

        const sheet = openSettings()
        showAiPage(sheet)
        compare(inSheet(sheet, "apiKeyLoadError").visible, data.locked)
        compare(inSheet(sheet, "apiKeyLoadError").text, data.locked ? sentence : "")
        compare(inSheet(sheet, "apiKeyField").text, "")
        keyClick(Qt.Key_Escape)
        tryVerify(() => !sheet.visible)
    }

    // Until the keyring has answered, the panels say they are reading the key: neither the
    // onboarding ("not connected") nor "connected" shows before the answer is known.
    function test_nothingClaimedBeforeTheKeyringAnswers_data() {
        return [ { tag: "key stored", key: "sk-stored" }, { tag: "no key", key: "" } ]
    }
    function test_nothingClaimedBeforeTheKeyringAnswers(data) {
        PanelFixture.buildSettings("", data.key, 200)
        const settings = PanelFixture.mainSettings(true)
        const state = appStateWith(null)
        PanelFixture.buildAssistant("")
        const summary = show(summaryView, { summaryViewModel: PanelFixture.summaryViewModel, settingsViewModel: settings,
                                            appState: state, width: testCase.width / 2 })
        const assistant = show(assistantView, { chatViewModel: PanelFixture.chatViewModel, settingsViewModel: settings,
                                                appState: state, x: testCase.width / 2, width: testCase.width / 2 })
        verify(PanelFixture.roundTrip())
        verify(!settings.keyringAnswered)
        verify(child(summary, "summaryCheckingScreen").visible)
        verify(child(assistant, "aiCheckingView").visible)
        for (const name of ["summaryOnboardingView", "summaryStateScreen", "summaryReadyScreen"])
            verify(!child(summary, name).visible, name)
        for (const name of ["aiOnboardingView", "chatArea", "connectionMark"])
            verify(!child(assistant, name).visible, name)

        PanelFixture.releaseKeyReads()
        tryVerify(() => settings.keyringAnswered)
        verify(!child(summary, "summaryCheckingScreen").visible)
        verify(!child(assistant, "aiCheckingView").visible)
        const ready = data.key !== ""
        compare(child(summary, "summaryOnboardingView").visible, !ready)
        compare(child(summary, "summaryStateScreen").visible, ready)
        compare(child(assistant, "aiOnboardingView").visible, !ready)
        compare(child(assistant, "chatArea").visible, ready)
        compare(child(assistant, "connectionMark").visible, ready)
    }

    function test_summaryStateScreens_data() {
        return [
            { tag: "not started", status: "not_started", title: "status.transcript_required", line: "status.please_transcript_first" },
            { tag: "idle", status: "idle", title: "status.transcript_required", line: "status.please_transcript_first" },
            { tag: "running", status: "running", title: "status.transcript_in_progress", line: "status.summary_ready_after_transcript" },
            { tag: "in progress", status: "in_progress", title: "status.transcript_in_progress", line: "status.summary_ready_after_transcript" },
            { tag: "error", status: "error", title: "status.transcript_failed", line: "status.transcript_failed_summary" },
            { tag: "failed", status: "failed", title: "status.transcript_failed", line: "status.transcript_failed_summary" },
            { tag: "done without content", status: "done", title: "status.transcript_empty", line: "status.no_speech_detected" },
            { tag: "completed without content", status: "completed", title: "status.transcript_empty", line: "status.no_speech_detected" }
        ]
    }
    // A stored summary does not hide what the transcript's status says.
    function test_summaryStateScreens(data) {
        PanelFixture.buildWorld([{ title: "A", segments: [], status: data.status,
                                   summary: { overview: "旧的概述", keyPoints: [], actionItems: [] } }])
        const settings = buildAssistant()
        verify(PanelFixture.summaryViewModel.hasContent)
        const view = show(summaryView, { summaryViewModel: PanelFixture.summaryViewModel, settingsViewModel: settings,
                                         appState: PanelFixture.appState })
        verify(child(view, "summaryStateScreen").visible)
        verify(!child(view, "summaryCopyAllButton").visible)
        compare(child(view, "stateTitle").text, qsTrId(data.title))
        compare(child(view, "stateLine").text, qsTrId(data.line))
    }

    // The provider refuses with a body that looks like markup: the reason shows as text.
    function test_summaryGenerateFailureIsShown() {
        PanelFixture.buildWorld([{ title: "A", segments: ["甲"] }])
        const settings = buildAssistant()
        PanelFixture.answerProviderWith(400, testCase.markup)
        const summary = PanelFixture.summaryViewModel
        const view = show(summaryView, { summaryViewModel: summary, appState: PanelFixture.appState,
                                         settingsViewModel: settings })
        verify(child(view, "summaryReadyScreen").visible)
        verify(!child(view, "generateError").visible)
        mouseClick(child(view, "generateButton"))
        tryVerify(() => summary.hasError, 10000)
        compare(PanelFixture.assistantRequests, 1)
        verify(child(view, "generateError").visible)
        verify(summary.errorMessage.indexOf(testCase.markup) >= 0, summary.errorMessage)
        compare(child(view, "generateError").text, summary.errorMessage)
        compare(child(view, "generateError").textFormat, Text.PlainText)
    }

    // In the low pane of a 1440 x 900 screen the failure shows where the user just clicked,
    // without scrolling.
    function test_summaryFailureInViewInALowPane_data() {
        return [
            { tag: "one line", body: "{}" },
            { tag: "several lines", body: "请求失败：服务器返回了一个很长的错误说明，".repeat(6) }
        ]
    }
    function test_summaryFailureInViewInALowPane(data) {
        PanelFixture.buildWorld([{ title: "A", segments: ["甲"] }])
        const settings = buildAssistant()
        PanelFixture.answerProviderWith(401, data.body)
        const summary = PanelFixture.summaryViewModel
        const view = show(summaryView, { summaryViewModel: summary, appState: PanelFixture.appState,
                                         settingsViewModel: settings, width: 600, height: 300 })
        mouseClick(child(view, "generateButton"))
        tryVerify(() => summary.hasError, 10000)
        const error = child(view, "generateError")
        verify(error.visible)
        waitForRendering(view)
        const top = error.mapToItem(view, 0, 0).y
        verify(top >= 0 && top + error.height <= view.height, "error at " + top + ".." + (top + error.height))
    }

    // The study pane under the player is 360 high in the window, as wide as the centre column
    // of a 1296 x 810 or a 1440 x 900 window. A generation refused by the provider shows its
    // reason whole, and the button to try again, both without scrolling by hand.
    function test_summaryFailureAndRetryInView_data() {
        const rows = []
        for (const language of ["zh-Hans", "en"])
            for (const size of [{ name: "1296x810", width: 453 }, { name: "1440x900", width: 597 }])
                rows.push({ tag: language + " " + size.name, language: language, width: size.width })
        return rows
    }
    function test_summaryFailureAndRetryInView(data) {
        PanelFixture.setLanguage(data.language)
        PanelFixture.buildWorld([{ title: "光合作用", segments: ["植物", "阳光"] }])
        buildAssistant()
        PanelFixture.answerProviderWith(401, '{"error":{"message":"Authentication Fails (no such user)","type":"authentication_error","param":null,"code":"invalid_request_error"}}')
        const view = show(tabsView, { transcriptViewModel: PanelFixture.transcriptViewModel,
                                      audioProcessingViewModel: PanelFixture.audioProcessingViewModel,
                                      summaryViewModel: PanelFixture.summaryViewModel,
                                      settingsViewModel: PanelFixture.assistantSettings,
                                      appState: PanelFixture.appState, width: data.width, height: 360 })
        mouseClick(child(view, "tab_summary"))
        const summary = child(view, "summaryView")
        tryVerify(() => child(summary, "summaryReadyScreen").visible, 5000)
        mouseClick(child(summary, "generateButton"))
        tryVerify(() => PanelFixture.summaryViewModel.hasError, 10000)
        const error = child(summary, "generateError")
        verify(error.visible)
        verify(error.text.indexOf("401") >= 0, error.text)
        const shape = () => " (" + error.lineCount + " lines, " + error.width + " x " + error.height + " of "
                            + error.contentWidth + " x " + error.contentHeight + " in " + summary.width + ")"
        tryVerify(() => error.lineCount >= 2, 10000, "a reason on several lines" + shape()) // once laid out
        waitForRendering(summary)
        const inView = item => {
            const top = item.mapToItem(summary, 0, 0).y
            return top >= 0 && top + item.height <= summary.height + 0.5
        }
        tryVerify(() => inView(error), 10000, "the reason is in view")
        verify(error.height >= error.contentHeight - 0.5 && error.width <= summary.width,
               "every line of the reason is drawn" + shape())
        verify(inView(child(summary, "generateButton")), "the button is in view")
        PanelFixture.setLanguage("zh-Hans")
    }

    // The summary panel over the view model the application builds: a click asks the
    // provider, and its answer shows in the panel and stays in the database.
    function test_summaryFromTheProvider() {
        PanelFixture.buildWorld([{ title: "光合作用", segments: ["植物", "阳光"] }])
        const settings = buildAssistant("## 核心摘要\n这是一节关于光合作用的课。\n## 关键要点\n- 叶绿体吸收光\n## 行动建议\n- 画一张示意图")
        const summary = PanelFixture.summaryViewModel
        verify(summary)
        const view = show(summaryView, { summaryViewModel: summary, appState: PanelFixture.appState,
                                         settingsViewModel: settings })
        tryVerify(() => child(view, "summaryReadyScreen").visible, 5000)
        mouseClick(child(view, "generateButton"))
        tryVerify(() => child(view, "summaryContent").visible, 10000)
        compare(PanelFixture.assistantRequests, 1)
        compare(child(view, "overviewText").text, "这是一节关于光合作用的课。")
        compare(child(view, "keyPointText").text, "叶绿体吸收光")
        compare(child(view, "actionItemText").text, "画一张示意图")
        verify(!child(view, "generateError").visible)
    }

    // The assistant panel over the real chat view model: a question typed and sent gets the
    // provider's answer as the next bubble.
    function test_chatWithTheProvider() {
        PanelFixture.buildWorld([{ title: "光合作用", segments: ["植物", "阳光"] }])
        const settings = buildAssistant("叶绿体。")
        const chat = PanelFixture.chatViewModel
        verify(chat)
        const view = show(assistantView, { chatViewModel: chat, appState: PanelFixture.appState,
                                           settingsViewModel: settings })
        const list = child(view, "messageList")
        compare(list.count, 0)
        const field = child(view, "questionField")
        field.forceActiveFocus()
        field.text = "光在哪里被吸收？"
        keyClick(Qt.Key_Return)
        compare(field.text, "")
        tryCompare(list, "count", 2, 10000)
        tryVerify(() => !chat.isLoading, 5000)
        verify(!child(view, "errorLine").visible)
        compare(PanelFixture.assistantRequests, 1)
        tryVerify(() => list.itemAtIndex(1) !== null, 5000)
        compare(list.itemAtIndex(0).messageText, "光在哪里被吸收？")
        compare(list.itemAtIndex(1).messageText, "叶绿体。")
    }

    // The chat's own refusal (no video chosen) and the provider's, whose body looks like
    // markup, each show as text in the banner; a question taken clears it.
    function test_chatErrorLine() {
        PanelFixture.buildWorld([{ title: "A", segments: ["甲"] }])
        const settings = buildAssistant()
        PanelFixture.answerProviderWith(400, testCase.markup)
        const chat = PanelFixture.chatViewModel
        const state = PanelFixture.appState
        const view = show(assistantView, { chatViewModel: chat, settingsViewModel: settings, appState: state })
        verify(!child(view, "errorLine").visible)

        state.selectVideo("")
        tryVerify(() => !chat.hasVideoContent)
        ask(view, "问题")
        verify(child(view, "errorLine").visible)
        compare(child(view, "errorText").text, chat.errorMessage)
        verify(chat.errorMessage !== "")
        compare(child(view, "questionField").text, "问题")

        state.selectVideo(PanelFixture.videoIds[0])
        tryVerify(() => chat.hasVideoContent)
        ask(view, "问题")
        verify(!child(view, "errorLine").visible)
        tryVerify(() => chat.hasError, 10000)
        verify(child(view, "errorLine").visible)
        verify(chat.errorMessage.indexOf(testCase.markup) >= 0, chat.errorMessage)
        compare(child(view, "errorText").text, chat.errorMessage)
        compare(child(view, "errorText").textFormat, Text.PlainText)
    }

    // With no video selected the chat of the video before goes; the question typed stays in
    // its field (the chat refuses to send it under no video).
    function test_typedQuestionStaysWhenNoVideoIsSelected() {
        PanelFixture.buildWorld([{ title: "A", segments: ["甲"], chat: ["u:earlier", "a:answer"] }])
        const settings = buildAssistant()
        const chat = PanelFixture.chatViewModel
        const view = show(assistantView, { chatViewModel: chat, settingsViewModel: settings,
                                           appState: PanelFixture.appState })
        const list = child(view, "messageList")
        tryCompare(list, "count", 2)
        const field = child(view, "questionField")
        field.text = "还没发送的问题"
        PanelFixture.appState.selectVideo("")
        tryCompare(list, "count", 0)
        compare(field.text, "还没发送的问题")
    }

    // The banner takes its room from the list: the newest message moves up, whole, above it.
    function test_errorBannerLeavesNewestMessageInView_data() {
        return [ { tag: "one line: connection lost", status: 0, body: "" },
                 { tag: "several lines", status: 401, body: "{\"error\":{\"message\":\"Authentication Fails, Your api key is invalid\"}} ".repeat(4) } ]
    }
    function test_errorBannerLeavesNewestMessageInView(data) {
        const history = []
        for (let i = 0; i < 12; ++i)
            history.push((i % 2 === 0 ? "u:" : "a:") + "message " + i)
        PanelFixture.buildWorld([{ title: "A", segments: ["甲"] }, { title: "B", segments: ["乙"], chat: history }])
        const settings = buildAssistant()
        if (data.status === 0)
            PanelFixture.dropProviderConnections()
        else
            PanelFixture.answerProviderWith(data.status, data.body)
        const chat = PanelFixture.chatViewModel
        const view = show(assistantView, { chatViewModel: chat, settingsViewModel: settings,
                                           appState: PanelFixture.appState, width: 340 })
        const list = child(view, "messageList")
        PanelFixture.appState.selectVideo(PanelFixture.videoIds[1])
        tryCompare(list, "count", 12)
        tryVerify(() => lastBubbleShown(list) && !list.scrolling, 10000)
        ask(view, "message 12")
        tryVerify(() => chat.hasError, 10000)
        compare(list.count, 13)
        const banner = child(view, "errorLine")
        verify(banner.visible)
        tryVerify(() => {
            const last = list.itemAtIndex(list.count - 1)
            return last !== null && !list.scrolling && last.y + last.height <= list.contentY + list.height + 1
        }, 10000, "the newest message ends above the banner")
        const last = list.itemAtIndex(list.count - 1)
        const bottom = last.mapToItem(view, 0, last.height).y
        verify(bottom <= banner.mapToItem(view, 0, 0).y + 1, "message ends at " + bottom)
    }

    // A message the database refuses (here: the disk is full) stays on screen marked as not
    // saved, with the reason in the banner; a restart then shows what was stored: nothing.
    function test_unsavedChatMessageIsMarked() {
        PanelFixture.buildWorld([{ title: "光合作用", segments: ["植物", "阳光"] }])
        buildAssistant("叶绿体。".repeat(4000))
        const video = PanelFixture.videoIds[0]
        let view = show(assistantView, { chatViewModel: PanelFixture.chatViewModel, appState: PanelFixture.appState,
                                         settingsViewModel: PanelFixture.assistantSettings })
        PanelFixture.fillDisk()
        const field = child(view, "questionField")
        field.forceActiveFocus()
        field.text = "光在哪里被吸收？".repeat(2000)
        keyClick(Qt.Key_Return)
        const list = child(view, "messageList")
        tryCompare(list, "count", 2, 10000)
        tryVerify(() => !PanelFixture.chatViewModel.isLoading, 5000)
        // Marked once the failed save has come back from the database's thread.
        for (let row = 0; row < 2; ++row)
            tryVerify(() => list.itemAtIndex(row) !== null && child(list.itemAtIndex(row), "saveFailedMark").visible,
                      10000, "row " + row)
        tryVerify(() => child(view, "errorLine").visible, 10000)
        verify(child(view, "errorText").text.startsWith("消息未保存"), child(view, "errorText").text)
        compare(PanelFixture.storedChatMessages(video), 0)

        view.destroy()
        const settings = buildAssistant()
        view = show(assistantView, { chatViewModel: PanelFixture.chatViewModel, appState: PanelFixture.appState,
                                     settingsViewModel: settings })
        compare(child(view, "messageList").count, 0)
    }

    // A stored question with no answer after it (the application ended while waiting) is
    // marked when the chat is read again; answered ones are not.
    function test_unansweredQuestionMarkedAfterRestart() {
        PanelFixture.buildWorld([{ title: "光合作用", segments: ["植物"], chat: ["u", "a", "u"] }])
        const settings = buildAssistant()
        const view = show(assistantView, { chatViewModel: PanelFixture.chatViewModel, appState: PanelFixture.appState,
                                           settingsViewModel: settings })
        const list = child(view, "messageList")
        // The chat is read on the database's thread.
        tryCompare(list, "count", 3, 10000)
        const marks = []
        for (let row = 0; row < 3; ++row) {
            tryVerify(() => list.itemAtIndex(row) !== null, 5000)
            const bubble = list.itemAtIndex(row)
            marks.push(child(bubble, "unansweredMark").visible)
            verify(!child(bubble, "saveFailedMark").visible)
        }
        compare(marks, [false, false, true])
    }

    function test_sendRules() {
        PanelFixture.buildWorld([{ title: "A", segments: ["甲"] }, { title: "B", segments: [] }])
        const settings = buildAssistant("answer")
        PanelFixture.holdProviderAnswers(true)
        const chat = PanelFixture.chatViewModel
        const view = show(assistantView, { chatViewModel: chat, settingsViewModel: settings, appState: PanelFixture.appState })
        const list = child(view, "messageList")
        const field = child(view, "questionField")
        const button = child(view, "sendButton")
        verify(!button.enabled)

        // Blanks enable the button but send nothing, and stay.
        field.text = "   "
        verify(button.enabled)
        mouseClick(button)
        field.forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(list.count, 0)
        compare(field.text, "   ")

        // Trimmed on the way out; the field empties once the chat took it.
        field.text = "  what is it?  "
        keyClick(Qt.Key_Return)
        compare(bubbleTexts(list), ["what is it?"])
        compare(field.text, "")

        // While an answer is awaited only the send button waits: Return and the quick actions
        // still send, and every answer arrives.
        tryCompare(PanelFixture, "assistantRequests", 1, 10000)
        verify(chat.isLoading)
        field.text = "again"
        verify(!button.enabled)
        mouseClick(button)
        compare(list.count, 1)
        compare(field.text, "again")
        field.forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(bubbleTexts(list), ["what is it?", "again"])
        compare(field.text, "")
        const quick = child(view, "quickAction_summarize")
        verify(quick.enabled)
        mouseClick(quick)
        compare(list.count, 3)
        tryCompare(PanelFixture, "assistantRequests", 3, 10000)
        PanelFixture.releaseProviderAnswers()
        tryVerify(() => !chat.isLoading && list.count === 6, 10000)

        mouseClick(child(view, "quickAction_takeNotes"))
        compare(list.count, 7)
        tryCompare(PanelFixture, "assistantRequests", 4, 10000)
        PanelFixture.releaseProviderAnswers()
        tryVerify(() => !chat.isLoading, 10000)

        // A refused question (this video has no transcript) stays in the field.
        PanelFixture.appState.selectVideo(PanelFixture.videoIds[1])
        tryCompare(list, "count", 0)
        field.text = "again"
        mouseClick(button)
        compare(field.text, "again")
        verify(chat.hasError)
        compare(list.count, 0)
        compare(PanelFixture.assistantRequests, 4)
    }

    function test_lastBubbleInViewAfterAppend() {
        const history = []
        for (let i = 0; i < 30; ++i)
            history.push((i % 2 === 0 ? "u:" : "a:") + "message " + i)
        PanelFixture.buildWorld([{ title: "A", segments: ["甲"] }, { title: "B", segments: ["乙"], chat: history }])
        const settings = buildAssistant("a longer answer ".repeat(20))
        PanelFixture.holdProviderAnswers(true)
        const chat = PanelFixture.chatViewModel
        const view = show(assistantView, { chatViewModel: chat, settingsViewModel: settings, appState: PanelFixture.appState })
        const list = child(view, "messageList")
        verify(child(view, "emptyChatText").visible)
        PanelFixture.appState.selectVideo(PanelFixture.videoIds[1])
        tryCompare(list, "count", 30)
        verify(!child(view, "emptyChatText").visible)
        tryVerify(() => lastBubbleShown(list) && !list.scrolling, 10000)
        const lastInView = () => {
            const last = list.itemAtIndex(list.count - 1)
            return last !== null && last.y + last.height <= list.contentY + list.height + 1
                   && last.y + last.height > list.contentY + list.height / 2
        }
        // The question, then the answer, ends inside the visible part of the list, the
        // loading line under the question while the answer is awaited.
        ask(view, "question")
        compare(list.count, 31)
        tryVerify(() => chat.isLoading, 10000)
        tryVerify(lastInView, 10000)
        tryCompare(PanelFixture, "assistantRequests", 1, 10000)
        PanelFixture.releaseProviderAnswers()
        tryCompare(list, "count", 32, 10000)
        tryVerify(lastInView, 10000)
    }

    // A history read for the selected video (the rows replaced at once) shows its last
    // message, and a short one shows whole: nothing is scrolled out of the list. At start-up
    // the history arrives while the key is still being read from the keyring, so the chat
    // is hidden behind the onboarding screen.
    function test_loadedHistoryInView_data() {
        return [ { tag: "short", count: 2, hidden: false }, { tag: "long", count: 30, hidden: false },
                 { tag: "one, read while hidden", count: 1, hidden: true },
                 { tag: "short, read while hidden", count: 2, hidden: true },
                 { tag: "long, read while hidden", count: 30, hidden: true } ]
    }
    function test_loadedHistoryInView(data) {
        const history = []
        for (let i = 0; i < data.count; ++i)
            history.push((i % 2 === 0 ? "u:" : "a:") + "message " + i)
        PanelFixture.buildWorld([{ title: "A", segments: ["甲"] }, { title: "B", segments: ["乙"], chat: history }])
        PanelFixture.buildAssistant("", "sk-test", data.hidden)
        const settings = PanelFixture.assistantSettings
        if (!data.hidden)
            tryVerify(() => settings.keyringAnswered)
        const chat = PanelFixture.chatViewModel
        const view = show(assistantView, { chatViewModel: chat, settingsViewModel: settings, appState: PanelFixture.appState })
        const list = child(view, "messageList")
        compare(list.count, 0)
        PanelFixture.appState.selectVideo(PanelFixture.videoIds[1])
        tryCompare(list, "count", data.count)
        if (data.hidden) {
            // The key comes from the keyring a moment later, while the list would still be
            // gliding to where it thought the end was.
            verify(!settings.keyringAnswered)
            tryVerify(() => list.scrollPending, 10000, "the hidden list waits to scroll")
            PanelFixture.releaseAssistantKeyRead()
            tryVerify(() => settings.aiFeaturesReady)
        }
        const inView = index => {
            const bubble = list.itemAtIndex(index)
            return bubble !== null && bubble.y >= list.contentY - 1 && bubble.y + bubble.height <= list.contentY + list.height + 1
        }
        tryVerify(() => inView(data.count - 1), 10000, "the last message is in view")
        tryVerify(() => !list.scrolling, 10000, "the glide has ended")
        verify(inView(data.count - 1), "the last message stays in view")
        if (data.count === 2)
            verify(inView(0), "the first message is in view")
    }

    // Outside text shows as typed and nothing is fetched for it.
    function test_markupStaysText() {
        PanelFixture.buildWorld([{ title: testCase.markup, segments: [testCase.markup],
                                   summary: { overview: testCase.markup, keyPoints: [testCase.markup],
                                              actionItems: [testCase.markup] },
                                   chat: ["a:" + testCase.markup, "u:" + testCase.markup] }])
        const settings = buildAssistant()
        PanelFixture.answerProviderWith(400, testCase.markup)
        const transcriptView = transcriptPanel()
        tryVerify(() => findChild(child(transcriptView, "segmentList"), "segmentText") !== null)
        compare(findChild(child(transcriptView, "segmentList"), "segmentText").text, testCase.markup)

        const summary = PanelFixture.summaryViewModel
        const summaryPanel = show(summaryView, { summaryViewModel: summary, settingsViewModel: settings,
                                                 appState: PanelFixture.appState })
        verify(child(summaryPanel, "summaryContent").visible)
        compare(child(summaryPanel, "overviewText").text, testCase.markup)
        compare(child(summaryPanel, "keyPointText").text, testCase.markup)
        compare(child(summaryPanel, "actionItemText").text, testCase.markup)

        const chat = PanelFixture.chatViewModel
        const chatPanel = show(assistantView, { chatViewModel: chat, settingsViewModel: settings,
                                                appState: PanelFixture.appState })
        compare(child(chatPanel, "messageText").text, testCase.markup)
        ask(chatPanel, testCase.markup)
        tryVerify(() => chat.hasError, 10000)
        verify(chat.errorMessage.indexOf(testCase.markup) >= 0, chat.errorMessage)
        compare(child(chatPanel, "errorText").text, chat.errorMessage)

        waitForRendering(chatPanel)
        verify(PanelFixture.probeConnections())
        compare(PanelFixture.connections, 0)
    }

    // Pictures for a look by eye: KV_PANEL_SHOTS=<folder> (run under Xvfb or offscreen).
    function test_zz_pictures() {
        if (!PanelFixture.shotsWanted())
            skip("KV_PANEL_SHOTS is not set")
        const title = "第一讲：线性代数 Linear algebra"
        const summaryAnswer = "## 核心摘要\n本讲介绍向量空间与线性映射的基本概念，并通过例子说明矩阵如何表示线性变换。This lecture introduces vector spaces.\n"
                              + "## 关键要点\n- 向量空间的八条公理\n- 线性映射保持加法与数乘\n- 矩阵是线性映射在基下的表示\n"
                              + "## 行动建议\n- 完成课后习题 1-5\n- 复习基变换公式"
        for (const language of ["zh-Hans", "en"]) {
            PanelFixture.setLanguage(language)
            const tag = language === "en" ? "en" : "zh"
            const texts = []
            for (let i = 0; i < 12; ++i)
                texts.push(i % 3 === 0 ? "这是第 " + i + " 段转录文本，内容比较长，用来看看换行之后的样子是否整齐。" : "Segment " + i + " of the transcript.")
            // The last three videos give the summary's screens for their statuses.
            PanelFixture.buildWorld([{ title: title, segments: [] }, { title: "第二讲", segments: texts },
                                     { title: title, segments: [], status: "running" },
                                     { title: title, segments: [], status: "failed" },
                                     { title: title, segments: [], status: "done" }])
            const settings = buildAssistant(summaryAnswer)
            const summary = PanelFixture.summaryViewModel
            const state = PanelFixture.appState
            const ids = PanelFixture.videoIds
            let view = show(tabsView, { transcriptViewModel: PanelFixture.transcriptViewModel,
                                        audioProcessingViewModel: PanelFixture.audioProcessingViewModel,
                                        summaryViewModel: summary, settingsViewModel: settings, appState: state,
                                        width: 960, height: 420 })
            PanelFixture.shoot(view, tag + "_transcript_start")
            state.selectVideo(ids[1])
            waitForRendering(view)
            PanelFixture.shoot(view, tag + "_transcript_stored")
            state.selectVideo("")
            waitForRendering(view)
            PanelFixture.shoot(view, tag + "_transcript_no_video")

            const audio = PanelFixture.buildJob()
            const progress = show(progressView, { audioProcessingViewModel: audio, width: 960, height: 360 })
            PanelFixture.shoot(progress, tag + "_progress_preparing")
            PanelFixture.startRun(10, 2, true)
            tryVerify(() => PanelFixture.extractionHeld())
            PanelFixture.shoot(progress, tag + "_progress_extracting")
            PanelFixture.releaseExtraction()
            tryVerify(() => PanelFixture.recognizerHeld(), 20000)
            PanelFixture.shoot(progress, tag + "_progress_transcribing")
            progress.compact = true
            progress.height = progress.implicitHeight
            PanelFixture.shoot(progress, tag + "_progress_compact")
            PanelFixture.releaseRecognizer()
            tryVerify(() => PanelFixture.runEnded(), 20000)

            view = show(summaryView, { summaryViewModel: summary, settingsViewModel: settings, appState: state,
                                       width: 960, height: 360 })
            const screens = [
                ["summary_onboarding", () => { settings.apiKey = "" }],
                ["summary_select_video", () => { settings.apiKey = "sk-test"; state.selectVideo("") }],
                ["summary_transcript_required", () => { state.selectVideo(ids[0]) }],
                ["summary_transcribing", () => { state.selectVideo(ids[2]) }],
                ["summary_failed", () => { state.selectVideo(ids[3]) }],
                ["summary_empty", () => { state.selectVideo(ids[4]) }],
                ["summary_ready", () => { state.selectVideo(ids[1]) }],
                ["summary_ready_error", () => {
                    PanelFixture.answerProviderWith(401, '{"error":{"message":"Authentication Fails (no such user)"}}')
                    mouseClick(child(view, "generateButton"))
                    tryVerify(() => summary.hasError, 10000)
                }],
                ["summary_generating", () => {
                    PanelFixture.answerProviderWithReply(summaryAnswer)
                    PanelFixture.holdProviderAnswers(true)
                    mouseClick(child(view, "generateButton"))
                    tryVerify(() => summary.isLoading, 10000)
                }],
                ["summary_content", () => {
                    tryVerify(() => PanelFixture.heldProviderAnswers() === 1, 10000)
                    PanelFixture.releaseProviderAnswers()
                    tryVerify(() => summary.hasContent && !summary.isLoading, 10000)
                }]
            ]
            for (const [name, step] of screens) {
                step()
                waitForRendering(view)
                PanelFixture.shoot(view, tag + "_" + name)
            }

            const chat = PanelFixture.chatViewModel
            PanelFixture.holdProviderAnswers(false)
            PanelFixture.answerProviderWithReply("本讲的重点有三个：\n1. 向量空间的定义\n2. 线性映射\n3. 矩阵表示")
            settings.apiKey = ""
            let assistant = show(assistantView, { chatViewModel: chat, settingsViewModel: settings, appState: state,
                                                  width: 340, height: 760 })
            PanelFixture.shoot(assistant, tag + "_assistant_onboarding")
            settings.apiKey = "sk-test"
            PanelFixture.shoot(assistant, tag + "_assistant_empty")
            ask(assistant, "这一讲的重点是什么？")
            tryVerify(() => !chat.isLoading && chat.messages.count === 2, 10000)
            PanelFixture.holdProviderAnswers(true)
            ask(assistant, "Give me an example of a linear map, please.")
            tryVerify(() => chat.isLoading, 10000)
            waitForRendering(assistant)
            PanelFixture.shoot(assistant, tag + "_assistant_loading")
            PanelFixture.dropProviderConnections()
            PanelFixture.releaseProviderAnswers()
            tryVerify(() => !chat.isLoading, 10000)
            ask(assistant, "再问一次")
            tryVerify(() => chat.hasError, 10000)
            tryVerify(() => !child(assistant, "messageList").scrolling, 10000)
            waitForRendering(assistant)
            PanelFixture.shoot(assistant, tag + "_assistant_error")

            for (const status of [200, 401]) {
                PanelFixture.buildSettings("", "sk-test-key", status)
                const sheet = openSettings()
                PanelFixture.shoot(testCase.parent, tag + "_settings_general")
                showAiPage(sheet)
                mouseClick(inSheet(sheet, "advancedDisclosure"))
                mouseClick(inSheet(sheet, "testButton"))
                tryVerify(() => inSheet(sheet, "testResult").visible)
                PanelFixture.shoot(testCase.parent, tag + "_settings_ai_" + status)
                mouseClick(inSheet(sheet, "category_2"))
                waitForRendering(sheet.contentItem)
                PanelFixture.shoot(testCase.parent, tag + "_settings_about")
                keyClick(Qt.Key_Escape)
                tryVerify(() => !sheet.visible)
            }
        }
        PanelFixture.setLanguage("zh-Hans")
    }

    // ---- The settings window over real services ----

    Component { id: settingsWindow; AppSettingsView {} }

    function openSettings() {
        const sheet = make(settingsWindow, { settingsViewModelFactory: PanelFixture.settingsViewModelFactory,
                                             localizationService: PanelFixture.localizationService })
        sheet.open()
        tryVerify(() => sheet.opened)
        // The stored settings and the key are read off the window's thread, each in its own time.
        tryVerify(() => !sheet.viewModel.isLoadingSettings)
        tryVerify(() => !sheet.viewModel.isLoadingAPIKey)
        return sheet
    }
    function inSheet(sheet, name) {
        const found = findChild(sheet.contentItem, name)
        verify(found, name)
        return found
    }
    function showAiPage(sheet) {
        mouseClick(inSheet(sheet, "category_1"))
        tryVerify(() => findChild(sheet.contentItem, "aiSettingsView") !== null)
    }
    function typeInto(field, text) {
        field.forceActiveFocus()
        field.selectAll()
        keyClick(Qt.Key_Delete)
        for (const c of text)
            keyClick(c)
    }
    function settingsJson() {
        const text = PanelFixture.settingsFile()
        return text === "" ? null : JSON.parse(text)
    }

    function test_settingsCancelWritesAndPostsNothing() {
        PanelFixture.buildSettings("", "sk-old", 200)
        const sheet = openSettings()
        compare(sheet.viewModel.selectedCategory, 0)
        verify(findChild(sheet.contentItem, "generalSettingsView"))
        showAiPage(sheet)
        sheet.viewModel.provider = "openai"
        sheet.viewModel.providerChanged()
        typeInto(inSheet(sheet, "apiKeyField"), "sk-new")
        mouseClick(inSheet(sheet, "settingsCancelButton"))
        tryVerify(() => !sheet.visible)
        verify(PanelFixture.roundTrip())
        compare(PanelFixture.settingsFile(), "")
        compare(PanelFixture.storedKey(), "sk-old")
        compare(PanelFixture.keyringWrites(), 0)
        compare(PanelFixture.settingsNotifications, 0)

        // Escape is Cancel too.
        const again = openSettings()
        compare(again.viewModel.provider, "deepseek")
        compare(again.viewModel.selectedCategory, 0)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !again.visible)
        compare(PanelFixture.settingsNotifications, 0)
    }

    // OK takes what the fields hold, brings it into range, saves once and closes.
    function test_settingsOkValidatesAndSavesOnce() {
        PanelFixture.buildSettings("", "", 200)
        const sheet = openSettings()
        showAiPage(sheet)
        mouseClick(inSheet(sheet, "advancedDisclosure"))
        verify(inSheet(sheet, "advancedSettings").visible)
        typeInto(inSheet(sheet, "apiKeyField"), "sk-1")
        typeInto(inSheet(sheet, "maxTokensField"), "0")
        typeInto(inSheet(sheet, "temperatureField"), "5")
        mouseClick(inSheet(sheet, "settingsOkButton"))
        tryVerify(() => !sheet.visible)
        const saved = settingsJson()
        verify(saved)
        compare(saved.aiSettings.maxTokens, 1)
        compare(saved.aiSettings.temperature, 2)
        compare(PanelFixture.storedKey(), "sk-1")
        compare(PanelFixture.settingsNotifications, 1)
    }

    // Return in a number field checks that field and leaves the window open; Return
    // elsewhere is OK.
    function test_settingsReturnInNumberFieldValidatesFirst() {
        PanelFixture.buildSettings("", "", 200)
        const sheet = openSettings()
        showAiPage(sheet)
        mouseClick(inSheet(sheet, "advancedDisclosure"))
        const tokens = inSheet(sheet, "maxTokensField")
        typeInto(tokens, "200000")
        keyClick(Qt.Key_Return)
        compare(sheet.viewModel.maxTokens, 128000)
        verify(sheet.visible)
        compare(PanelFixture.settingsNotifications, 0)
        const temperature = inSheet(sheet, "temperatureField")
        typeInto(temperature, "1.5")
        keyClick(Qt.Key_Return)
        compare(sheet.viewModel.temperature, 1.5)
        inSheet(sheet, "apiKeyField").forceActiveFocus()
        keyClick(Qt.Key_Return)
        tryVerify(() => !sheet.visible)
        compare(settingsJson().aiSettings.maxTokens, 128000)
        compare(PanelFixture.settingsNotifications, 1)
    }

    // Return on a closed menu is OK, as anywhere else on the page; on an open menu it
    // picks the highlighted entry and leaves the window open.
    function test_settingsReturnOnMenuIsOk_data() {
        return [ { tag: "provider", menu: "providerMenu" }, { tag: "model", menu: "modelMenu" } ]
    }
    function test_settingsReturnOnMenuIsOk(data) {
        PanelFixture.buildSettings("", "", 200)
        const sheet = openSettings()
        showAiPage(sheet)
        const menu = inSheet(sheet, data.menu)
        menu.forceActiveFocus()
        verify(menu.activeFocus)
        keyClick(Qt.Key_Space)
        tryVerify(() => menu.popup.opened)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Return)
        tryVerify(() => !menu.popup.visible)
        verify(sheet.visible)
        compare(PanelFixture.settingsNotifications, 0)
        const chosen = data.menu === "providerMenu" ? sheet.viewModel.provider : sheet.viewModel.modelName
        compare(chosen, menu.model[1])
        verify(menu.activeFocus)
        keyClick(Qt.Key_Return)
        tryVerify(() => !sheet.visible)
        compare(PanelFixture.settingsNotifications, 1)
        compare(data.menu === "providerMenu" ? settingsJson().aiSettings.provider : settingsJson().aiSettings.modelName, chosen)
    }

    function test_aiPageProviderModelAndKey() {
        PanelFixture.buildSettings('{"aiSettings":{"provider":"deepseek","modelName":"my-own-model","maxTokens":2000,"temperature":0.3},"version":1}',
                                   "sk-secret", 200)
        let sheet = openSettings()
        showAiPage(sheet)
        // An unknown stored model is kept and shown.
        compare(inSheet(sheet, "modelMenu").displayText, "my-own-model")
        compare(sheet.viewModel.apiKey, "sk-secret")

        // The eye swaps the field's masking and keeps the text.
        const key = inSheet(sheet, "apiKeyField")
        compare(key.echoMode, TextInput.Password)
        mouseClick(inSheet(sheet, "eyeButton"))
        compare(key.echoMode, TextInput.Normal)
        compare(key.text, "sk-secret")
        mouseClick(inSheet(sheet, "eyeButton"))
        compare(key.echoMode, TextInput.Password)
        compare(key.text, "sk-secret")

        mouseClick(inSheet(sheet, "testButton"))
        tryVerify(() => inSheet(sheet, "testResult").visible)
        verify(inSheet(sheet, "testResult").success)
        compare(inSheet(sheet, "testResultText").textFormat, Text.PlainText)

        // A provider change picks the new list's first model and drops the result.
        const providers = inSheet(sheet, "providerMenu")
        providers.activated(providers.model.indexOf("openai"))
        compare(sheet.viewModel.modelName, "gpt-4o")
        compare(inSheet(sheet, "modelMenu").displayText, "gpt-4o")
        verify(!inSheet(sheet, "testResult").visible)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !sheet.visible)

        // Through OK the unknown model stays as it was.
        sheet = openSettings()
        mouseClick(inSheet(sheet, "settingsOkButton"))
        tryVerify(() => !sheet.visible)
        compare(settingsJson().aiSettings.modelName, "my-own-model")
    }

    // The page keeps its sections together at the top: opening the advanced part adds
    // below them and moves nothing above it.
    function test_aiPageSectionsStayPacked() {
        PanelFixture.buildSettings("", "sk-1", 200)
        const sheet = openSettings()
        showAiPage(sheet)
        const page = inSheet(sheet, "aiSettingsView")
        const providers = inSheet(sheet, "providerMenu")
        const disclosure = inSheet(sheet, "advancedDisclosure")
        verify(!inSheet(sheet, "advancedSettings").visible)
        const closed = [providers.mapToItem(page, 0, 0).y, disclosure.mapToItem(page, 0, 0).y]
        mouseClick(disclosure)
        tryVerify(() => inSheet(sheet, "advancedSettings").visible)
        waitForRendering(page)
        compare([providers.mapToItem(page, 0, 0).y, disclosure.mapToItem(page, 0, 0).y], closed)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !sheet.visible)
    }

    function test_failedKeyTestShowsRedRow() {
        PanelFixture.buildSettings("", "sk-bad", 401)
        const sheet = openSettings()
        showAiPage(sheet)
        mouseClick(inSheet(sheet, "testButton"))
        tryVerify(() => inSheet(sheet, "testResult").visible)
        verify(!inSheet(sheet, "testResult").success)
        compare(inSheet(sheet, "testResultText").color, AppPalette.error)
        verify(inSheet(sheet, "testResultText").text !== "")
    }

    // The window goes while its key test waits: the answer finds nobody and nothing breaks.
    function test_windowClosedDuringKeyTest() {
        PanelFixture.buildSettings("", "sk-1", 0)
        const sheet = openSettings()
        showAiPage(sheet)
        mouseClick(inSheet(sheet, "testButton"))
        verify(sheet.viewModel.isTestingAPIKey)
        tryCompare(PanelFixture, "providerRequests", 1)
        mouseClick(inSheet(sheet, "settingsCancelButton"))
        tryVerify(() => !sheet.visible)
        sheet.destroy()
        verify(PanelFixture.waitPastTimerOf(400)) // the key test's time-out has run out
        compare(PanelFixture.settingsNotifications, 0)
        compare(PanelFixture.keyringWrites(), 0)
    }

    // The chosen segment stays marked however often it is clicked, and a click on it
    // changes nothing.
    function test_languageSegmentStaysChosenOnSecondClick_data() {
        return [ { tag: "system", raw: "system" }, { tag: "chinese", raw: "zh-Hans" }, { tag: "english", raw: "en" } ]
    }
    function test_languageSegmentStaysChosenOnSecondClick(data) {
        PanelFixture.buildSettings("", "", 200)
        PanelFixture.setLanguage(data.raw)
        const sheet = openSettings()
        const stored = PanelFixture.storedLanguage()
        const segment = inSheet(sheet, "language_" + data.raw)
        verify(segment.checked)
        for (let i = 0; i < 2; ++i) {
            mouseClick(segment)
            verify(segment.checked)
        }
        verify(PanelFixture.roundTrip())
        compare(PanelFixture.localizationService.currentLanguage, data.raw)
        compare(PanelFixture.storedLanguage(), stored)
        for (const other of ["system", "zh-Hans", "en"])
            compare(inSheet(sheet, "language_" + other).checked, other === data.raw)
        // The mark still follows the service after the clicks.
        const next = data.raw === "en" ? "system" : "en"
        PanelFixture.setLanguage(next)
        verify(!segment.checked)
        verify(inSheet(sheet, "language_" + next).checked)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !sheet.visible)
        PanelFixture.setLanguage("zh-Hans")
    }

    // OK shows where the keyboard is when Tab reaches it, though its fill has the style's
    // focus colour.
    function test_settingsOkShowsTheFocusRing() {
        PanelFixture.buildSettings("", "", 200)
        const sheet = openSettings()
        const ok = inSheet(sheet, "settingsOkButton")
        for (let i = 0; i < 40 && !ok.activeFocus; ++i)
            keyClick(Qt.Key_Tab)
        verify(ok.activeFocus && ok.visualFocus)
        const ring = findChild(ok, "focusRing")
        verify(ring && ring.visible)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !sheet.visible)
    }

    // The about page's last line can be scrolled into view in the smallest window.
    function test_aboutFooterReachable() {
        PanelFixture.buildSettings("", "", 200)
        const sheet = openSettings()
        mouseClick(inSheet(sheet, "category_2"))
        const footer = inSheet(sheet, "aboutFooter")
        const detail = inSheet(sheet, "settingsDetail")
        const flick = detail.contentItem
        waitForRendering(detail)
        flick.contentY = Math.max(0, flick.contentHeight - flick.height)
        waitForRendering(detail)
        const top = footer.mapToItem(detail, 0, 0).y
        verify(top >= 0 && top + footer.height <= detail.height,
               "footer at " + top + ".." + (top + footer.height) + " of " + detail.height)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !sheet.visible)
    }

    function test_languageSwitchRetranslatesOpenWindow() {
        PanelFixture.buildSettings("", "", 200)
        PanelFixture.setLanguage("zh-Hans")
        const sheet = openSettings()
        const general = inSheet(sheet, "category_0")
        const before = general.contentItem.children[1].text
        verify(inSheet(sheet, "systemLanguageNote").visible)
        mouseClick(inSheet(sheet, "language_en"))
        tryCompare(PanelFixture.localizationService, "currentLanguage", "en")
        tryVerify(() => general.contentItem.children[1].text !== before)
        compare(general.contentItem.children[1].text, "General")
        compare(inSheet(sheet, "settingsOkButton").text, "OK")
        tryVerify(() => PanelFixture.storedLanguage() === "en")
        mouseClick(inSheet(sheet, "language_system"))
        tryVerify(() => !inSheet(sheet, "systemLanguageNote").visible)
        tryVerify(() => PanelFixture.storedLanguage() === "system")
        keyClick(Qt.Key_Escape)
    }
}
