#include "DatabaseWork.h"
#include "Fakes.h"
#include "GuiGapRecorder.h"
#include "RecordingExporter.h"
#include "TestSupport.h"

#include "app/AppState.h"
#include "app/LibraryCache.h"
#include "app/PlayerViewModel.h"
#include "database/Connection.h"
#include "database/SubtitleRepository.h"
#include "database/TranscriptRepository.h"
#include "media_vm/TranscriptViewModel.h"
#include "model/SubtitleService.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QPromise>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

using namespace kv;
using namespace kv::test;

namespace {

constexpr int projectCount = 3;
constexpr int videosPerProject = 100;
constexpr int segmentsPerVideo = 3;

// The real repository, recording which videos each read of details asks for; the read after
// the start's own (which brings the first video's) waits inside the read until let go.
class GatedVideoRepository : public VideoRepository
{
public:
    using VideoRepository::VideoRepository;

    RepositoryResult<QList<VideoDetails>> fetchVideoDetails(const QList<QUuid> &videoIDs) override
    {
        int call;
        {
            QMutexLocker lock(&mutex);
            asked.emplace_back(videoIDs);
            call = int(asked.size());
        }
        if (call == 2) {
            reached.release();
            gate.acquire();
        }
        return VideoRepository::fetchVideoDetails(videoIDs);
    }

    QList<QList<QUuid>> askedSoFar()
    {
        QMutexLocker lock(&mutex);
        return asked;
    }

    QSemaphore reached;
    QSemaphore gate;

private:
    QMutex mutex;
    QList<QList<QUuid>> asked;
};

QString segmentText(const QUuid &videoId, int index)
{
    return QStringLiteral("%1 line %2").arg(videoId.toString(QUuid::WithoutBraces).left(8)).arg(index);
}

Transcript transcriptOf(const QUuid &videoId, int segments = segmentsPerVideo)
{
    Transcript transcript;
    transcript.language = QStringLiteral("en");
    transcript.createdAt = transcript.updatedAt = QDateTime::currentDateTime();
    for (int s = 0; s < segments; ++s)
        transcript.segments.append({QUuid::createUuid(), s * 2.0, s * 2.0 + 1.5, segmentText(videoId, s), 0.9, {}});
    return transcript;
}

const VideoItem *findVideo(const AppState &state, const QUuid &videoId)
{
    for (const Project &project : state.projects()) {
        for (const VideoItem &video : project.videos) {
            if (video.id == videoId)
                return &video;
        }
    }
    return nullptr;
}

bool anyAwaitsDetails(const AppState &state)
{
    for (const Project &project : state.projects()) {
        for (const VideoItem &video : project.videos) {
            if (state.awaitsDetails(video.id))
                return true;
        }
    }
    return false;
}

} // namespace

// A library of a few hundred videos over a real database file: the rows are listed first and
// every video's transcript follows on the database's thread.
class TestLibraryDetails : public QObject
{
    Q_OBJECT
    QTemporaryDir m_mediaDir;
    QString m_clip;
    std::unique_ptr<TestLibrary> m_library;
    std::shared_ptr<GatedVideoRepository> m_videos;
    std::unique_ptr<AppState> m_state;
    QList<Project> m_projects; // newest first, as listed

    // Starts the state and returns once its rows are applied, with the first read of details
    // held on the database's thread.
    AppState &startHeld()
    {
        LibraryRepositories repositories = m_library->repositories();
        repositories.videoRepository = m_videos;
        m_state = std::make_unique<AppState>(m_library->database(), repositories, m_library->makePlayer());
        checkModel(m_state->property("currentProjectVideos").value<LibraryListModel *>());
        // Waits with the event loop running: the rows are applied on this thread.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(m_videos->reached.available() > 0, 10000); }();
        [&] { QTRY_VERIFY(m_state->isLoaded()); }();
        return *m_state;
    }

