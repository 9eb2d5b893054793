// The window's view models while another process holds the database file (BEGIN EXCLUSIVE for
// 12 s, longer than the connection's busy timeout): each thing the user does goes on, the GUI
// thread keeps getting back to its event loop, and what could not be saved is said through the
// usual alerts and banners, keeping what the user typed.
#include "DatabaseWork.h"
#include "Fakes.h"
#include "GuiGapRecorder.h"
#include "StudyViewModels.h"
#include "TestSupport.h"

#include "app/AppState.h"
#include "app/ImportFlow.h"
#include "app/LocalizationService.h"
#include "app/SidebarViewModel.h"
#include "database/TranscriptRepository.h"

#include <QProcess>
#include <QSignalSpy>

using namespace kv;
using namespace kv::test;

namespace {

// Builds a transcript with a single segment running from second 0 to second 2, which is the whole
// length of the shared clip. Both ids are fresh on each call, and the assignment chain gives both
// timestamps the same instant.
Transcript transcriptFor(const QUuid &videoId)
{
    Transcript transcript;
    transcript.id = QUuid::createUuid();
    transcript.videoID = videoId;
    transcript.segments = {{QUuid::createUuid(), 0, 2, QStringLiteral("植物吸收阳光。"), 0.9, std::nullopt}};
    transcript.createdAt = transcript.updatedAt = QDateTime::currentDateTime();
    return transcript;
}

// The model's reply for the summary row: Markdown with three headed sections. The test wraps it
// with chatCompletionsAnswer() and hands it to the fake server, so the request gets a real answer
// and the step left to fail is writing to the locked file.
const QByteArray summaryAnswer =
    QStringLiteral("## 核心摘要\n光合作用。\n## 关键要点\n- 叶绿体\n## 行动建议\n- 画图").toUtf8();

} // namespace

// Runs one user action per data row. init() builds a fresh library, state and set of view models
// for each row and cleanup() takes them down, so a project or alert left by one action cannot
// reach the next. Only the media clip is shared by all rows.
class TestDatabaseLock : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_clip;
    std::unique_ptr<TestLibrary> m_library;
    // Borrowed pointer: init() moves the owning pointer into startState(). It is kept so that a
    // test can choose what the next import returns, and must not be used once m_state is gone.
    FakeImportService *m_importer = nullptr;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<SidebarViewModel> m_sidebar;
    std::unique_ptr<ImportFlow> m_import;
    std::unique_ptr<StudyViewModels> m_study;
    Project m_newer; // selected at start, with videos A (transcribed) and B
    Project m_older; // with video C
    VideoItem m_a, m_b, m_c;

    // Stores a video over the shared clip, dated `order` seconds after its project. A with order 1
    // and B with order 2 are therefore one second apart, so their creation times never tie.
    VideoItem stored(const Project &project, const QString &title, int order)
    {
        VideoItem video = makeVideo(title, m_clip);
        video.createdAt = video.updatedAt = project.createdAt.addSecs(order);
        return m_library->storeVideo(project.id, video);
    }

    // Another process takes the file's exclusive lock for `ms` milliseconds.
    std::unique_ptr<QProcess> holdTheFile(int ms)
    {
        // The returned process is the lock: destroying a running QProcess kills it, which frees
        // the file. The caller has to keep the pointer for as long as the hold is needed.
        auto holder = std::make_unique<QProcess>();
        holder->start(QStringLiteral(KV_LOCK_HOLDER), {m_library->database().filePath(), QString::number(ms)});
        // QVERIFY and QCOMPARE return without a value on failure, which would not compile in a
        // function that returns a pointer, so they sit in a lambda. Waiting for the "locked" line
        // matters: until it is printed, an action could still reach the file before the holder
        // does.
        [&] {
            QVERIFY(holder->waitForReadyRead(10000));
            QCOMPARE(holder->readLine().trimmed(), QByteArray("locked"));
        }();
        return holder;
    }

    // Asks for both the opening words of the action's own alert and SQLite's "locked" in the
    // reason, so an alert from another action, or a failure with another cause, does not pass.
    bool alertSays(const QString &start) const
    {
        return m_state->lastError().startsWith(start) && m_state->lastError().contains(QLatin1String("locked"));
    }

