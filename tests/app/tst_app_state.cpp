/*
 * Drives a real AppState over a real database file, with a player that loads a generated clip, and
 * compares the selection, the listed rows, the player's video and the stored rows. A test stores
 * its projects first, then builds the state, which reads them on the database's thread, and then
 * acts on it. Writes and loads can end later than the calls that began them, so their outcome is
 * checked after settle(), finishDatabaseWork(), finished() or resultOf(). RepositorySwitches make
 * a named database operation fail, and a RecordingJob stands in for the audio job and notes the
 * calls it gets.
 */
#include "DatabaseWork.h"
#include "Fakes.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include "app/AppState.h"
#include "app/PlayerViewModel.h"
#include "model/Log.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

using namespace kv;
using namespace kv::test;
using kvtest::finished;
using kvtest::resultOf;

// The clip is made once for the whole run, while library and state are new for each test function
// and each of its data rows. Projects must be stored before start(), or the state's first read
// will not find them.
class TestAppState : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Path of the one clip that the stored and imported videos share; it lives in m_dir and goes
    // with it.
    QString m_media;
    // Declared before m_state, which works on this library's database, so that even plain member
    // destruction would take the state down first.
    std::unique_ptr<TestLibrary> m_library;
    std::unique_ptr<AppState> m_state;

    // The library the next started state reads: a real database file of this test.
    TestLibrary &library() { return *m_library; }
    RepositorySwitches &switches() { return m_library->switches; }
    QList<VideoItem> storedVideos(const QUuid &projectId) { return m_library->storedVideos(projectId); }

    // The state lists the newest project first, so `daysAgo` decides the order: 1 comes before 2,
    // and the project with the lowest number is the one selected at start. Videos are titled after
    // the project and their number, as in "older2".
    Project storedProject(const QString &name, int daysAgo, int videoCount)
    {
        return library().storedProject(name, daysAgo, videoCount, m_media);
    }

    // Waits until the work handed to the database's thread has run and its outcome has been
    // applied here (the thread takes its work in order). Not waitForFinished(): that would run
    // the marker on this thread at once.
    void finishDatabaseWork()
    {
        QVERIFY(kvtest::finishDatabaseWork(library().database().dbQueue()));
        settle(m_state.get());
    }

    // Builds the state from what is stored by now and returns once the first read has been applied
    // and the video it selected has been loaded. The reference is good until cleanup(). A test
    // that needs to act during the first read must build its own state instead.
    AppState &start()
    {
        m_state = library().startState();
        settle(m_state.get());
        return *m_state;
    }

    // Asks the player, not the selection, so that a test can tell when the two disagree. The null
    // id means an empty player, which lets callers compare with QUuid().
    QUuid loadedVideo() const
    {
        const auto &video = m_state->playerViewModel()->currentVideo();
        return video ? video->id : QUuid();
    }