    void release()
    {
        m_videos->gate.release(1000);
        QTRY_VERIFY_WITH_TIMEOUT(!anyAwaitsDetails(*m_state), 20000);
        QVERIFY(kvtest::finishDatabaseWork(m_library->database().dbQueue()));
        settle(m_state.get());
    }

private slots:
    void initTestCase() { m_clip = makeMedia(m_mediaDir.path(), QStringLiteral("clip.mp4"), {.seconds = 2}); }

    void init()
    {
        m_library = std::make_unique<TestLibrary>();
        m_videos = std::make_shared<GatedVideoRepository>(m_library->database());
        m_library->database().writeWithoutTransaction([](Connection &c) { c.execute("PRAGMA synchronous = OFF"); });
        TranscriptRepository transcripts(m_library->database());
        m_projects.clear();
        for (int p = 0; p < projectCount; ++p) {
            Project project = m_library->storeProject(
                makeProject(QStringLiteral("P%1").arg(p), QDateTime::currentDateTime().addDays(p - projectCount)));
            for (int v = 0; v < videosPerProject; ++v) {
                VideoItem video = makeVideo(QStringLiteral("P%1 V%2").arg(p).arg(v), m_clip);
                video.createdAt = project.createdAt.addSecs(v + 1);
                m_library->storeVideo(project.id, video);
                QVERIFY(transcripts.replaceTranscript(transcriptOf(video.id), video.id));
                project.videos.append(video);
            }
            m_projects.prepend(project);
        }
    }

    void cleanup()
    {
        if (m_videos)
            m_videos->gate.release(1000);
        m_state.reset();
        m_videos.reset();
        m_library.reset();
    }