private slots:
    void initTestCase()
    {
        // Made once for the whole run, in a directory that lives as long as the test object. Each
        // stored video and each imported one points at this same file.
        m_clip = makeMedia(m_dir.path(), QStringLiteral("clip.mp4"), {.seconds = 2});
        QVERIFY(!m_clip.isEmpty());
    }

    // Projects and videos are stored before startState() runs, so the state finds them when it
    // loads. The newer project is dated one day back and the older one two, which makes the newer
    // project and its video A the selection the tests start from.
    void init()
    {
        m_library = std::make_unique<TestLibrary>();
        m_older =
            m_library->storeProject(makeProject(QStringLiteral("旧项目"), QDateTime::currentDateTime().addDays(-2)));
        m_newer =
            m_library->storeProject(makeProject(QStringLiteral("新项目"), QDateTime::currentDateTime().addDays(-1)));
        m_a = stored(m_newer, QStringLiteral("A"), 1);
        m_b = stored(m_newer, QStringLiteral("B"), 2);
        m_c = stored(m_older, QStringLiteral("C"), 1);
        QVERIFY(TranscriptRepository(m_library->database()).saveTranscript(transcriptFor(m_a.id), m_a.id));
        auto importer = std::make_unique<FakeImportService>();
        // The raw pointer has to be taken before the move two lines down, which leaves `importer`
        // empty.
        m_importer = importer.get();
        m_state = m_library->startState(std::move(importer));
        m_sidebar = std::make_unique<SidebarViewModel>(*m_state);
        m_import = std::make_unique<ImportFlow>(*m_state, ImportFlow::toolbarNaming());
        m_study = std::make_unique<StudyViewModels>(m_library->database(), *m_state);
        m_study->services.configure(ModelProvider::deepseek);
        m_study->services.secrets.item = QStringLiteral("sk-test-0123456789");
        // Lets the queued database work finish before the selection is checked. The player follows
        // through the event loop, so its video is polled for rather than compared once.
        QVERIFY(kvtest::finishDatabaseWork(m_library->database().dbQueue()));
        QCOMPARE(m_state->selectedVideoID(), std::optional<QUuid>(m_a.id));
        QTRY_COMPARE(m_state->playerViewModel()->currentVideoId(), m_a.id.toString(QUuid::WithoutBraces));
        // The player's read of A's subtitles too: queued ahead of a test's action, it would take
        // the first busy timeout of the hold and let the action outlast the lock.
        QVERIFY(kvtest::finishDatabaseWork(m_library->database().dbQueue()));
    }

    // Takes things down in the reverse of the order init() built them: the view models were made
    // from the state and the database, and the state from the library, so each goes before what it
    // was built on.
    void cleanup()
    {
        m_study.reset();
        m_import.reset();
        m_sidebar.reset();
        m_state.reset();
        m_library.reset();
    }

    // The row names drive the test body, which compares some in full and matches others by the
    // prefixes "import" and "click" and the words "switching" and "another". A name that matches
    // nothing falls into the last branch, the subtitle style, so a new row needs its own branch in
    // both chains.
    void windowKeepsGoingWhileAnotherProcessHoldsTheFile_data()
    {
        QTest::addColumn<QString>("action");
        for (const char *action : {"create a project", "rename a project", "delete a project", "import a video",
                                   "import right after switching project", "send a chat question", "save progress",
                                   "click a video of the same project", "click a video of another project",
                                   "store a summary", "save the subtitle style"})
            QTest::newRow(action) << QString::fromLatin1(action);
    }
    void windowKeepsGoingWhileAnotherProcessHoldsTheFile()
    {
        QFETCH(QString, action);
        SidebarViewModel &sidebar = *m_sidebar;
        AppState &state = *m_state;
        PlayerViewModel &player = *state.playerViewModel();
        StudyViewModels &study = *m_study;
        QSignalSpy imported(m_import.get(), &ImportFlow::finished);
        // Made here rather than inside the importer so that its id is known, and the import checks
        // can look for exactly this video in the project's list.
        const VideoItem picked = makeVideo(QStringLiteral("picked"), m_clip);
        m_importer->results = {picked};
        study.services.server.body = chatCompletionsAnswer(QString::fromUtf8(summaryAnswer));
        const SubtitleStyle chosen{SubtitleStyle::FontSize::large, QStringLiteral("#FFFF00"),
                                   QStringLiteral("#000000")};
        // Declared outside the branches because the style branch's `answered` captures it by
        // reference and is called long after that branch has ended.
        QFuture<std::optional<QString>> styleSaved;

        // Read before the hold begins. It is how long one database call on the GUI thread would
        // stall against the lock, and the limit for the measured gap is worked out from it.
        const qint64 blockMs = kvtest::busyTimeoutMs(m_library->database()); // a GUI thread waiting on the lock
        const std::unique_ptr<QProcess> holder = holdTheFile(12000);
        // Started only after holdTheFile() has returned: that call blocks this thread until the
        // holder reports, and the wait would otherwise be counted as a gap of the window.
        kvtest::GuiGapRecorder gap;
        gap.start();
        // What the user does, and what tells that the window has heard back from the database.
        std::function<bool()> answered;
        if (action == QLatin1String("create a project")) {
            sidebar.setNewProjectName(QStringLiteral("物理"));
            sidebar.setNewProjectDescription(QStringLiteral("力学"));
            sidebar.createProject();
            // The typed name stays in the form, so being able to create again is the sign that the
            // save has been answered. The alert is checked after the wait.
            answered = [&] { return sidebar.canCreateProject(); };
        } else if (action == QLatin1String("rename a project")) {
            sidebar.editProject(m_newer.id.toString());
            sidebar.saveEditedProject(QStringLiteral("改名"), QStringLiteral("d"));
            answered = [&] { return !state.lastError().isEmpty(); };
        } else if (action == QLatin1String("delete a project")) {
            // Deletes the project that is not selected, so the selection is not involved and the
            // alert is the only answer to wait for.
            state.deleteProject(m_older.id);
            answered = [&] { return !state.lastError().isEmpty(); };
        } else if (action.startsWith(QLatin1String("import"))) {
            // The two import rows share this branch. The switching row changes project first,
            // which queues the reads of the newly selected video ahead of the import's store.
            if (action.contains(QLatin1String("switching")))
                state.selectProject(m_older.id);
            m_import->start();
            answered = [&] { return !imported.isEmpty(); };
        } else if (action == QLatin1String("send a chat question")) {
            // The message has to be accepted at once even though the file is locked; the failure
            // to save it comes later, as the chat's error.
            QVERIFY(study.chat.sendMessage(QStringLiteral("光在哪里被吸收？")));
            answered = [&] { return study.chat.hasError(); };
        } else if (action == QLatin1String("save progress")) {
            state.updateVideoProgress(m_a.id, 0.5);
            answered = [&] { return !state.lastError().isEmpty(); };
        } else if (action.startsWith(QLatin1String("click"))) {
            const bool other = action.contains(QLatin1String("another"));
            if (other)
                state.selectProject(m_older.id);
            state.selectVideo(other ? m_c.id : m_b.id);
            // The reads of the clicked video wait for the lock, one after another, on the
            // database's thread; nothing waits for them here.
            answered = [&] { return holder->state() == QProcess::NotRunning; };
        } else if (action == QLatin1String("store a summary")) {
            study.summary.generateSummary();
            answered = [&] { return study.summary.hasError(); };
        } else {
            styleSaved = player.updateSubtitleStyle(chosen);
            answered = [&] { return styleSaved.isFinished(); };
        }
        // qWaitFor keeps the event loop turning, which the recorder needs to see the thread come
        // back. The 30 s limit leaves room for the 12 s hold and for work that goes on after it.
        QVERIFY(QTest::qWaitFor(answered, 30000));
        gap.stop();
        QVERIFY2(gap.longestMs() < kvtest::GuiGapRecorder::boundFor(blockMs),
                 qPrintable(QStringLiteral("the GUI thread stopped for %1 ms").arg(gap.longestMs())));

        if (action == QLatin1String("create a project")) {
            QVERIFY2(alertSays(QStringLiteral("项目未能保存：")), qPrintable(state.lastError()));
            QCOMPARE(sidebar.newProjectName(), QStringLiteral("物理"));
            QCOMPARE(sidebar.newProjectDescription(), QStringLiteral("力学"));
            QCOMPARE(state.projects().size(), 2);
        } else if (action == QLatin1String("rename a project")) {
            QVERIFY2(alertSays(QStringLiteral("项目未能更新：")), qPrintable(state.lastError()));
            // The newer project comes first in the list, and it must still carry its stored name
            // rather than the edited one.
            QCOMPARE(state.projects().first().name, m_newer.name);
        } else if (action == QLatin1String("delete a project")) {
            QVERIFY2(alertSays(localizedString("library.delete_failed")), qPrintable(state.lastError()));
            QCOMPARE(state.projects().size(), 2);
        } else if (action.startsWith(QLatin1String("import"))) {
            // After a switch, the reads of the newly selected video come first on the
            // database's thread: the store may then outlast the lock and go through. Either
            // way the video goes into the project selected when the import started, or the
            // alert says it was not stored.
            const bool switched = action.contains(QLatin1String("switching"));
            // The first argument of finished() tells whether the video was stored. Without a
            // switch it must be false: the store starts while the lock is held, and the busy
            // timeout runs out before the 12 s do.
            const bool stored = imported.first().first().toBool();
            if (!switched)
                QVERIFY(!stored);
            // Finds the project that was selected when the import started. The pointer stays null
            // if that project is no longer listed, which the check after the loop catches before
            // it is used.
            const Project *target = nullptr;
            for (const Project &project : state.projects())
                target = project.id == (switched ? m_older.id : m_newer.id) ? &project : target;
            QVERIFY(target);
            const bool listed = std::any_of(target->videos.cbegin(), target->videos.cend(),
                                            [&](const VideoItem &video) { return video.id == picked.id; });
            // The list and the reported outcome must agree both ways: a video reported as stored
            // is listed, and one that failed does not linger in the project.
            QCOMPARE(listed, stored);
            if (stored)
                QCOMPARE(state.selectedVideoID(), std::optional<QUuid>(picked.id));
            else
                QVERIFY2(alertSays(QStringLiteral("视频未能保存：")), qPrintable(state.lastError()));
            QCOMPARE(state.selectedProjectID(), std::optional<QUuid>(target->id));
        } else if (action == QLatin1String("send a chat question")) {
            // Filling the placeholder with an empty string leaves the fixed words of the message,
            // which serve as the expected start; the database's own reason follows them.
            const QString unsaved = study.services.texts.text("error.save_chat_failed").arg(QString());
            QVERIFY2(study.chat.errorMessage().startsWith(unsaved) && study.chat.errorMessage().contains("locked"),
                     qPrintable(study.chat.errorMessage()));
            const ChatMessageListModel &list = *study.chat.messages();
            QVERIFY(list.rowCount() >= 1);
            // The question stays in the conversation as its first row, marked as not saved, so
            // what the user typed is not lost with the failed write.
            QVERIFY(list.data(list.index(0), ChatMessageListModel::SaveFailedRole).toBool());
        } else if (action == QLatin1String("save progress")) {
            QVERIFY2(alertSays(QStringLiteral("视频进度未能保存：")), qPrintable(state.lastError()));
            // The window shows what is stored again, as the next start would.
            QCOMPARE(state.selectedVideo()->progress, 0.0);
        } else if (action.startsWith(QLatin1String("click"))) {
            const QUuid clicked = action.contains(QLatin1String("another")) ? m_c.id : m_b.id;
            QCOMPARE(state.selectedVideoID(), std::optional<QUuid>(clicked));
            QCOMPARE(player.currentVideoId(), clicked.toString(QUuid::WithoutBraces));
        } else if (action == QLatin1String("store a summary")) {
            QVERIFY2(study.summary.errorMessage().contains(QLatin1String("locked")),
                     qPrintable(study.summary.errorMessage()));
            QVERIFY(!study.summary.isLoading());
        } else {
            // The future carries an optional error text, so a value here means the save failed.
            // The chosen colour must still apply in the player all the same.
            QVERIFY(styleSaved.result());
            QVERIFY2(styleSaved.result()->contains(QLatin1String("locked")), qPrintable(*styleSaved.result()));
            QCOMPARE(player.subtitleFontColor(), chosen.fontColor); // still in effect
            // Said as every failed save is, whether or not a style panel is open.
            QVERIFY2(alertSays(QStringLiteral("字幕样式未能保存：")), qPrintable(state.lastError()));
        }

        // Ends the hold at once for actions that were answered early. Database work still waiting
        // on the lock can then finish before cleanup() destroys the library under it.
        holder->kill();
        holder->waitForFinished();
        QVERIFY(kvtest::finishDatabaseWork(m_library->database().dbQueue()));
    }
};

KV_APP_TEST_MAIN(TestDatabaseLock)
#include "tst_database_lock.moc"
