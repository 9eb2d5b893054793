#include "DatabaseWork.h"
#include "Fakes.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include "app/LibraryStore.h"
#include "app/LocalizationService.h"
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

QList<QUuid> idsOf(const QList<Project> &projects)
{
    QList<QUuid> ids;
    for (const Project &project : projects)
        ids << project.id;
    return ids;
}

} // namespace

// The library store alone, on a real database file: its reads, its edits and their failures,
// with no selection or player around it.
class TestLibraryStore : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_media;
    std::unique_ptr<TestLibrary> m_library;
    std::unique_ptr<LibraryStore> m_store;

    TestLibrary &library() { return *m_library; }
    RepositorySwitches &switches() { return m_library->switches; }
    QList<VideoItem> storedVideos(const QUuid &projectId) { return m_library->storedVideos(projectId); }

    Project storedProject(const QString &name, int daysAgo, int videoCount)
    {
        return library().storedProject(name, daysAgo, videoCount, m_media);
    }

    void finishDatabaseWork() { QVERIFY(kvtest::finishDatabaseWork(library().database().dbQueue())); }

    // A store over the library, once its first read is in with every video's details.
    LibraryStore &start()
    {
        m_store = std::make_unique<LibraryStore>(library().database(), library().repositories());
        checkModel(m_store->projectListModel());
        m_store->load();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(m_store->isComplete(), 60000); }();
        return *m_store;
    }