    // The lists show every row before any other video's details are read; the details then
    // fill the held videos in place: the video list is neither reset nor rebuilt.
    void rowsAreListedBeforeTheDetails()
    {
        AppState &state = startHeld();
        QCOMPARE(state.projects().size(), projectCount);
        for (const Project &project : state.projects())
            QCOMPARE(project.videos.size(), videosPerProject);
        auto *list = state.property("currentProjectVideos").value<LibraryListModel *>();
        QCOMPARE(list->count(), videosPerProject);

        // The video selected at start came with the rows, whole.
        const Project &newest = m_projects.first();
        QCOMPARE(state.selectedVideoID(), std::optional<QUuid>(newest.videos.first().id));
        QVERIFY(!state.selectedVideoAwaitsDetails());
        QCOMPARE(state.selectedVideo()->transcript->segments.size(), segmentsPerVideo);
        // The others wait, and their rows say so.
        const QUuid later = newest.videos.at(50).id;
        QVERIFY(state.awaitsDetails(later));
        QVERIFY(!findVideo(state, later)->transcript);
        QCOMPARE(list->get(50).value(QStringLiteral("hasTranscript")).toBool(), false);
        QVERIFY(!state.isComplete());
        QSignalSpy completed(&state, &AppState::completed);

        QSignalSpy resets(list, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(list, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(list, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(list, &QAbstractItemModel::dataChanged);
        release();
        for (const Project &stored : std::as_const(m_projects)) {
            for (const VideoItem &video : stored.videos) {
                const VideoItem *held = findVideo(state, video.id);
                QVERIFY(held && held->transcript);
                QCOMPARE(held->transcript->segments.size(), segmentsPerVideo);
                QCOMPARE(held->transcript->segments.last().text, segmentText(video.id, segmentsPerVideo - 1));
            }
        }
        QCOMPARE(list->get(50).value(QStringLiteral("hasTranscript")).toBool(), true);
        QVERIFY(state.isComplete());
        QCOMPARE(completed.count(), 1);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(removed.count(), 0);
        // One change per row whose shown value changed (all but the first, which came whole).
        QCOMPARE(changed.count(), videosPerProject - 1);
    }

    // A video selected before its details were read is read next, ahead of the rest; the
    // transcript panel says nothing of it meanwhile and shows its stored transcript once in,
    // and the player gets it with its transcript.
    void selectedVideoIsReadFirstAndShowsItsTranscript()
    {
        AppState &state = startHeld();
        kvtest::RecordingExporter exporter;
        TranscriptViewModel panel(std::make_shared<TranscriptRepository>(m_library->database()),
                                  std::make_shared<SubtitleRepository>(m_library->database()),
                                  m_library->database().dbQueue(), std::make_unique<DefaultSubtitleService>(),
                                  exporter);
        panel.setAppState(&state);
        settle(&state);

        const Project &oldest = m_projects.last();
        const QUuid chosen = oldest.videos.at(70).id;
        QVERIFY(state.awaitsDetails(chosen));
        state.selectProject(oldest.id);
        state.selectVideo(chosen);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(state.selectedVideoAwaitsDetails());
        QVERIFY(panel.segments().isEmpty());
        QCOMPARE(panel.transcriptionMessage(), QString()); // not "开始转录"
        QVERIFY(!panel.currentVideoItem());

        release();
        const QList<QList<QUuid>> asked = m_videos->askedSoFar();
        // The start's own read, the block held when the video was chosen, then the chosen video.
        QVERIFY(asked.size() >= 3);
        QVERIFY(!asked.at(1).contains(chosen));
        QCOMPARE(asked.at(2).first(), chosen);

        QTRY_COMPARE(panel.segments().size(), segmentsPerVideo);
        QCOMPARE(panel.segments().first().text, segmentText(chosen, 0));
        QCOMPARE(panel.currentVideoItem()->id, chosen);
        QVERIFY(panel.hasSelectedVideoTranscript());
        QTRY_VERIFY(state.playerViewModel()->currentVideo() && state.playerViewModel()->currentVideo()->id == chosen);
        const auto &played = state.playerViewModel()->currentVideo();
        QVERIFY(played->transcript);
        QCOMPARE(played->transcript->segments.size(), segmentsPerVideo);
    }

    // A whole read of the library (it brings every video's details) queued ahead of the read
    // that the selected video waits for still gets that video played, with its transcript.
    void aWholeReadWhileTheSelectedVideoWaitsStillPlaysIt()
    {
        LibraryRepositories repositories = m_library->repositories();
        repositories.videoRepository = m_videos;
        m_videos->gate.release(1000); // nothing stops inside the reads here
        m_state = std::make_unique<AppState>(m_library->database(), repositories, m_library->makePlayer());
        AppState &state = *m_state;
        QPromise<void> drawn;
        drawn.start();
        state.holdDetailsUntil(drawn.future()); // only what the user asks for is read
        QTRY_VERIFY(state.isLoaded());
        QVERIFY(kvtest::finishDatabaseWork(m_library->database().dbQueue()));
        settle(&state);

        const QFuture<void> reread = state.syncProjectsFromDatabase();
        const Project &oldest = m_projects.last();
        const QUuid chosen = oldest.videos.at(30).id;
        state.selectProject(oldest.id);
        state.selectVideo(chosen);
        QCoreApplication::processEvents();
        QVERIFY(!state.playerViewModel()->currentVideo()); // the player waits for the details

        QTRY_VERIFY(reread.isFinished());
        QVERIFY(!state.awaitsDetails(chosen));
        QCOMPARE(state.selectedVideoID(), std::optional<QUuid>(chosen));
        QTRY_VERIFY(state.playerViewModel()->currentVideo());
        const auto &played = state.playerViewModel()->currentVideo();
        QCOMPARE(played->id, chosen);
        QVERIFY(played->transcript);
        QCOMPARE(played->transcript->segments.size(), segmentsPerVideo);
        drawn.finish();
    }

    // Held until the window has drawn, the details of the videos nobody asked for wait; a
    // video selected meanwhile is still read at once, and the rest follow once let go.
    void heldDetailsWaitButASelectionIsReadAtOnce()
    {
        LibraryRepositories repositories = m_library->repositories();
        repositories.videoRepository = m_videos;
        m_videos->gate.release(1000); // nothing stops inside the reads here
        m_state = std::make_unique<AppState>(m_library->database(), repositories, m_library->makePlayer());
        AppState &state = *m_state;
        QPromise<void> drawn;
        drawn.start();
        state.holdDetailsUntil(drawn.future());
        QTRY_VERIFY(state.isLoaded());
        QVERIFY(kvtest::finishDatabaseWork(m_library->database().dbQueue()));
        settle(&state);
        QCOMPARE(m_videos->askedSoFar().size(), 1); // the first video's, with the rows

        const Project &oldest = m_projects.last();
        const QUuid chosen = oldest.videos.at(30).id;
        state.selectProject(oldest.id);
        state.selectVideo(chosen);
        QTRY_VERIFY(!state.awaitsDetails(chosen));
        QCOMPARE(findVideo(state, chosen)->transcript->segments.size(), segmentsPerVideo);
        QVERIFY(kvtest::finishDatabaseWork(m_library->database().dbQueue()));
        settle(&state);
        const qsizetype readsWhileHeld = m_videos->askedSoFar().size();
        QVERIFY(anyAwaitsDetails(state));

        drawn.finish();
        QTRY_VERIFY_WITH_TIMEOUT(!anyAwaitsDetails(state), 20000);
        QVERIFY(m_videos->askedSoFar().size() > readsWhileHeld);
    }

    // The window's first frame lets the details go before the rows are even read: the library
    // is complete only once every video's details are in, and what waits for it (the data
    // migration, FFmpeg's load) waits that long.
    void completeOnlyOnceEveryDetailIsIn()
    {
        LibraryRepositories repositories = m_library->repositories();
        repositories.videoRepository = m_videos;
        m_videos->gate.release(1000); // nothing stops inside the reads here
        auto rowsHeld = std::make_unique<kvtest::HeldDatabaseThread>(m_library->database().dbQueue());
        m_state = std::make_unique<AppState>(m_library->database(), repositories, m_library->makePlayer());
        AppState &state = *m_state;
        bool detailsInWhenComplete = false;
        connect(&state, &AppState::completed, this, [&] { detailsInWhenComplete = !anyAwaitsDetails(state); });
        QSignalSpy completed(&state, &AppState::completed);
        QPromise<void> drawn;
        drawn.start();
        state.holdDetailsUntil(drawn.future());
        drawn.finish();
        QTest::qWait(50);
        QVERIFY(!state.isLoaded());
        QCOMPARE(completed.count(), 0);
        QVERIFY(!state.isComplete());

        rowsHeld->release();
        QTRY_VERIFY_WITH_TIMEOUT(state.isComplete(), 20000);
        QCOMPARE(completed.count(), 1);
        QVERIFY(detailsInWhenComplete);
        QVERIFY(!anyAwaitsDetails(state));
    }

    // A block of details the window is slow to show (here every video's update costs a lot)
    // fills in over many turns of the event loop, a few videos each: the window answers in
    // between, far sooner than the whole block takes, and every video still arrives once, in
    // the order read, before the library is complete.
    void aSlowBlockOfDetailsFillsInOverManyTurns()
    {
        AppState &state = startHeld();
        const QList<QUuid> block = m_videos->askedSoFar().at(1);
        QVERIFY(block.size() >= 16);
        constexpr qint64 perVideoMs = 60;
        QList<QUuid> arrived;
        qsizetype turnsWithSlowVideos = 0;
        bool allInWhenComplete = false;
        connect(&state.library(), &LibraryStore::detailsArrived, this, [&](const QList<VideoDetailsArrival> &arrivals) {
            // Only the held block is slow, so the rest of the library follows quickly.
            qsizetype slow = 0;
            for (const VideoDetailsArrival &arrival : arrivals) {
                slow += block.contains(arrival.videoId) ? 1 : 0;
                arrived.append(arrival.videoId);
            }
            turnsWithSlowVideos += slow > 0 ? 1 : 0;
            QElapsedTimer busy;
            busy.start();
            while (busy.elapsed() < slow * perVideoMs) { }
        });
        connect(&state, &AppState::completed, this, [&] { allInWhenComplete = !anyAwaitsDetails(state); });

        kvtest::GuiGapRecorder gaps;
        gaps.start();
        release();
        gaps.stop();
        QVERIFY2(gaps.longestMs() <= kvtest::GuiGapRecorder::boundFor(block.size() * perVideoMs),
                 qPrintable(QStringLiteral("the window stopped for %1 ms").arg(gaps.longestMs())));
        QVERIFY(turnsWithSlowVideos >= 3);
        QTRY_VERIFY(state.isComplete());
        QVERIFY(allInWhenComplete);
        // Each video once; the held block in the order it was read.
        QCOMPARE(QSet<QUuid>(arrived.cbegin(), arrived.cend()).size(), arrived.size());
        QList<QUuid> blockArrived;
        for (const QUuid &id : std::as_const(arrived)) {
            if (block.contains(id))
                blockArrived.append(id);
        }
        QCOMPARE(blockArrived, block);
    }

    // Writes made while a read of details is under way (the read began before them) are
    // neither undone in memory nor in the file; the parts they did not touch still arrive.
    void writesDuringTheDetailReadSurvive()
    {
        AppState &state = startHeld();
        const QList<QUuid> held = m_videos->askedSoFar().at(1);
        QVERIFY(held.size() >= 3);
        const Project &newest = m_projects.first();
        QVERIFY(state.selectedProjectID() == newest.id);
        const QUuid renamedId = held.at(0), progressId = held.at(1), transcribedId = held.at(2);
        for (const QUuid &id : {renamedId, progressId, transcribedId})
            QVERIFY(state.awaitsDetails(id));

        VideoItem renamed = *findVideo(state, renamedId);
        renamed.title = QStringLiteral("renamed meanwhile");
        // Written after the held read, on the same thread: they show at once.
        const QFuture<bool> renaming = state.updateVideo(renamed, newest.id);
        const QFuture<bool> saving = state.updateVideoProgress(progressId, 42.5, 0.5);
        VideoItem transcribed = *findVideo(state, transcribedId);
        transcribed.status = TranscriptionStatus::done;
        transcribed.transcript = transcriptOf(transcribedId, 7);
        const QFuture<bool> ending = state.updateVideo(transcribed, newest.id);
        QCOMPARE(findVideo(state, renamedId)->title, QStringLiteral("renamed meanwhile"));

        release();
        QVERIFY(kvtest::resultOf(renaming));
        QVERIFY(kvtest::resultOf(saving));
        QVERIFY(kvtest::resultOf(ending));
        const VideoItem *afterRename = findVideo(state, renamedId);
        QCOMPARE(afterRename->title, QStringLiteral("renamed meanwhile"));
        QVERIFY(afterRename->transcript); // the stored transcript it did not touch arrived
        QCOMPARE(afterRename->transcript->segments.size(), segmentsPerVideo);
        QCOMPARE(findVideo(state, progressId)->progress, 42.5);
        QCOMPARE(findVideo(state, progressId)->transcript->segments.size(), segmentsPerVideo);
        const VideoItem *afterRun = findVideo(state, transcribedId);
        QCOMPARE(afterRun->status, TranscriptionStatus::done);
        QCOMPARE(afterRun->transcript->segments.size(), 7);

        const QList<VideoItem> stored = m_library->storedVideos(newest.id);
        const auto storedOf = [&](const QUuid &id) {
            return *std::find_if(stored.cbegin(), stored.cend(), [&](const VideoItem &v) { return v.id == id; });
        };
        QCOMPARE(storedOf(renamedId).title, QStringLiteral("renamed meanwhile"));
        QCOMPARE(storedOf(progressId).progress, 42.5);
        QCOMPARE(storedOf(transcribedId).status, TranscriptionStatus::done);
    }
};

KV_APP_TEST_MAIN(TestLibraryDetails)
#include "tst_library_details.moc"