private slots:
    // Qt Test runs this once before the first test, and init() and cleanup() around each test
    // function or data row. Rendering the clip is the slow part, so it is not repeated.
    void initTestCase() { m_media = makeMedia(m_dir.path(), QStringLiteral("clip.mp4"), {.seconds = 2}); }

    void init() { m_library = std::make_unique<TestLibrary>(); }

    void cleanup()
    {
        // The state goes first: it was built on the library's database and repositories, which
        // must still exist while it shuts down.
        m_state.reset();
        m_library.reset();
    }

    void startupSelection_data()
    {
        // Entry i is the number of videos of project Pi. For {1, 2}, P0 has one video and P1, the
        // newer, has two, so `selected` is 1.
        QTest::addColumn<QList<int>>("videoCounts"); // oldest project first
        QTest::addColumn<int>("selected"); // index into videoCounts, -1 for none
        QTest::addColumn<bool>("videoSelected");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("empty library") << QList<int>{} << -1 << false
                                       << "ℹ️ [AppState] 数据库中没有项目，等待用户创建";
        // The player's report of the video it loaded finds it already selected.
        QTest::newRow("newest project has videos")
            << QList<int>{1, 2} << 1 << true << "🔄 播放器视频已同步，跳过状态更新";
        QTest::newRow("newest project has none") << QList<int>{2, 0} << 1 << false << "📍 [AppState] 选择第一个项目: P1";
    }
    void startupSelection()
    {
        QFETCH(QList<int>, videoCounts);
        QFETCH(int, selected);
        QFETCH(bool, videoSelected);
        QFETCH(QString, logLine);
        QList<Project> made;
        // Ages fall as i grows: with two projects P0 is 2 days old and P1 is 1 day old, so the
        // last one made is the newest and heads the state's list.
        for (int i = 0; i < videoCounts.size(); ++i)
            made << storedProject(QStringLiteral("P%1").arg(i), videoCounts.size() - i, videoCounts.at(i));
        // Started before the state exists, because the expected line is logged during start-up.
        LogCapture capture;
        AppState &state = start();
        QVERIFY2(capture.finish().contains(logLine), qPrintable(logLine));
        QCOMPARE(state.projects().size(), videoCounts.size());
        if (selected < 0) {
            QVERIFY(!state.selectedProjectID());
        } else {
            QCOMPARE(state.selectedProjectID(), std::optional<QUuid>(made.at(selected).id));
            QCOMPARE(state.projects().first().id, made.at(selected).id); // newest first
        }
        QCOMPARE(state.selectedVideoID().has_value(), videoSelected);
        QCOMPARE(state.hasSelectedVideo(), videoSelected);
        if (videoSelected) {
            // Of the selected project's videos the first stored one is chosen, and the player must
            // hold that same video, not just some video.
            const QUuid oldest = storedVideos(made.at(selected).id).first().id;
            QCOMPARE(*state.selectedVideoID(), oldest);
            QCOMPARE(loadedVideo(), oldest);
        } else {
            QCOMPARE(loadedVideo(), QUuid());
        }
    }

    // A new read must not move the user's selection, even when the selected video is no longer
    // stored. The id stays as it was, and selectedVideo() comes back empty because no listed video
    // matches it.
    void rereadKeepsTheSelection()
    {
        const Project older = storedProject(QStringLiteral("older"), 2, 2);
        storedProject(QStringLiteral("newer"), 1, 1);
        AppState &state = start();
        state.selectProject(older.id);
        const QUuid second = storedVideos(older.id).last().id;
        state.selectVideo(second);
        // Goes through a repository of its own, past the state, so the state can learn of the
        // missing row only from the read that follows.
        QVERIFY(VideoRepository(library().database()).deleteVideo(second)); // gone from the library meanwhile
        QVERIFY(finished(state.syncProjectsFromDatabase()));
        QCOMPARE(state.selectedProjectID(), std::optional<QUuid>(older.id));
        QCOMPARE(state.selectedVideoID(), std::optional<QUuid>(second));
        QVERIFY(!state.selectedVideo());
    }

    // A new project is stored, listed last and selected, with no video under it; one that
    // could not be stored leaves the selection alone.
    void createdProjectsAreSelected()
    {
        const Project existing = storedProject(QStringLiteral("existing"), 1, 1);
        AppState &state = start();
        // The fallback keeps a failed creation from reading an empty optional; the comparisons
        // below then fail on the id instead.
        const Project created =
            resultOf(state.createProject(QStringLiteral("新项目"), QStringLiteral("描述"))).value_or(Project());
        QCOMPARE(state.selectedProjectID(), std::optional<QUuid>(created.id));
        QCOMPARE(state.projects().last().id, created.id);
        QVERIFY(!state.hasSelectedVideo());
        settle(m_state.get());
        QVERIFY(!state.playerViewModel()->hasVideo());

        // Moves the selection off the project just created, so that the failed creation is checked
        // against a known project with a video in it.
        state.selectProject(existing.id);
        switches().fail(QStringLiteral("createProject"));
        QVERIFY(!resultOf(state.createProject(QStringLiteral("unsaved"), QString())));
        QCOMPARE(state.selectedProjectID(), std::optional<QUuid>(existing.id));
        QVERIFY(state.hasSelectedVideo());
    }

    void deleteSelection_data()
    {
        // `selected` and `deleted` count positions before the deletion, and so does `expected`.
        // This is why deleting position 0 expects 1: the old second project has become the first.
        QTest::addColumn<int>("projects");
        QTest::addColumn<int>("selected"); // index in the state's list (newest first)
        QTest::addColumn<int>("deleted");
        QTest::addColumn<int>("expected"); // index in the original list, -1 none
        // When the selected project goes, the first one left takes over: of P0, P1 and P2,
        // deleting P1 selects P0, at position 0. Deleting a project that was not selected leaves
        // the selection where it was, as in the third row.
        QTest::newRow("the selected project") << 3 << 1 << 1 << 0;
        QTest::newRow("the first, selected") << 3 << 0 << 0 << 1;
        QTest::newRow("another project") << 3 << 1 << 2 << 1;
        QTest::newRow("the last project") << 1 << 0 << 0 << -1;
    }
    void deleteSelection()
    {
        QFETCH(int, projects);
        QFETCH(int, selected);
        QFETCH(int, deleted);
        QFETCH(int, expected);
        // Here ages grow with i, the reverse of startupSelection(): P0 is 1 day old and heads the
        // list, so positions in the list match the numbers in the names.
        for (int i = 0; i < projects; ++i)
            storedProject(QStringLiteral("P%1").arg(i), i + 1, 1);
        AppState &state = start();
        // A copy, since the state's own list shrinks with the deletion and the expected positions
        // refer to the list as it was.
        const QList<Project> before = state.projects();
        state.selectProject(before.at(selected).id);
        state.selectVideo(before.at(selected).videos.first().id);
        // The project that takes over is selected without a video, although it has one. A selected
        // video therefore remains only if its own project was not the one deleted.
        const bool videoKept = selected != deleted;
        state.deleteProject(before.at(deleted).id);
        // Checked before the database's work is awaited: the project has to leave the list at
        // once, with the write following behind.
        QCOMPARE(state.projects().size(), projects - 1);
        if (expected < 0)
            QVERIFY(!state.selectedProjectID());
        else
            QCOMPARE(state.selectedProjectID(), std::optional<QUuid>(before.at(expected).id));
        QCOMPARE(state.selectedVideoID().has_value(), videoKept);
        finishDatabaseWork();
        // A soft delete: the row stays, marked, and its videos stay stored.
        for (const Project &project : before)
            QCOMPARE(library().projectRow(project.id)->deletedAt.has_value(), project.id == before.at(deleted).id);
        QCOMPARE(storedVideos(before.at(deleted).id).size(), 1);
        // Reading again must not bring the project back, although its row is still in the table.
        QVERIFY(finished(state.syncProjectsFromDatabase()));
        QCOMPARE(state.projects().size(), projects - 1);
    }

    // Deleting the project of the player's video empties the player and stops the job at
    // work on it; deleting another project touches neither.
    void deletingTheProjectOfThePlayingVideo_data()
    {
        QTest::addColumn<bool>("playingProject");
        QTest::newRow("the playing project") << true;
        QTest::newRow("another project") << false;
    }
    void deletingTheProjectOfThePlayingVideo()
    {
        QFETCH(bool, playingProject);
        const Project older = storedProject(QStringLiteral("older"), 2, 1);
        // One day old against two, so the state selects this project at start and its video is the
        // one in the player.
        const Project newer = storedProject(QStringLiteral("newer"), 1, 1);
        AppState &state = start();
        const QUuid playing = storedVideos(newer.id).first().id;
        QCOMPARE(loadedVideo(), playing);
        // Handed over after start(), so job.calls holds what the deletion caused and nothing from
        // the first selection.
        RecordingJob job;
        state.setAudioProcessingViewModel(&job);
        PlayerViewModel *player = state.playerViewModel();

        state.deleteProject(playingProject ? newer.id : older.id);
        finishDatabaseWork();

        QVERIFY(library().projectRow(playingProject ? newer.id : older.id)->deletedAt);
        QVERIFY(!player->hasError());
        QVERIFY(state.lastError().isEmpty());
        if (playingProject) {
            QVERIFY(!player->hasVideo());
            QVERIFY(!player->playerService()->hasMedia());
            QCOMPARE(player->videoTitle(), QString());
            QCOMPARE(player->duration(), 0.0);
            QVERIFY(!player->hasSubtitleData());
            // Compares the whole list, so an extra call, a missing one or another order fails. The
            // reset comes last, after the three cancellations.
            QCOMPARE(job.calls,
                     (QStringList{"cancelExtraction", "cancelTranscription", "cancelCurrentOperation",
                                  "resetForNewVideo"}));
            // The remaining project is selected but none of its videos is, which is why the player
            // stays empty until the test picks one below.
            QCOMPARE(state.selectedProjectID(), std::optional<QUuid>(older.id));
            QVERIFY(!state.selectedVideoID());
            // The empty player takes the next chosen video as usual.
            const QUuid next = storedVideos(older.id).first().id;
            state.selectVideo(next);
            settle(m_state.get());
            QCOMPARE(loadedVideo(), next);
        } else {
            // The video in the player belongs to the project that stays, so the same player
            // content, the same selection and an untouched job are expected.
            QCOMPARE(loadedVideo(), playing);
            QVERIFY(job.calls.isEmpty());
            QCOMPARE(state.selectedVideoID(), std::optional<QUuid>(playing));
        }
    }

    // A pick of another video while the job runs for the video before says so in this order:
    // the call, the switch (and the job stops), the new selection, the load. Picking the video
    // selected already stops nothing and says no switch.
    void aPickSaysWhatItDoesInOrder()
    {
        const Project project = storedProject(QStringLiteral("A"), 1, 2);
        AppState &state = start();
        const QList<VideoItem> videos = storedVideos(project.id);
        RecordingJob job;
        // The state selects the first video at start; the job must be running for that one, or the
        // pick of the second would have nothing to stop.
        job.run(videos.first().id);
        state.setAudioProcessingViewModel(&job);
        // The log lines carry ids in this short form, so the expected lines are built from it as
        // well.
        const QString before = shortId(videos.first().id);
        const QString after = shortId(videos.last().id);
        LogCapture capture;
        state.selectVideo(videos.last().id);
        // The capture ends before settle(), so the four lines must come from the pick itself and
        // not from work that finishes later.
        QStringList lines = capture.finish();
        const QList<qsizetype> order = {
            lines.indexOf(QStringLiteral("🎯 AppState.selectVideo 被调用: ") + after),
            lines.indexOf(QStringLiteral("🔄 检测到视频切换 ") + before + QStringLiteral(" -> ") + after),
            lines.indexOf(QStringLiteral("📊 AppState: selectedVideoID 已更新 ") + before + QStringLiteral(" -> ")
                          + after),
            lines.indexOf(QStringLiteral("📹 AppState: 加载视频到播放器 -> ") + videos.last().title),
        };
        // indexOf() gives -1 for a line that was not logged. That needs its own check, because
        // {-1, 3, 5, 7} is sorted too and would pass as the right order.
        QVERIFY2(!order.contains(-1) && std::is_sorted(order.begin(), order.end()), qPrintable(lines.join('\n')));
        // Looks at the first two calls alone; what the job is told after them is left open here.
        QCOMPARE(job.calls.mid(0, 2), (QStringList{"cancelExtraction", "cancelTranscription"}));
        settle(m_state.get());

        // Starts afresh with the job at work on the video now selected, so whatever is recorded
        // from here on would come from picking that same video again.
        job.calls.clear();
        job.run(videos.last().id);
        LogCapture again;
        state.selectVideo(videos.last().id);
        lines = again.finish();
        QVERIFY(lines.contains(QStringLiteral("🎯 AppState.selectVideo 被调用: ") + after));
        QVERIFY(lines.filter(QStringLiteral("🔄 检测到视频切换")).isEmpty());
        settle(m_state.get());
        QVERIFY(job.calls.isEmpty());
        // The job is a local of this test while the state lives on until cleanup(), so the state
        // has to let go of it first.
        state.setAudioProcessingViewModel(nullptr);
    }

    // No job has been handed to this state, so the switch finds nothing to cancel and still has to
    // load the new video.
    void withoutAJobASwitchStopsNothing()
    {
        const Project project = storedProject(QStringLiteral("A"), 1, 2);
        AppState &state = start();
        state.selectVideo(storedVideos(project.id).last().id);
        settle(m_state.get());
        QCOMPARE(loadedVideo(), storedVideos(project.id).last().id);
    }

    // An id of another project's video selects no video: that video is not loaded, and the
    // one played before does not go on under no selection.
    void selectingAVideoOfAnotherProjectLoadsNothing()
    {
        storedProject(QStringLiteral("older"), 2, 1);
        storedProject(QStringLiteral("newer"), 1, 1);
        AppState &state = start();
        QVERIFY(!loadedVideo().isNull());
        // The newest project is selected at start and the list runs from newest to oldest, so the
        // last entry is the other project and its video is foreign to the selection.
        const QUuid foreign = state.projects().last().videos.first().id;
        state.selectVideo(foreign);
        settle(m_state.get());
        // The foreign id is kept as the selection, but it is looked up among the selected
        // project's videos, so selectedVideo() finds none and the player is emptied.
        QCOMPARE(state.selectedVideoID(), std::optional<QUuid>(foreign));
        QVERIFY(!state.selectedVideo());
        QCOMPARE(loadedVideo(), QUuid());
        QVERIFY(!state.playerViewModel()->playerService()->hasMedia());
    }

    // The job works for the video that was selected when it started: it goes on while no
    // video is selected (a new project) and when that video is selected again, and stops once
    // another video is selected, by whatever path.
    void theJobStopsOnlyUnderAnotherVideo_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("a new project") << QStringList{"new project"} << false;
        // Creating a project selects it with no video. Going back to the first project selects its
        // first video again, the one the job works for, so the job has seen no other video and
        // goes on.
        QTest::newRow("a new project, then back") << QStringList{"new project", "back"} << false;
        QTest::newRow("another project's video") << QStringList{"other project"} << true;
        // The empty selection in between must not make the state forget which video the job
        // belongs to: the other project's video still counts as a switch.
        QTest::newRow("a new project, then another video") << QStringList{"new project", "other project"} << true;
        QTest::newRow("another video of the project") << QStringList{"second video"} << true;
    }
    void theJobStopsOnlyUnderAnotherVideo()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, stopped);
        const Project other = storedProject(QStringLiteral("other"), 2, 1);
        const Project current = storedProject(QStringLiteral("current"), 1, 2);
        AppState &state = start();
        const QUuid first = storedVideos(current.id).first().id;
        QCOMPARE(state.selectedVideoID(), std::optional<QUuid>(first));
        RecordingJob job;
        state.setAudioProcessingViewModel(&job);
        // Set up after start(), so the first selection is not counted. Each step has to change the
        // selected video exactly once: "new project" and then "back" must give two signals.
        QSignalSpy followed(&state, &AppState::selectedVideoChanged);
        for (const QString &step : steps) {
            if (step == QLatin1String("new project"))
                QVERIFY(resultOf(state.createProject(QStringLiteral("new"), QString())));
            else if (step == QLatin1String("back"))
                state.selectProject(current.id);
            else if (step == QLatin1String("other project"))
                state.selectProject(other.id);
            else
                state.selectVideo(storedVideos(current.id).last().id);
        }
        settle(m_state.get());
        // The cancelled transcription is taken as the sign of a stop; a job left alone has no such
        // call on its list.
        QCOMPARE(job.calls.contains(QStringLiteral("cancelTranscription")), stopped);
        QCOMPARE(followed.size(), steps.size());
        state.setAudioProcessingViewModel(nullptr);
    }

    // A running transcription shows in its video's row, exactly while the job runs for it,
    // without its stored status changing.
    void aRunningTranscriptionShowsInItsRow()
    {
        const Project project = storedProject(QStringLiteral("P"), 1, 2);
        AppState &state = start();
        const QUuid video = storedVideos(project.id).last().id;
        QAbstractItemModel *rows = state.property("currentProjectVideos").value<QAbstractItemModel *>();
        QVERIFY(rows);
        // The role's number is looked up by its name, the one views use, so the test does not
        // depend on how the roles are numbered.
        const int statusRole = rows->roleNames().key("status");
        const auto statusOf = [&](int row) { return rows->index(row, 0).data(statusRole).toString(); };
        QCOMPARE(statusOf(1), QStringLiteral("not_started"));
        RecordingJob job;
        job.run(video); // running already when the state gets it
        state.setAudioProcessingViewModel(&job);
        // The state must ask what the job is doing when it gets it: this job was started earlier,
        // so no later change would announce it. Row 0 belongs to the other video and stays as it
        // was.
        QCOMPARE(statusOf(1), QStringLiteral("in_progress"));
        QCOMPARE(statusOf(0), QStringLiteral("not_started"));
        QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
        job.run(std::nullopt);
        QCOMPARE(statusOf(1), QStringLiteral("not_started"));
        // The end of the job concerns row 1 alone, so one dataChanged is enough; a second would
        // mean that an unconcerned row was refreshed too.
        QCOMPARE(changed.size(), 1);
        job.run(storedVideos(project.id).first().id);
        QCOMPARE(statusOf(0), QStringLiteral("in_progress"));
        QCOMPARE(statusOf(1), QStringLiteral("not_started"));
        state.setAudioProcessingViewModel(nullptr);
        // Lets a status written by mistake reach the database before the stored row is read;
        // checked sooner, such a write could be missed.
        finishDatabaseWork();
        QCOMPARE(storedVideos(project.id).last().status, TranscriptionStatus::notStarted);
    }

    // The new video goes to the end of the selected project's list, next to the one stored before,
    // and becomes the selected video in place of it.
    void importedVideoIsStoredReadBackAndSelected()
    {
        storedProject(QStringLiteral("A"), 1, 1);
        AppState &state = start();
        const VideoItem video = makeVideo(QStringLiteral("new"), m_media);
        QVERIFY(resultOf(state.addVideoToCurrentProject(video)));
        QCOMPARE(state.selectedVideoID(), std::optional<QUuid>(video.id));
        QCOMPARE(state.currentProjectVideos().size(), 2);
        QCOMPARE(state.currentProjectVideos().last().id, video.id);
        QVERIFY(state.lastError().isEmpty());
    }

    // The failure lines name the error's own kind and carry its own description.
    void failedImportIsReportedAndNotPretended_data()
    {
        // `failing` names the repository operation that is made to fail, and is empty where the
        // cause lies in the selection. "stored" keeps the project chosen at start, "none" clears
        // the selection and "nowhere" selects an id that belongs to no project.
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("selection"); // "stored", "none" or "nowhere"
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("logLines");
        QTest::newRow("video row") << "saveVideo"
                                   << "stored"
                                   << "视频未能保存：数据库错误: saveVideo failed"
                                   << QStringList{"❌ [AppState] 添加视频到数据库失败:", "   错误类型: databaseError",
                                                  "   错误描述: 数据库错误: saveVideo failed"};
        QTest::newRow("project read") << "fetchProjectRecord"
                                      << "stored"
                                      << "视频未能保存：数据库错误: fetchProjectRecord failed"
                                      << QStringList{"❌ [AppState] 添加视频到数据库失败:"};
        // A fresh random id can be selected, but the import then finds its project neither in the
        // state's list nor in the database. The message is the "视频未能保存：" prefix followed by the
        // error's own description.
        QTest::newRow("project neither stored nor held")
            << ""
            << "nowhere"
            << "视频未能保存：未找到项目不存在于内存或数据库中"
            << QStringList{"   错误类型: notFound", "   错误描述: 未找到项目不存在于内存或数据库中"};
        QTest::newRow("no project selected")
            << ""
            << "none"
            << "视频未能保存：没有选中的项目"
            << QStringList{"⚠️ [AppState] addVideoToCurrentProject: 没有选中的项目"};
    }
    void failedImportIsReportedAndNotPretended()
    {
        QFETCH(QString, failing);
        QFETCH(QString, selection);
        QFETCH(QString, error);
        QFETCH(QStringList, logLines);
        storedProject(QStringLiteral("A"), 1, 1);
        AppState &state = start();
        if (selection == QLatin1String("none"))
            state.selectProject(std::nullopt);
        else if (selection == QLatin1String("nowhere"))
            state.selectProject(QUuid::createUuid());
        if (!failing.isEmpty())
            switches().fail(failing);
        // Attached after the selection was changed, so that the count below covers the import
        // alone: the error has to be reported exactly once.
        QSignalSpy reported(&state, &AppState::lastErrorChanged);
        const VideoItem video = makeVideo(QStringLiteral("lost"), m_media);
        LogCapture capture;
        QVERIFY(!resultOf(state.addVideoToCurrentProject(video), true));
        const QStringList lines = capture.finish();
        for (const QString &line : logLines)
            QVERIFY2(lines.contains(line), qPrintable(line));
        QCOMPARE(state.lastError(), error);
        QCOMPARE(reported.count(), 1);
        // Goes through every listed project, not just the selected one, as with "nowhere" or
        // "none" there is no current list to look at.
        for (const Project &project : state.projects())
            for (const VideoItem &v : project.videos)
                QVERIFY(v.id != video.id);
    }

    // With the selected video gone, the selection moves to the one left in the same project and
    // the player has to follow. The last read confirms that the list matches the database again.
    void deletingTheSelectedVideoDeletesItsRowAndMovesOn()
    {
        const Project project = storedProject(QStringLiteral("A"), 1, 2);
        AppState &state = start();
        const QList<VideoItem> videos = storedVideos(project.id);
        QVERIFY(resultOf(state.deleteVideo(videos.first().id)));
        QCOMPARE(storedVideos(project.id).size(), 1);
        QCOMPARE(state.selectedVideoID(), std::optional<QUuid>(videos.last().id));
        settle(m_state.get());
        QCOMPARE(loadedVideo(), videos.last().id);
        QVERIFY(finished(state.syncProjectsFromDatabase()));
        QCOMPARE(state.currentProjectVideos().size(), 1);
    }

    // The row goes only with a video the target project holds; another project's video stays listed and stored.
    void deleteVideoTouchesOnlyTheTargetProject_data()
    {
        // A row with an empty `target` relies on the project selected at start, "newer". In the
        // second row the video belongs to "older" while the target is "newer", so it has to stay.
        QTest::addColumn<QString>("owner"); // project holding the video
        QTest::addColumn<QString>("target"); // project passed, "" for the selected one
        QTest::addColumn<bool>("deleted");
        QTest::newRow("selected project holds it") << "newer"
                                                   << "" << true;
        QTest::newRow("another project holds it") << "older"
                                                  << "" << false;
        QTest::newRow("named project holds it") << "older"
                                                << "older" << true;
        QTest::newRow("named project does not") << "newer"
                                                << "older" << false;
    }
    void deleteVideoTouchesOnlyTheTargetProject()
    {
        QFETCH(QString, owner);
        QFETCH(QString, target);
        QFETCH(bool, deleted);
        const Project older = storedProject(QStringLiteral("older"), 2, 1);
        const Project newer = storedProject(QStringLiteral("newer"), 1, 1);
        AppState &state = start();
        QCOMPARE(state.selectedProjectID(), std::optional<QUuid>(newer.id));
        const QUuid ownerId = owner == QLatin1String("older") ? older.id : newer.id;
        const QUuid videoId = storedVideos(ownerId).first().id;
        // Without a project id, deleteVideo() works on the selected project, which was just
        // checked to be the newer one.
        const std::optional<QUuid> targetId = target.isEmpty()
            ? std::nullopt
            : std::optional<QUuid>(target == QLatin1String("older") ? older.id : newer.id);
        // Asking for a video that the target does not hold still answers true and leaves no error
        // behind; what differs between the rows is whether the video is gone.
        QCOMPARE(resultOf(state.deleteVideo(videoId, targetId)), true);
        QCOMPARE(storedVideos(ownerId).isEmpty(), deleted);
        // Finds the owner's entry in the state's list, so that the list is checked as well as the
        // database: the two must agree on whether the video is still there.
        const Project *held = nullptr;
        for (const Project &project : state.projects())
            held = project.id == ownerId ? &project : held;
        QVERIFY(held);
        QCOMPARE(held->videos.isEmpty(), deleted);
        QVERIFY(state.lastError().isEmpty());
    }

    void listModelsFollowTheState()
    {
        storedProject(QStringLiteral("older"), 2, 2);
        storedProject(QStringLiteral("newer"), 1, 1);
        AppState &state = start();
        // The two models are fetched once and used to the end, so a change of project has to show
        // in the same object a view would be holding. Titles and counts are read by role name, as
        // a view reads them.
        auto *projects = state.property("projects").value<LibraryListModel *>();
        auto *videos = state.property("currentProjectVideos").value<LibraryListModel *>();
        QCOMPARE(projects->count(), 2);
        QCOMPARE(projects->get(0).value(QStringLiteral("name")).toString(), QStringLiteral("newer"));
        QCOMPARE(videos->count(), 1);
        // Moves from the project with one video to the one with two; the video model must take
        // over the new rows without being asked for again.
        state.selectProject(state.projects().last().id);
        QCOMPARE(videos->count(), 2);
        QCOMPARE(videos->get(1).value(QStringLiteral("title")).toString(), QStringLiteral("older2"));
        QCOMPARE(videos->get(1).value(QStringLiteral("status")).toString(), QStringLiteral("not_started"));
        QCOMPARE(state.property("selectedProject").value<ProjectRow>().videoCount, 2);
    }

    // Views keep their rows: no change of the state resets a list; each touches only its rows.
    void listModelsChangeOnlyTheRowsConcerned()
    {
        const Project project = storedProject(QStringLiteral("older"), 2, 3);
        storedProject(QStringLiteral("newer"), 1, 1);
        AppState &state = start();
        state.selectProject(project.id);
        auto *projects = state.property("projects").value<LibraryListModel *>();
        auto *videos = state.property("currentProjectVideos").value<LibraryListModel *>();
        // Spies are attached after the project was selected, since that switch replaces rows of
        // its own. The two reset spies run to the end of the test and cover every step in between.
        QSignalSpy resets(videos, &QAbstractItemModel::modelReset);
        QSignalSpy projectResets(projects, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(videos, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(videos, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(videos, &QAbstractItemModel::dataChanged);

        // Picking another video of the same project changes no row at all.
        state.selectVideo(state.currentProjectVideos().at(2).id);
        QCOMPARE(inserted.count() + removed.count() + changed.count(), 0);

        // An edit of one video changes that row only.
        VideoItem edited = state.currentProjectVideos().at(1);
        // Changes a copy; the state's own video stays untouched until updateVideo() has taken the
        // edit.
        edited.title = QStringLiteral("renamed");
        QVERIFY(resultOf(state.updateVideo(edited)));
        QCOMPARE(changed.count(), 1);
        // dataChanged carries the top left and the bottom right index. Both on row 1 means that
        // the span covers this row and neither of its neighbours.
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 1);
        QCOMPARE(videos->get(1).value(QStringLiteral("title")).toString(), QStringLiteral("renamed"));

        // An import adds one row at the end, without reading the library again.
        finishDatabaseWork(); // the selection's own reads (its subtitles) are not the import's
        switches().clearCalls();
        QVERIFY(resultOf(state.addVideoToCurrentProject(makeVideo(QStringLiteral("new"), m_media))));
        QCOMPARE(inserted.count(), 1);
        // The second argument of rowsInserted is the first new row. The project had rows 0 to 2,
        // so an import added at the end comes in as row 3.
        QCOMPARE(inserted.first().at(1).toInt(), 3);
        // The exact list shows what an import costs: one look at the project's row and one write,
        // with no operation that lists projects or videos.
        QCOMPARE(switches().calls(), (QStringList{"fetchProjectRecord", "saveVideo"}));

        QVERIFY(resultOf(state.deleteVideo(state.currentProjectVideos().first().id)));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(projectResets.count(), 0);
    }

    // The window is usable during the first read: what the user adds meanwhile is stored after
    // it (the database's thread takes work in order) and stays listed.
    void additionsDuringTheFirstReadAreKept()
    {
        const Project stored = storedProject(QStringLiteral("stored"), 1, 1);
        // The read stops once it has the list of projects, until the user's additions are done.
        QSemaphore reached, gate;
        QObject::connect(
            &library().switches, &RepositorySwitches::called, this,
            [&](const QString &operation) {
                // Blocks on the database's thread alone. The test's own thread is the one that
                // opens the gate, so if it waited here nothing would ever release it. The direct
                // connection is needed as well: it runs this on the thread that makes the call,
                // which is the one to hold.
                if (operation == QLatin1String("fetchLiveVideoRecords") && QThread::currentThread() != thread()) {
                    reached.release();
                    gate.acquire();
                }
            },
            Qt::DirectConnection);
        // Built here and not by start(), which waits for the first read to end and would wait for
        // the closed gate.
        AppState state(library().database(), library().repositories(), library().makePlayer());
        QVERIFY(reached.tryAcquire(1, 10000));
        QVERIFY(!state.isLoaded());
        const QFuture<std::optional<Project>> creating =
            state.createProject(QStringLiteral("created meanwhile"), QString());
        QVERIFY(kvtest::roundTripThroughQueue());
        // The creation is queued behind the read that is being held, so it cannot have finished
        // yet.
        QVERIFY(!creating.isFinished());
        // More permits than one, because the operation may be called again later in the test and
        // each call off this thread takes one.
        gate.release(100);
        const Project created = resultOf(creating).value_or(Project());
        QVERIFY(state.isLoaded());
        // The first read normally ends by choosing the newest project and its first video; here it
        // must not override the project the user has created meanwhile.
        QCOMPARE(state.selectedProjectID(), std::optional<QUuid>(created.id));
        const VideoItem video = makeVideo(QStringLiteral("imported meanwhile"), m_media);
        QVERIFY(resultOf(state.addVideoToCurrentProject(video)));
        QStringList names;
        for (const Project &project : state.projects())
            names << project.name;
        // Exactly two: the read has to merge its projects with the created one, neither dropping
        // it nor listing it twice.
        QCOMPARE(names.size(), 2);
        QVERIFY(names.contains(QStringLiteral("created meanwhile")));
        QVERIFY(names.contains(stored.name));
        QCOMPARE(state.selectedProjectID(), std::optional<QUuid>(created.id));
        QCOMPARE(state.currentProjectVideos().size(), 1);
        QCOMPARE(state.currentProjectVideos().first().id, video.id);
    }
};

// The macro's main() redirects the user folders before the application object exists. The moc file
// is included after it because the Q_OBJECT class is defined in this source file and not in a
// header.
KV_APP_TEST_MAIN(TestAppState)
#include "tst_app_state.moc"