private slots:
    void initTestCase() { m_media = makeMedia(m_dir.path(), QStringLiteral("clip.mp4"), {.seconds = 2}); }

    void init() { m_library = std::make_unique<TestLibrary>(); }

    void cleanup()
    {
        m_store.reset();
        m_library.reset();
    }

    // The live projects newest first, each video read whole once its details are in.
    void readsEveryLiveProject()
    {
        const Project older = storedProject(QStringLiteral("older"), 2, 2);
        const Project newer = storedProject(QStringLiteral("newer"), 1, 1);
        const Project gone = storedProject(QStringLiteral("gone"), 3, 1);
        QVERIFY(ProjectRepository(library().database()).softDeleteProject(gone.id, QDateTime::currentDateTime()));
        LibraryStore &store = start();
        QCOMPARE(idsOf(store.projects()), (QList<QUuid>{newer.id, older.id}));
        QCOMPARE(store.projects().last().videos.size(), 2);
        for (const Project &project : store.projects())
            for (const VideoItem &video : project.videos)
                QVERIFY(!store.awaitsDetails(video.id));
        QCOMPARE(store.projectListModel()->count(), 2);
    }

    // An empty library would look as if everything were gone: what was listed stays, and
    // the alert says why.
    void failedReadKeepsTheLibraryAndSaysWhy()
    {
        storedProject(QStringLiteral("A"), 1, 1);
        LibraryStore &store = start();
        const QList<QUuid> shown = idsOf(store.projects());
        switches().fail(QStringLiteral("fetchVideos"));
        QSignalSpy listChanged(&store, &LibraryStore::projectsChanged);
        QSignalSpy read(&store, &LibraryStore::libraryRead);
        QVERIFY(finished(store.syncFromDatabase()));
        QCOMPARE(idsOf(store.projects()), shown);
        QCOMPARE(store.projects().first().videos.size(), 1);
        QCOMPARE(listChanged.count(), 0);
        QCOMPARE(read.count(), 0);
        QCOMPARE(store.lastError(),
                 localizedString("library.read_failed") + QStringLiteral("数据库错误: fetchVideos failed"));
    }

    // A project that could not be stored would be gone after a restart: it is not listed
    // and the alert says why.
    void failedCreationIsNotListed()
    {
        const Project kept = storedProject(QStringLiteral("kept"), 1, 1);
        LibraryStore &store = start();
        switches().fail(QStringLiteral("createProject"));
        QSignalSpy listChanged(&store, &LibraryStore::projectsChanged);
        bool listed = false;
        QVERIFY(!resultOf(store.addProject(makeProject(QStringLiteral("unsaved")), [&] { listed = true; }), true));
        QVERIFY(!listed);
        QCOMPARE(idsOf(store.projects()), QList<QUuid>{kept.id});
        QCOMPARE(listChanged.count(), 0);
        QCOMPARE(store.lastError(), QStringLiteral("项目未能保存：数据库错误: createProject failed"));
        QCOMPARE(library().projectRows().size(), 1);
    }

    // A new project is stored at once: it survives a re-read and can be renamed.
    void newProjectsAreStoredAtOnce()
    {
        storedProject(QStringLiteral("existing"), 1, 1);
        LibraryStore &store = start();
        const Project created = makeProject(QStringLiteral("新项目"));
        bool listedWhenCalled = false;
        QVERIFY(resultOf(store.addProject(created, [&] { listedWhenCalled = store.find(created.id) != nullptr; })));
        QVERIFY(listedWhenCalled);
        QCOMPARE(store.projects().last().id, created.id);
        QCOMPARE(switches().calls().filter(QStringLiteral("createProject")).size(), 1);

        Project renamed = created;
        renamed.name = QStringLiteral("改名");
        QVERIFY(resultOf(store.updateProject(renamed)));
        QVERIFY(finished(store.syncFromDatabase()));
        QCOMPARE(store.find(created.id)->name, QStringLiteral("改名"));
        QVERIFY(store.lastError().isEmpty());
    }

    // An edit dialog's copy may be older than the project in memory; only its texts and dates count.
    void updateProjectKeepsWhatWasAttachedMeanwhile()
    {
        const Project stored = storedProject(QStringLiteral("A"), 1, 0);
        LibraryStore &store = start();
        Project edited = store.projects().first(); // taken when the dialog opened: no videos
        QVERIFY(resultOf(store.addVideo(makeVideo(QStringLiteral("added meanwhile"), m_media), stored.id)));
        edited.name = QStringLiteral("renamed");
        edited.description = QStringLiteral("new text");
        edited.updatedAt = QDateTime::currentDateTime().addSecs(5);
        QVERIFY(resultOf(store.updateProject(edited)));
        const Project &now = store.projects().first();
        QCOMPARE(now.name, QStringLiteral("renamed"));
        QCOMPARE(now.description, QStringLiteral("new text"));
        QCOMPARE(now.videos.size(), 1);
        QCOMPARE(library().projectRow(stored.id)->name, QStringLiteral("renamed"));
    }

    // Two edits of one project while the first one's write waits on another process's lock,
    // the second setting the name back: each is made on what the window shows and written in
    // the order made, so the file, the window and the next start all have the second.
    void editsApplyInOrderOnWhatWasShown()
    {
        const Project stored = storedProject(QStringLiteral("A"), 1, 0);
        LibraryStore &store = start();
        QProcess holder;
        holder.start(QStringLiteral(KV_LOCK_HOLDER), {library().database().filePath(), QStringLiteral("1500")});
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

        Project first = store.projects().first();
        first.name = QStringLiteral("B");
        first.updatedAt = first.updatedAt.addSecs(1);
        const QFuture<bool> renamed = store.updateProject(first);
        // The window shows the edit while it is written: a second edit starts from it.
        QCOMPARE(store.find(stored.id)->name, QStringLiteral("B"));
        Project second = first;
        second.name = QStringLiteral("A");
        second.updatedAt = first.updatedAt.addSecs(1);
        const QFuture<bool> setBack = store.updateProject(second);
        QVERIFY(!renamed.isFinished());
        QVERIFY(resultOf(renamed));
        QVERIFY(resultOf(setBack));
        QVERIFY(holder.state() == QProcess::NotRunning || holder.waitForFinished(30000));
        QCOMPARE(holder.exitCode(), 0);

        QCOMPARE(store.find(stored.id)->name, QStringLiteral("A"));
        QCOMPARE(library().projectRow(stored.id)->name, QStringLiteral("A"));
        QCOMPARE(library().projectRow(stored.id)->updatedAt, second.updatedAt);
        m_store.reset();
        QCOMPARE(start().find(stored.id)->name, QStringLiteral("A"));
    }

    // A write that fails takes its own edit back and leaves the later ones shown and stored:
    // what the window shows is what is stored or still being written.
    void aFailedEditIsTakenBackAlone()
    {
        const Project stored = storedProject(QStringLiteral("A"), 1, 0);
        LibraryStore &store = start();
        switches().failOnce(QStringLiteral("updateProjectFields"));
        Project renamed = store.projects().first();
        renamed.name = QStringLiteral("B");
        const QFuture<bool> lost = store.updateProject(renamed);
        Project described = renamed;
        described.description = QStringLiteral("kept");
        const QFuture<bool> kept = store.updateProject(described);
        QCOMPARE(store.find(stored.id)->name, QStringLiteral("B"));
        QVERIFY(!resultOf(lost, true));
        QVERIFY(resultOf(kept));
        QCOMPARE(store.find(stored.id)->name, QStringLiteral("A"));
        QCOMPARE(store.find(stored.id)->description, QStringLiteral("kept"));
        QCOMPARE(library().projectRow(stored.id)->name, QStringLiteral("A"));
        QCOMPARE(library().projectRow(stored.id)->description, QStringLiteral("kept"));
        QCOMPARE(store.lastError(), QStringLiteral("项目未能更新：数据库错误: updateProjectFields failed"));
    }

    // The same for a video's row: a failed write shows the row as stored again, unless a
    // later change of it is still being written.
    void aFailedVideoWriteIsTakenBack_data()
    {
        QTest::addColumn<bool>("laterChange");
        QTest::newRow("the last change") << false;
        QTest::newRow("a later change follows") << true;
    }
    void aFailedVideoWriteIsTakenBack()
    {
        QFETCH(bool, laterChange);
        const Project project = storedProject(QStringLiteral("A"), 1, 1);
        LibraryStore &store = start();
        switches().failOnce(QStringLiteral("updateVideo"));
        VideoItem video = store.projects().first().videos.first();
        video.title = QStringLiteral("renamed");
        const QFuture<bool> lost = store.updateVideo(video, project.id);
        QFuture<bool> progress = QtFuture::makeReadyFuture(true);
        if (laterChange)
            progress = store.updateVideoProgress(video.id, project.id, 0.5, std::nullopt);
        QVERIFY(!resultOf(lost, true));
        QVERIFY(resultOf(progress));
        const VideoItem shown = store.projects().first().videos.first();
        const VideoItem row = storedVideos(project.id).first();
        QCOMPARE(shown.title, row.title);
        QCOMPARE(shown.progress, row.progress);
        QCOMPARE(row.title, laterChange ? QStringLiteral("renamed") : QStringLiteral("A1"));
    }

    void failedProjectUpdateChangesNothing()
    {
        storedProject(QStringLiteral("A"), 1, 0);
        LibraryStore &store = start();
        switches().fail(QStringLiteral("updateProjectFields"));
        Project edited = store.projects().first();
        edited.name = QStringLiteral("B");
        QVERIFY(!resultOf(store.updateProject(edited), true));
        QCOMPARE(store.projects().first().name, QStringLiteral("A"));
        QCOMPARE(store.lastError(), QStringLiteral("项目未能更新：数据库错误: updateProjectFields failed"));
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
        LibraryStore &store = start();
        const Project doomed = store.projects().at(1);
        for (const QString &operation : failing)
            switches().fail(operation);
        LogCapture capture;
        const std::optional<RemovedProject> removed = store.takeOutProject(doomed.id);
        QCOMPARE(store.projects().size(), 2);
        store.deleteStoredProject(doomed.id, removed);
        finishDatabaseWork();
        const QStringList lines = capture.finish();
        QVERIFY(lines.contains(QStringLiteral("⚠️ [AppState] 删除失败，重新同步数据库...")));
        QCOMPARE(store.projects().size(), 3);
        QCOMPARE(store.projects().at(1).id, doomed.id);
        QCOMPARE(store.projects().at(1).videos.size(), 1);
        QCOMPARE(store.lastError(),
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
        LibraryStore &store = start();
        const QList<QUuid> shown = idsOf(store.projects());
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
        store.deleteStoredProject(doomed, store.takeOutProject(doomed));
        QCOMPARE(idsOf(store.projects()), shown.mid(1));
        QVERIFY(holder.waitForFinished(30000));
        QCOMPARE(holder.exitCode(), 0);
        finishDatabaseWork();

        QVERIFY(!writers.isEmpty());
        for (QThread *writer : std::as_const(writers))
            QVERIFY(writer != QThread::currentThread());
        QCOMPARE(library().projectRow(doomed)->deletedAt.has_value(), deleted);
        if (deleted) {
            QCOMPARE(idsOf(store.projects()), shown.mid(1));
            QVERIFY(store.lastError().isEmpty());
        } else {
            QCOMPARE(idsOf(store.projects()), shown);
            QCOMPARE(store.projects().first().videos.size(), 1);
            QVERIFY2(store.lastError().startsWith(localizedString("library.delete_failed")),
                     qPrintable(store.lastError()));
            QVERIFY2(store.lastError().contains(QStringLiteral("locked")), qPrintable(store.lastError()));
        }
    }

    // A project whose row is gone from the database (removed from outside) is only dropped from memory.
    void deletingAProjectWithoutARowOnlyWarns()
    {
        const Project kept = storedProject(QStringLiteral("kept"), 1, 1);
        LibraryStore &store = start();
        const Project unsaved = makeProject(QStringLiteral("unsaved"));
        QVERIFY(resultOf(store.addProject(unsaved)));
        QVERIFY(ProjectRepository(library().database()).deleteProjectCascade(unsaved.id));
        switches().clearCalls();
        LogCapture capture;
        store.deleteStoredProject(unsaved.id, store.takeOutProject(unsaved.id));
        finishDatabaseWork();
        const QStringList lines = capture.finish();
        QVERIFY(lines.contains(QStringLiteral("⚠️ [AppState] 数据库中未找到项目记录: ")
                               + shortId(unsaved.id)));
        QCOMPARE(switches().calls(), QStringList{"fetchProjectRecord"}); // no write, no re-read
        QCOMPARE(library().projectRows().size(), 1);
        QVERIFY(!library().projectRow(kept.id)->deletedAt);
        QCOMPARE(idsOf(store.projects()), QList<QUuid>{kept.id});
    }

    // The project row is written before the video row when the database lacks it.
    void projectMissingFromTheDatabaseIsWrittenFirst()
    {
        LibraryStore &store = start();
        const Project offline = makeProject(QStringLiteral("offline"));
        QVERIFY(resultOf(store.addProject(offline)));
        QVERIFY(ProjectRepository(library().database()).deleteProjectCascade(offline.id));
        switches().clearCalls();
        QVERIFY(resultOf(store.addVideo(makeVideo(QStringLiteral("v"), m_media), offline.id)));
        QCOMPARE(switches().calls(), (QStringList{"fetchProjectRecord", "createProject", "saveVideo"}));
        QCOMPARE(storedVideos(offline.id).size(), 1);
        QCOMPARE(store.projects().size(), 1);
        QCOMPARE(store.projects().first().videos.size(), 1);
    }

    // Changes to a video are written through, so they survive a restart.
    void videoChangesAreWrittenThrough()
    {
        const Project project = storedProject(QStringLiteral("A"), 1, 2);
        LibraryStore &store = start();
        VideoItem video = store.projects().first().videos.first();
        video.status = TranscriptionStatus::completed;
        video.audioFileURL = QUrl::fromLocalFile(QStringLiteral("/cache/a.wav"));
        video.audioExtractionStatus = AudioExtractionStatus::completed;
        video.currentPosition = 42;
        QVERIFY(resultOf(store.updateVideo(video, project.id)));
        QVERIFY(resultOf(store.updateVideoProgress(video.id, project.id, 0.5, 0.25)));
        const VideoItem row = storedVideos(project.id).first();
        QCOMPARE(row.status, TranscriptionStatus::completed);
        QCOMPARE(row.audioFileURL, video.audioFileURL);
        QCOMPARE(row.audioExtractionStatus, AudioExtractionStatus::completed);
        QCOMPARE(row.currentPosition, 42.0);
        QCOMPARE(row.progress, 0.5);
        QCOMPARE(row.learningProgress, 0.25);
        // A video the named project does not hold is neither changed nor written.
        QVERIFY(!resultOf(store.updateVideo(video, QUuid::createUuid()), true));
    }

    // What the row does not hold (the summary the summary panel puts on the selected video at
    // every switch) is shown at once and writes nothing; a column's change is written.
    void videoEditsWriteOnlyWhatTheRowHolds()
    {
        const Project project = storedProject(QStringLiteral("A"), 1, 2);
        LibraryStore &store = start();
        VideoItem video = store.projects().first().videos.first();
        finishDatabaseWork();
        switches().clearCalls();
        Summary summary;
        summary.overview = QStringLiteral("shown with the video");
        video.summary = summary;
        QVERIFY(resultOf(store.updateVideo(video, project.id)));
        QCOMPARE(switches().calls(), QStringList{});
        QCOMPARE(store.projects().first().videos.first().summary->overview, summary.overview);

        video.title = QStringLiteral("renamed");
        QVERIFY(resultOf(store.updateVideo(video, project.id)));
        QCOMPARE(switches().calls(), QStringList{"updateVideo"});
    }

    // A removed video's row goes with it (its transcript, summary, chat and subtitles too).
    void removedVideosLeaveTheFile()
    {
        const Project project = storedProject(QStringLiteral("A"), 1, 2);
        LibraryStore &store = start();
        const QList<VideoItem> videos = storedVideos(project.id);
        QCOMPARE(store.removeVideo(videos.first().id, project.id), std::optional<bool>(true));
        QCOMPARE(store.removeVideo(videos.first().id, project.id), std::optional<bool>(false));
        QCOMPARE(store.removeVideo(videos.first().id, QUuid::createUuid()), std::nullopt);
        QVERIFY(resultOf(store.deleteVideoRow(videos.first().id)));
        QCOMPARE(storedVideos(project.id).size(), 1);
        // A row already gone is said so.
        QVERIFY(!resultOf(store.deleteVideoRow(videos.first().id), true));
        QVERIFY2(store.lastError().startsWith(QStringLiteral("视频未能删除：")), qPrintable(store.lastError()));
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
        LibraryStore store(library().database(), library().repositories());
        store.load();
        QVERIFY(reached.tryAcquire(1, 10000));
        QVERIFY(!store.isLoaded());
        const Project created = makeProject(QStringLiteral("created meanwhile"));
        const QFuture<bool> creating = store.addProject(created);
        QVERIFY(kvtest::roundTripThroughQueue());
        QVERIFY(!creating.isFinished());
        gate.release(100);
        QVERIFY(resultOf(creating));
        QVERIFY(store.isLoaded());
        const VideoItem video = makeVideo(QStringLiteral("imported meanwhile"), m_media);
        QVERIFY(resultOf(store.addVideo(video, created.id)));
        QCOMPARE(idsOf(store.projects()).size(), 2);
        QVERIFY(store.find(stored.id));
        QCOMPARE(store.find(created.id)->videos.size(), 1);
        QCOMPARE(store.find(created.id)->videos.first().id, video.id);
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
        LibraryStore store(library().database(), library().repositories());
        store.load();
        QVERIFY(!store.isLoaded());
        QVERIFY(store.projects().isEmpty());
        QTRY_VERIFY(store.isLoaded());
        QCOMPARE(store.projects().size(), 1);
        QCOMPARE(store.projects().first().videos.size(), 2);
        QVERIFY(reader);
        QVERIFY(reader != QThread::currentThread());
    }
};

KV_APP_TEST_MAIN(TestLibraryStore)
#include "tst_library_store.moc"
