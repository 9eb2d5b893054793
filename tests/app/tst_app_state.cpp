#include "DatabaseWork.h"
#include "Fakes.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include "app/AppState.h"
#include "app/LocalizationService.h"
#include "app/PlayerViewModel.h"
#include "model/Log.h"

#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

using namespace kv;
using namespace kv::test;
using kvtest::finished;
using kvtest::resultOf;

namespace {

// Records what a video switch asks of the job, in order. Its reset queues itself, as the
// real job's does.
class FakeJob : public QObject, public AudioProcessingControl
{
public:
    QStringList calls;
    void cancelExtraction() override { calls << QStringLiteral("cancelExtraction"); }
    void cancelTranscription() override { calls << QStringLiteral("cancelTranscription"); }
    void cancelCurrentOperation() override { calls << QStringLiteral("cancelCurrentOperation"); }
    void resetForNewVideo() override
    {
        QMetaObject::invokeMethod(
            this, [this] { calls << QStringLiteral("resetForNewVideo"); }, Qt::QueuedConnection);
    }
};

QList<QUuid> idsOf(const QList<Project> &projects)
{
    QList<QUuid> ids;
    for (const Project &project : projects)
        ids << project.id;
    return ids;
}

} // namespace

class TestAppState : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_media;
    std::unique_ptr<TestLibrary> m_library;
    std::unique_ptr<AppState> m_state;

    // The library the next started state reads: a real database file of this test.
    TestLibrary &library() { return *m_library; }
    RepositorySwitches &switches() { return m_library->switches; }
    QList<VideoItem> storedVideos(const QUuid &projectId) { return m_library->storedVideos(projectId); }

    Project storedProject(const QString &name, int daysAgo, int videoCount)
    {
        const Project project =
            library().storeProject(makeProject(name, QDateTime::currentDateTime().addDays(-daysAgo)));
        for (int i = 0; i < videoCount; ++i) {
            VideoItem video = makeVideo(name + QString::number(i + 1), m_media);
            video.createdAt = project.createdAt.addSecs(i + 1); // oldest first, as read back
            library().storeVideo(project.id, video);
        }
        return project;
    }

    // Waits until the work handed to the database's thread has run and its outcome has been
    // applied here (the thread takes its work in order). Not waitForFinished(): that would run
    // the marker on this thread at once.
    void finishDatabaseWork()
    {
        QVERIFY(kvtest::finishDatabaseWork(library().database().dbQueue()));
        settle(m_state.get());
    }

    AppState &start()
    {
        m_state = library().startState();
        settle(m_state.get());
        return *m_state;
    }

    QUuid loadedVideo() const
    {
        const auto &video = m_state->playerViewModel()->currentVideo();
        return video ? video->id : QUuid();
    }

private slots:
    void initTestCase() { m_media = makeMedia(m_dir.path(), QStringLiteral("clip.mp4"), {.seconds = 2}); }

    void init() { m_library = std::make_unique<TestLibrary>(); }

    void cleanup()
    {
        m_state.reset();
        m_library.reset();
    }

    void startupSelection_data()
    {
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
        for (int i = 0; i < videoCounts.size(); ++i)
            made << storedProject(QStringLiteral("P%1").arg(i), videoCounts.size() - i, videoCounts.at(i));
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
            const QUuid oldest = storedVideos(made.at(selected).id).first().id;
            QCOMPARE(*state.selectedVideoID(), oldest);
            QCOMPARE(loadedVideo(), oldest);
        } else {
            QCOMPARE(loadedVideo(), QUuid());
        }
    }

    void rereadKeepsTheSelection()
    {
        const Project older = storedProject(QStringLiteral("older"), 2, 2);
        storedProject(QStringLiteral("newer"), 1, 1);
        AppState &state = start();
        state.selectProject(older.id);
        const QUuid second = storedVideos(older.id).last().id;
        state.selectVideo(second);
        QVERIFY(VideoRepository(library().database()).deleteVideo(second)); // gone from the library meanwhile
        QVERIFY(finished(state.syncProjectsFromDatabase()));
        QCOMPARE(state.selectedProjectID(), std::optional<QUuid>(older.id));
        QCOMPARE(state.selectedVideoID(), std::optional<QUuid>(second));
        QVERIFY(!state.selectedVideo());
    }

    // An empty library would look as if everything were gone: what was listed stays, and
    // the alert says why.
    void failedReadKeepsTheLibraryAndSaysWhy()
    {
        storedProject(QStringLiteral("A"), 1, 1);
        AppState &state = start();
        const QList<QUuid> shown = idsOf(state.projects());
        const auto project = state.selectedProjectID();
        const auto video = state.selectedVideoID();
        switches().fail(QStringLiteral("fetchVideos"));
        QSignalSpy listChanged(&state, &AppState::projectsChanged);
        QVERIFY(finished(state.syncProjectsFromDatabase()));
        QCOMPARE(idsOf(state.projects()), shown);
        QCOMPARE(state.projects().first().videos.size(), 1);
        QCOMPARE(listChanged.count(), 0);
        QCOMPARE(state.selectedProjectID(), project);
        QCOMPARE(state.selectedVideoID(), video);
        QCOMPARE(state.lastError(),
                 localizedString("library.read_failed") + QStringLiteral("数据库错误: fetchVideos failed"));
    }

    // A project that could not be stored would be gone after a restart: it is not listed,
    // not selected, and the alert says why.
    void failedCreationIsNotListed()
    {
        const Project kept = storedProject(QStringLiteral("kept"), 1, 1);
        AppState &state = start();
        switches().fail(QStringLiteral("createProject"));
        QSignalSpy listChanged(&state, &AppState::projectsChanged);
        QVERIFY(!resultOf(state.createProject(QStringLiteral("unsaved"), QString())));
        QCOMPARE(state.projects().size(), 1);
        QCOMPARE(state.projects().first().id, kept.id);
        QCOMPARE(listChanged.count(), 0);
        QCOMPARE(state.selectedProjectID(), std::optional<QUuid>(kept.id));
        QCOMPARE(state.lastError(), QStringLiteral("项目未能保存：数据库错误: createProject failed"));
        QCOMPARE(library().projectRows().size(), 1);
    }

    // A new project is stored at once: it survives a re-read and can be renamed.
    void newProjectsAreStoredAtOnce()
    {
        storedProject(QStringLiteral("existing"), 1, 1);
        AppState &state = start();
        const Project created =
            resultOf(state.createProject(QStringLiteral("新项目"), QStringLiteral("描述"))).value_or(Project());
        QCOMPARE(state.selectedProjectID(), std::optional<QUuid>(created.id));
        QCOMPARE(state.projects().last().id, created.id);
        QCOMPARE(switches().calls().filter(QStringLiteral("createProject")).size(), 1);

        Project renamed = created;
        renamed.name = QStringLiteral("改名");
        QVERIFY(resultOf(state.updateProject(renamed)));
        QVERIFY(finished(state.syncProjectsFromDatabase()));
        const auto names = [&] {
            QStringList list;
            for (const Project &p : state.projects())
                list << p.name;
            return list;
        }();
        QVERIFY2(names.contains(QStringLiteral("改名")), qPrintable(names.join(',')));
        QVERIFY(state.lastError().isEmpty());
    }

    // An edit dialog's copy may be older than the project in memory; only its texts and dates count.
    void updateProjectKeepsWhatWasAttachedMeanwhile()
    {
        const Project stored = storedProject(QStringLiteral("A"), 1, 0);
        AppState &state = start();
        Project edited = state.projects().first(); // taken when the dialog opened: no videos
        VideoItem added = makeVideo(QStringLiteral("added meanwhile"), m_media);
        QVERIFY(resultOf(state.addVideoToCurrentProject(added)));
        edited.name = QStringLiteral("renamed");
        edited.description = QStringLiteral("new text");
        edited.updatedAt = QDateTime::currentDateTime().addSecs(5);
        QVERIFY(resultOf(state.updateProject(edited)));
        const Project &now = state.projects().first();
        QCOMPARE(now.name, QStringLiteral("renamed"));
        QCOMPARE(now.description, QStringLiteral("new text"));
        QCOMPARE(now.videos.size(), 1);
        QCOMPARE(library().projectRow(stored.id)->name, QStringLiteral("renamed"));
        QCOMPARE(stored.id, now.id);
    }

    void failedProjectUpdateChangesNothing()
    {
        storedProject(QStringLiteral("A"), 1, 0);
        AppState &state = start();
        switches().fail(QStringLiteral("updateProjectFields"));
        Project edited = state.projects().first();
        edited.name = QStringLiteral("B");
        QVERIFY(!resultOf(state.updateProject(edited), true));
        QCOMPARE(state.projects().first().name, QStringLiteral("A"));
        QCOMPARE(state.lastError(), QStringLiteral("项目未能更新：数据库错误: updateProjectFields failed"));
    }

    void deleteSelection_data()
    {
        QTest::addColumn<int>("projects");
        QTest::addColumn<int>("selected"); // index in the state's list (newest first)
        QTest::addColumn<int>("deleted");
        QTest::addColumn<int>("expected"); // index in the original list, -1 none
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
        for (int i = 0; i < projects; ++i)
            storedProject(QStringLiteral("P%1").arg(i), i + 1, 1);
        AppState &state = start();
        const QList<Project> before = state.projects();
        state.selectProject(before.at(selected).id);
        state.selectVideo(before.at(selected).videos.first().id);
        const bool videoKept = selected != deleted;
        state.deleteProject(before.at(deleted).id);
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
        const Project newer = storedProject(QStringLiteral("newer"), 1, 1);
        AppState &state = start();
        const QUuid playing = storedVideos(newer.id).first().id;
        QCOMPARE(loadedVideo(), playing);
        FakeJob job;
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
            QCOMPARE(job.calls,
                     (QStringList{"cancelExtraction", "cancelTranscription", "cancelCurrentOperation",
                                  "resetForNewVideo"}));
            QCOMPARE(state.selectedProjectID(), std::optional<QUuid>(older.id));
            QVERIFY(!state.selectedVideoID());
            // The empty player takes the next chosen video as usual.
            const QUuid next = storedVideos(older.id).first().id;
            state.selectVideo(next);
            settle(m_state.get());
            QCOMPARE(loadedVideo(), next);
        } else {
            QCOMPARE(loadedVideo(), playing);
            QVERIFY(job.calls.isEmpty());
            QCOMPARE(state.selectedVideoID(), std::optional<QUuid>(playing));
        }
    }

    // The project is still stored, so it is listed again where it stood, and the alert says
    // why; also when the re-read that follows fails too.
    void failedSoftDeleteBringsTheProjectBack_data()
    {
        QTest::addColumn<QStringList>("failing");
        QTest::newRow("the write") << QStringList{"softDeleteProject"};
        QTest::newRow("the write and the re-read") << QStringList{"softDeleteProject", "fetchAllProjectRecords"};
    }
    void failedSoftDeleteBringsTheProjectBack()
    {
        QFETCH(QStringList, failing);
        for (int i = 0; i < 3; ++i)
            storedProject(QStringLiteral("P%1").arg(i), i + 1, 1);
        AppState &state = start();
        const QList<Project> shown = state.projects();
        const Project doomed = shown.at(1);
        for (const QString &operation : failing)
            switches().fail(operation);
        LogCapture capture;
        state.deleteProject(doomed.id);
        finishDatabaseWork();
        const QStringList lines = capture.finish();
        QVERIFY(lines.contains(QStringLiteral("⚠️ [AppState] 删除失败，重新同步数据库...")));
        QCOMPARE(state.projects().size(), 3);
        QCOMPARE(state.projects().at(1).id, doomed.id);
        QCOMPARE(state.projects().at(1).videos.size(), 1);
        QCOMPARE(state.lastError(),
                 localizedString("library.delete_failed") + QStringLiteral("数据库错误: softDeleteProject failed"));
        QVERIFY(!library().projectRow(doomed.id)->deletedAt);
    }

    // Another process holds the file's lock: the deletion waits for it on the database's
    // thread, not on the window's. One that times out keeps the project listed and says why,
    // whether the re-read after it gets through (the lock is gone by then) or not.
    void deletionWhileAnotherProcessHoldsTheLock_data()
    {
        QTest::addColumn<int>("lockMilliseconds");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("released within the busy timeout") << 1000 << true;
        QTest::newRow("outlasts the deletion") << 8000 << false;
        QTest::newRow("outlasts the deletion and the re-read") << 12000 << false;
    }
    void deletionWhileAnotherProcessHoldsTheLock()
    {
        QFETCH(int, lockMilliseconds);
        QFETCH(bool, deleted);
        storedProject(QStringLiteral("older"), 2, 1);
        storedProject(QStringLiteral("newer"), 1, 1);
        AppState &state = start();
        const QList<QUuid> shown = idsOf(state.projects());
        const QUuid doomed = shown.first();
        QList<QThread *> writers;
        QObject::connect(
            &library().switches, &RepositorySwitches::called, this,
            [&](const QString &operation) {
                if (operation == QLatin1String("fetchProjectRecord") || operation == QLatin1String("updateProject"))
                    writers << QThread::currentThread();
            },
            Qt::DirectConnection);

        QProcess holder;
        holder.start(QStringLiteral(KV_LOCK_HOLDER),
                     {library().database().filePath(), QString::number(lockMilliseconds)});
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
        state.deleteProject(doomed);
        QCOMPARE(idsOf(state.projects()), shown.mid(1));
        QVERIFY(holder.waitForFinished(30000));
        QCOMPARE(holder.exitCode(), 0);
        finishDatabaseWork();

        QVERIFY(!writers.isEmpty());
        for (QThread *writer : std::as_const(writers))
            QVERIFY(writer != QThread::currentThread());
        QCOMPARE(library().projectRow(doomed)->deletedAt.has_value(), deleted);
        if (deleted) {
            QCOMPARE(idsOf(state.projects()), shown.mid(1));
            QVERIFY(state.lastError().isEmpty());
        } else {
            QCOMPARE(idsOf(state.projects()), shown);
            QCOMPARE(state.projects().first().videos.size(), 1);
            QVERIFY2(state.lastError().startsWith(localizedString("library.delete_failed")),
                     qPrintable(state.lastError()));
            QVERIFY2(state.lastError().contains(QStringLiteral("locked")), qPrintable(state.lastError()));
        }
    }

    // A project whose row is gone from the database (removed from outside) is only dropped from memory.
    void deletingAProjectWithoutARowOnlyWarns()
    {
        const Project kept = storedProject(QStringLiteral("kept"), 1, 1);
        AppState &state = start();
        const Project unsaved = resultOf(state.createProject(QStringLiteral("unsaved"), QString())).value_or(Project());
        QVERIFY(ProjectRepository(library().database()).deleteProjectCascade(unsaved.id));
        switches().clearCalls();
        LogCapture capture;
        state.deleteProject(unsaved.id);
        finishDatabaseWork();
        const QStringList lines = capture.finish();
        QVERIFY(lines.contains(QStringLiteral("⚠️ [AppState] 数据库中未找到项目记录: ")
                               + shortId(unsaved.id)));
        QCOMPARE(switches().calls(), QStringList{"fetchProjectRecord"}); // no write, no re-read
        QCOMPARE(library().projectRows().size(), 1);
        QVERIFY(!library().projectRow(kept.id)->deletedAt);
        QCOMPARE(state.projects().size(), 1);
        QCOMPARE(state.selectedProjectID(), std::optional<QUuid>(kept.id));
    }

    void switchingVideosStopsTheJobInOrder()
    {
        const Project project = storedProject(QStringLiteral("A"), 1, 2);
        AppState &state = start();
        FakeJob job;
        state.setAudioProcessingViewModel(&job);
        const QList<VideoItem> videos = storedVideos(project.id);
        state.selectVideo(videos.last().id);
        QCOMPARE(job.calls, (QStringList{"cancelExtraction", "cancelTranscription"}));
        settle(m_state.get());
        QCOMPARE(job.calls,
                 (QStringList{"cancelExtraction", "cancelTranscription", "cancelCurrentOperation",
                              "resetForNewVideo"}));
        QCOMPARE(loadedVideo(), videos.last().id);
    }

    void selectingTheSameVideoReloadsWithoutStoppingTheJob()
    {
        storedProject(QStringLiteral("A"), 1, 1);
        AppState &state = start();
        FakeJob job;
        state.setAudioProcessingViewModel(&job);
        QSignalSpy loads(state.playerViewModel(), &PlayerViewModel::videoLoaded);
        state.selectVideo(state.selectedVideoID());
        settle(m_state.get());
        QVERIFY(job.calls.isEmpty());
        QCOMPARE(loads.count(), 1);
    }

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
        const QUuid foreign = state.projects().last().videos.first().id;
        state.selectVideo(foreign);
        settle(m_state.get());
        QCOMPARE(state.selectedVideoID(), std::optional<QUuid>(foreign));
        QVERIFY(!state.selectedVideo());
        QCOMPARE(loadedVideo(), QUuid());
        QVERIFY(!state.playerViewModel()->playerService()->hasMedia());
    }

    void selectProjectMovesTheVideoSelection_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("videoSelectedBefore");
        QTest::addColumn<QString>("expectedVideo");
        QTest::newRow("project with videos") << "other" << true << "first of other";
        QTest::newRow("empty project") << "empty" << true << "none";
        QTest::newRow("no video selected") << "other" << false << "none";
        QTest::newRow("holds the selected video") << "current" << true << "unchanged";
    }
    void selectProjectMovesTheVideoSelection()
    {
        QFETCH(QString, target);
        QFETCH(bool, videoSelectedBefore);
        QFETCH(QString, expectedVideo);
        const Project other = storedProject(QStringLiteral("other"), 3, 2);
        const Project empty = storedProject(QStringLiteral("empty"), 2, 0);
        const Project current = storedProject(QStringLiteral("current"), 1, 1);
        AppState &state = start();
        if (!videoSelectedBefore)
            state.selectVideo(std::nullopt);
        const auto before = state.selectedVideoID();
        const QUuid id = target == QLatin1String("other") ? other.id
            : target == QLatin1String("empty")            ? empty.id
                                                          : current.id;
        state.selectProject(id);
        QCOMPARE(state.selectedProjectID(), std::optional<QUuid>(id));
        if (expectedVideo == QLatin1String("none"))
            QVERIFY(!state.selectedVideoID());
        else if (expectedVideo == QLatin1String("unchanged"))
            QCOMPARE(state.selectedVideoID(), before);
        else
            QCOMPARE(state.selectedVideoID(), std::optional<QUuid>(storedVideos(other.id).first().id));
        // The player shows the selected video, or none: never another project's.
        settle(m_state.get());
        const VideoItem *selected = state.selectedVideo();
        QCOMPARE(loadedVideo(), selected ? selected->id : QUuid());
        QCOMPARE(state.playerViewModel()->playerService()->hasMedia(), selected != nullptr);
    }

    // The job works for the video that was selected when it started: it goes on while no
    // video is selected (a new project) and when that video is selected again, and stops once
    // another video is selected, by whatever path.
    void theJobStopsOnlyUnderAnotherVideo_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("a new project") << QStringList{"new project"} << false;
        QTest::newRow("a new project, then back") << QStringList{"new project", "back"} << false;
        QTest::newRow("another project's video") << QStringList{"other project"} << true;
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
        FakeJob job;
        state.setAudioProcessingViewModel(&job);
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
        QCOMPARE(job.calls.contains(QStringLiteral("cancelTranscription")), stopped);
        QCOMPARE(followed.size(), steps.size());
        state.setAudioProcessingViewModel(nullptr);
    }

    // A running transcription shows in its video's row without its stored status changing.
    void aRunningTranscriptionShowsInItsRow()
    {
        const Project project = storedProject(QStringLiteral("P"), 1, 2);
        AppState &state = start();
        const QUuid video = storedVideos(project.id).last().id;
        QAbstractItemModel *rows = state.property("currentProjectVideos").value<QAbstractItemModel *>();
        QVERIFY(rows);
        const int statusRole = rows->roleNames().key("status");
        const auto statusOf = [&](int row) { return rows->index(row, 0).data(statusRole).toString(); };
        QCOMPARE(statusOf(1), QStringLiteral("not_started"));
        QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
        state.setTranscribingVideo(video);
        QCOMPARE(statusOf(1), QStringLiteral("in_progress"));
        QCOMPARE(statusOf(0), QStringLiteral("not_started"));
        QCOMPARE(changed.size(), 1);
        state.setTranscribingVideo(std::nullopt);
        QCOMPARE(statusOf(1), QStringLiteral("not_started"));
        finishDatabaseWork();
        QCOMPARE(storedVideos(project.id).last().status, TranscriptionStatus::notStarted);
    }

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

    // The project row is written before the video row when the database lacks it.
    void projectMissingFromTheDatabaseIsWrittenFirst()
    {
        AppState &state = start();
        const Project offline = resultOf(state.createProject(QStringLiteral("offline"), QString())).value_or(Project());
        QVERIFY(ProjectRepository(library().database()).deleteProjectCascade(offline.id));
        switches().clearCalls();
        const VideoItem video = makeVideo(QStringLiteral("v"), m_media);
        QVERIFY(resultOf(state.addVideoToCurrentProject(video)));
        QCOMPARE(switches().calls(), (QStringList{"fetchProjectRecord", "createProject", "saveVideo"}));
        QCOMPARE(storedVideos(offline.id).size(), 1);
        QCOMPARE(state.projects().size(), 1);
        QCOMPARE(state.projects().first().videos.size(), 1);
    }

    // The failure lines name the error's own kind and carry its own description.
    void failedImportIsReportedAndNotPretended_data()
    {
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
        QSignalSpy reported(&state, &AppState::lastErrorChanged);
        const VideoItem video = makeVideo(QStringLiteral("lost"), m_media);
        LogCapture capture;
        QVERIFY(!resultOf(state.addVideoToCurrentProject(video), true));
        const QStringList lines = capture.finish();
        for (const QString &line : logLines)
            QVERIFY2(lines.contains(line), qPrintable(line));
        QCOMPARE(state.lastError(), error);
        QCOMPARE(reported.count(), 1);
        for (const Project &project : state.projects())
            for (const VideoItem &v : project.videos)
                QVERIFY(v.id != video.id);
    }

    // Changes to a video are written through, so they survive a restart.
    void videoChangesAreWrittenThrough()
    {
        const Project project = storedProject(QStringLiteral("A"), 1, 2);
        AppState &state = start();
        VideoItem video = state.currentProjectVideos().first();
        video.status = TranscriptionStatus::completed;
        video.audioFileURL = QUrl::fromLocalFile(QStringLiteral("/cache/a.wav"));
        video.audioExtractionStatus = AudioExtractionStatus::completed;
        video.currentPosition = 42;
        QVERIFY(resultOf(state.updateVideo(video)));
        QVERIFY(resultOf(state.updateVideoProgress(video.id, 0.5, 0.25)));
        const VideoItem row = storedVideos(project.id).first();
        QCOMPARE(row.status, TranscriptionStatus::completed);
        QCOMPARE(row.audioFileURL, video.audioFileURL);
        QCOMPARE(row.audioExtractionStatus, AudioExtractionStatus::completed);
        QCOMPARE(row.currentPosition, 42.0);
        QCOMPARE(row.progress, 0.5);
        QCOMPARE(row.learningProgress, 0.25);
    }

    // What the row does not hold (the summary the summary panel puts on the selected video at
    // every switch) is shown at once and writes nothing; a column's change is written.
    void videoEditsWriteOnlyWhatTheRowHolds()
    {
        storedProject(QStringLiteral("A"), 1, 2);
        AppState &state = start();
        VideoItem video = state.currentProjectVideos().first();
        finishDatabaseWork();
        switches().clearCalls();
        Summary summary;
        summary.overview = QStringLiteral("shown with the video");
        video.summary = summary;
        QVERIFY(resultOf(state.updateVideo(video)));
        QCOMPARE(switches().calls(), QStringList{});
        QCOMPARE(state.currentProjectVideos().first().summary->overview, summary.overview);

        video.title = QStringLiteral("renamed");
        QVERIFY(resultOf(state.updateVideo(video)));
        QCOMPARE(switches().calls(), QStringList{"updateVideo"});
    }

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
        const std::optional<QUuid> targetId = target.isEmpty()
            ? std::nullopt
            : std::optional<QUuid>(target == QLatin1String("older") ? older.id : newer.id);
        QCOMPARE(resultOf(state.deleteVideo(videoId, targetId)), true);
        QCOMPARE(storedVideos(ownerId).isEmpty(), deleted);
        const Project *held = nullptr;
        for (const Project &project : state.projects())
            held = project.id == ownerId ? &project : held;
        QVERIFY(held);
        QCOMPARE(held->videos.isEmpty(), deleted);
        QVERIFY(state.lastError().isEmpty());
    }

    // A video loaded by the player itself pulls the selection along.
    void playerReportFollowsTheLoadedVideo()
    {
        storedProject(QStringLiteral("older"), 2, 1);
        storedProject(QStringLiteral("newer"), 1, 1);
        AppState &state = start();
        const Project other = state.projects().last();
        QVERIFY(finishes(state.playerViewModel()->loadVideo(other.videos.first())));
        settle(m_state.get());
        QCOMPARE(state.selectedProjectID(), std::optional<QUuid>(other.id));
        QCOMPARE(state.selectedVideoID(), std::optional<QUuid>(other.videos.first().id));
    }

    void listModelsFollowTheState()
    {
        storedProject(QStringLiteral("older"), 2, 2);
        storedProject(QStringLiteral("newer"), 1, 1);
        AppState &state = start();
        auto *projects = state.property("projects").value<LibraryListModel *>();
        auto *videos = state.property("currentProjectVideos").value<LibraryListModel *>();
        QCOMPARE(projects->count(), 2);
        QCOMPARE(projects->get(0).value(QStringLiteral("name")).toString(), QStringLiteral("newer"));
        QCOMPARE(videos->count(), 1);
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
        edited.title = QStringLiteral("renamed");
        QVERIFY(resultOf(state.updateVideo(edited)));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 1);
        QCOMPARE(videos->get(1).value(QStringLiteral("title")).toString(), QStringLiteral("renamed"));

        // An import adds one row at the end, without reading the library again.
        finishDatabaseWork(); // the selection's own reads (its subtitles) are not the import's
        switches().clearCalls();
        QVERIFY(resultOf(state.addVideoToCurrentProject(makeVideo(QStringLiteral("new"), m_media))));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 3);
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
                if (operation == QLatin1String("fetchLiveVideoRecords") && QThread::currentThread() != thread()) {
                    reached.release();
                    gate.acquire();
                }
            },
            Qt::DirectConnection);
        AppState state(library().database(), library().repositories(), library().makePlayer());
        QVERIFY(reached.tryAcquire(1, 10000));
        QVERIFY(!state.isLoaded());
        const QFuture<std::optional<Project>> creating =
            state.createProject(QStringLiteral("created meanwhile"), QString());
        QVERIFY(kvtest::roundTripThroughQueue());
        QVERIFY(!creating.isFinished());
        gate.release(100);
        const Project created = resultOf(creating).value_or(Project());
        QVERIFY(state.isLoaded());
        QCOMPARE(state.selectedProjectID(), std::optional<QUuid>(created.id));
        const VideoItem video = makeVideo(QStringLiteral("imported meanwhile"), m_media);
        QVERIFY(resultOf(state.addVideoToCurrentProject(video)));
        QStringList names;
        for (const Project &project : state.projects())
            names << project.name;
        QCOMPARE(names.size(), 2);
        QVERIFY(names.contains(QStringLiteral("created meanwhile")));
        QVERIFY(names.contains(stored.name));
        QCOMPARE(state.selectedProjectID(), std::optional<QUuid>(created.id));
        QCOMPARE(state.currentProjectVideos().size(), 1);
        QCOMPARE(state.currentProjectVideos().first().id, video.id);
    }

    // The window does not wait for the library: it is read on the database's thread.
    void firstReadRunsOffTheCallersThread()
    {
        storedProject(QStringLiteral("A"), 1, 2);
        QThread *reader = nullptr;
        QObject::connect(
            &library().switches, &RepositorySwitches::called, this,
            [&](const QString &operation) {
                if (operation == QLatin1String("fetchAllProjectRecords"))
                    reader = QThread::currentThread();
            },
            Qt::DirectConnection);
        AppState state(library().database(), library().repositories(), library().makePlayer());
        QVERIFY(!state.isLoaded());
        QVERIFY(state.projects().isEmpty());
        QTRY_VERIFY(state.isLoaded());
        QCOMPARE(state.projects().size(), 1);
        QCOMPARE(state.currentProjectVideos().size(), 2);
        QVERIFY(reader);
        QVERIFY(reader != QThread::currentThread());
    }
};

KV_APP_TEST_MAIN(TestAppState)
#include "tst_app_state.moc"
