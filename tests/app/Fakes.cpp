/*
 * Test doubles and a ready-made library for tests of the application state. A repository call
 * first passes RepositorySwitches::check, which records it and may answer with a forced error, and
 * only then reaches the real database. TestLibrary owns the temporary database, the switches and
 * the shared probes, and builds repositories, player view models and a whole AppState from them.
 * Its own store and read helpers go around the switches. The fake player keeps the loading,
 * seeking and release states without playing anything, and a load counter decides whether a late
 * probe answer still counts.
 */
#include "Fakes.h"

#include "app/AVPlayerVideoService.h"
#include "app/PlayerViewModel.h"
#include "app/RecentProbes.h"
#include "media/MediaProbe.h"
#include "model/Deliver.h"
#include "model/SubtitleService.h"

#include <QAbstractItemModelTester>
#include <QMutexLocker>
#include <QPromise>
#include <QTest>
#include <cmath>

namespace kv::test {

// The operation keeps failing until clear() is called. Names are matched exactly, so one that no
// repository passes to check has no effect.
void RepositorySwitches::fail(const QString &operation)
{
    QMutexLocker lock(&m_mutex);
    m_failing.insert(operation);
}

void RepositorySwitches::failOnce(const QString &operation)
{
    QMutexLocker lock(&m_mutex);
    m_failingOnce.insert(operation);
}

// Lifts both kinds of forced failure but keeps the recorded calls, which clearCalls empties
// separately.
void RepositorySwitches::clear()
{
    QMutexLocker lock(&m_mutex);
    m_failing.clear();
    m_failingOnce.clear();
}

QStringList RepositorySwitches::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

void RepositorySwitches::clearCalls()
{
    QMutexLocker lock(&m_mutex);
    m_calls.clear();
}

std::optional<RepositoryError> RepositorySwitches::check(const QString &operation)
{
    // Emitted before the lock is taken: a directly connected slot may call fail() or clear()
    // without deadlocking on the non-recursive mutex, and its change already applies to this very
    // call.
    emit called(operation);
    QMutexLocker lock(&m_mutex);
    // Recorded before the failure is decided, so calls() lists failed operations too.
    m_calls << operation;
    // remove() returns true only when the name was present, which uses up a single failure. While
    // the operation is also in m_failing the right side is not evaluated, so the single failure
    // stays for later.
    if (m_failing.contains(operation) || m_failingOnce.remove(operation))
        return RepositoryError::databaseError(operation + QStringLiteral(" failed"));
    return std::nullopt;
}

// Forwards a call to the real repository unless the operation is switched to fail.
#define KV_SWITCHED(operation, call)                                                                                   \
    if (auto failure = m_switches.check(QStringLiteral(operation)))                                                    \
        return *failure;                                                                                               \
    return m_real.call;

// Here and in the wrappers below, the string is the name a test gives to fail() and finds in
// calls(). Calls the real repository makes to its own methods do not pass through the wrapper and
// are not recorded.
RepositoryResult<ProjectRecord> SwitchedProjectRepository::createProject(const Project &project)
{
    KV_SWITCHED("createProject", createProject(project))
}

RepositoryResult<std::optional<ProjectRecord>> SwitchedProjectRepository::fetchProjectRecord(const QUuid &id)
{
    KV_SWITCHED("fetchProjectRecord", fetchProjectRecord(id))
}

RepositoryResult<QList<ProjectRecord>> SwitchedProjectRepository::fetchAllProjectRecords()
{
    KV_SWITCHED("fetchAllProjectRecords", fetchAllProjectRecords())
}

RepositoryResult<std::optional<Project>> SwitchedProjectRepository::fetchProject(const QUuid &id)
{
    KV_SWITCHED("fetchProject", fetchProject(id))
}

RepositoryResult<QList<Project>> SwitchedProjectRepository::fetchAllProjects()
{
    KV_SWITCHED("fetchAllProjects", fetchAllProjects())
}

RepositoryResult<void> SwitchedProjectRepository::updateProject(const ProjectRecord &record)
{
    KV_SWITCHED("updateProject", updateProject(record))
}

RepositoryResult<void> SwitchedProjectRepository::updateProjectFields(const QUuid &id, const ProjectChanges &changes)
{
    KV_SWITCHED("updateProjectFields", updateProjectFields(id, changes))
}

RepositoryResult<bool> SwitchedProjectRepository::softDeleteProject(const QUuid &id, const QDateTime &when)
{
    KV_SWITCHED("softDeleteProject", softDeleteProject(id, when))
}

RepositoryResult<void> SwitchedProjectRepository::deleteProjectCascade(const QUuid &id)
{
    KV_SWITCHED("deleteProjectCascade", deleteProjectCascade(id))
}

// These wrappers share one set of switches with the project and subtitle wrappers of the same
// library, so calls() shows the order across repositories.
RepositoryResult<QList<VideoRecord>> SwitchedVideoRepository::fetchVideoRecords(const QUuid &projectID)
{
    KV_SWITCHED("fetchVideoRecords", fetchVideoRecords(projectID))
}

RepositoryResult<std::optional<VideoRecord>> SwitchedVideoRepository::fetchVideoRecord(const QUuid &id)
{
    KV_SWITCHED("fetchVideoRecord", fetchVideoRecord(id))
}

RepositoryResult<QList<VideoRecord>> SwitchedVideoRepository::fetchLiveVideoRecords()
{
    KV_SWITCHED("fetchLiveVideoRecords", fetchLiveVideoRecords())
}

RepositoryResult<QList<VideoDetails>> SwitchedVideoRepository::fetchVideoDetails(const QList<QUuid> &videoIDs)
{
    KV_SWITCHED("fetchVideoDetails", fetchVideoDetails(videoIDs))
}

RepositoryResult<QList<VideoItem>> SwitchedVideoRepository::fetchVideos(const QUuid &projectID)
{
    KV_SWITCHED("fetchVideos", fetchVideos(projectID))
}

RepositoryResult<std::optional<Transcript>> SwitchedVideoRepository::fetchTranscript(const QUuid &videoID)
{
    KV_SWITCHED("fetchTranscript", fetchTranscript(videoID))
}

RepositoryResult<std::optional<Summary>> SwitchedVideoRepository::fetchSummary(const QUuid &videoID)
{
    KV_SWITCHED("fetchSummary", fetchSummary(videoID))
}

RepositoryResult<QList<ChatMessage>> SwitchedVideoRepository::fetchChatHistory(const QUuid &videoID)
{
    KV_SWITCHED("fetchChatHistory", fetchChatHistory(videoID))
}

RepositoryResult<VideoRecord> SwitchedVideoRepository::saveVideo(const VideoItem &video, const QUuid &projectID)
{
    KV_SWITCHED("saveVideo", saveVideo(video, projectID))
}

RepositoryResult<void> SwitchedVideoRepository::updateVideo(const VideoRecord &record)
{
    KV_SWITCHED("updateVideo", updateVideo(record))
}

// After fail("deleteVideo") this returns the database error "deleteVideo failed" and the stored
// row is untouched.
RepositoryResult<int> SwitchedVideoRepository::deleteVideo(const QUuid &id)
{
    KV_SWITCHED("deleteVideo", deleteVideo(id))
}

RepositoryResult<void> SwitchedVideoRepository::updateProgress(const QUuid &id, double progress,
                                                               std::optional<double> learningProgress)
{
    KV_SWITCHED("updateProgress", updateProgress(id, progress, learningProgress))
}

RepositoryResult<std::optional<SubtitleData>> SwitchedSubtitleRepository::fetchSubtitleData(const QUuid &videoID)
{
    KV_SWITCHED("fetchSubtitleData", fetchSubtitleData(videoID))
}

RepositoryResult<SubtitleRecord> SwitchedSubtitleRepository::saveSubtitleData(const SubtitleData &data,
                                                                              const QUuid &videoID)
{
    KV_SWITCHED("saveSubtitleData", saveSubtitleData(data, videoID))
}

RepositoryResult<void> SwitchedSubtitleRepository::deleteSubtitles(const QUuid &videoID)
{
    KV_SWITCHED("deleteSubtitles", deleteSubtitles(videoID))
}

RepositoryResult<SubtitleRecord> SwitchedSubtitleRepository::replaceSubtitles(const SubtitleData &data,
                                                                              const QUuid &videoID)
{
    KV_SWITCHED("replaceSubtitles", replaceSubtitles(data, videoID))
}

RepositoryResult<SubtitleStyle> SwitchedSubtitleRepository::loadGlobalSubtitleStyle()
{
    KV_SWITCHED("loadGlobalSubtitleStyle", loadGlobalSubtitleStyle())
}

RepositoryResult<void> SwitchedSubtitleRepository::saveGlobalSubtitleStyle(const SubtitleStyle &style)
{
    KV_SWITCHED("saveGlobalSubtitleStyle", saveGlobalSubtitleStyle(style))
}

#undef KV_SWITCHED

QFuture<VideoImportService::Imported> FakeImportService::importVideo()
{
    ++calls;
    // Shared because the answer is stored in a std::function, which needs a copyable callable, and
    // a QPromise can only be moved.
    auto promise = std::make_shared<QPromise<Imported>>();
    promise->start();
    auto answer = [promise](Imported result) {
        promise->addResult(std::move(result));
        promise->finish();
    };
    // A held answer uses up nothing from `results`. A second held import replaces `pending`; if
    // the test kept no copy of the first, its promise is destroyed unfinished and its future ends
    // cancelled. Without holding, the future is already finished when it is returned.
    if (holdAnswers)
        pending = answer;
    else if (results.isEmpty())
        answer(VideoImportError::fileSelectionCancelled());
    else
        answer(results.takeFirst());
    return promise->future();
}

// The folder is declared before the database, so it exists when the path is formed and is removed
// only after the database object is destroyed. A failed open aborts the test program, since
// nothing here works without it.
TestLibrary::TestLibrary(RecentProbesOptions probes)
    : m_database(m_dir.filePath(QStringLiteral("kelvarion.sqlite")))
    , m_probes(std::move(probes))
{
    if (const auto opened = m_database.open(); !opened)
        qFatal("cannot open the test database: %s", qPrintable(opened.error().description()));
}

// The transcript repository is the real one, so its operations can neither be switched to fail nor
// appear in calls(). The switched ones hold a reference to `switches` and must not outlive this
// library.
LibraryRepositories TestLibrary::repositories()
{
    return {std::make_shared<SwitchedProjectRepository>(m_database, switches),
            std::make_shared<SwitchedVideoRepository>(m_database, switches),
            std::make_shared<TranscriptRepository>(m_database)};
}

std::shared_ptr<SubtitleRepositoryProtocol> TestLibrary::subtitleRepository()
{
    return std::make_shared<SwitchedSubtitleRepository>(m_database, switches);
}

// Uses a repository of its own past the switches, so preparing data neither meets a forced failure
// nor adds to calls().
Project TestLibrary::storeProject(const Project &project)
{
    if (!ProjectRepository(m_database).createProject(project))
        qFatal("cannot store a test project");
    return project;
}

Project TestLibrary::storedProject(const QString &name, int daysAgo, int videoCount, const QString &media)
{
    const Project project = storeProject(makeProject(name, QDateTime::currentDateTime().addDays(-daysAgo)));
    for (int i = 0; i < videoCount; ++i) {
        VideoItem video = makeVideo(name + QString::number(i + 1), media);
        // Replaces the present time set by makeVideo, giving each video a distinct creation time.
        // For the name "A" and three videos, A1, A2 and A3 are created 1, 2 and 3 seconds after
        // the project.
        video.createdAt = project.createdAt.addSecs(i + 1);
        storeVideo(project.id, video);
    }
    return project;
}

VideoItem TestLibrary::storeVideo(const QUuid &projectId, const VideoItem &video)
{
    if (!VideoRepository(m_database).saveVideo(video, projectId))
        qFatal("cannot store a test video");
    return video;
}

// A failed read gives the same empty answer as a missing row; the list readers below likewise
// return an empty list.
std::optional<ProjectRecord> TestLibrary::projectRow(const QUuid &id)
{
    return ProjectRepository(m_database).fetchProjectRecord(id).valueOr(std::nullopt);
}

QList<ProjectRecord> TestLibrary::projectRows()
{
    return ProjectRepository(m_database).fetchAllProjectRecords().valueOr({});
}

QList<VideoItem> TestLibrary::storedVideos(const QUuid &projectId)
{
    return VideoRepository(m_database).fetchVideos(projectId).valueOr({});
}

std::unique_ptr<PlayerViewModel> TestLibrary::makePlayer(std::unique_ptr<VideoImportService> importService,
                                                         PlayerEngine engine)
{
    // Without a service of the test's own, each import is answered as a cancelled file selection.
    if (!importService)
        importService = std::make_unique<FakeImportService>();
    std::unique_ptr<VideoPlayerService> service;
    if (engine == PlayerEngine::real)
        service = std::make_unique<AVPlayerVideoService>(m_probes);
    else
        service = std::make_unique<FakeVideoPlayerService>(m_probes);
    // Subtitles go through the switched repository, so a test can make them fail under either
    // engine.
    return std::make_unique<PlayerViewModel>(std::move(service), std::move(importService), subtitleRepository(),
                                             m_database.dbQueue(), std::make_unique<DefaultSubtitleService>());
}

std::unique_ptr<AppState> TestLibrary::startState(std::unique_ptr<VideoImportService> importService,
                                                  PlayerEngine engine)
{
    auto state = std::make_unique<AppState>(m_database, repositories(), makePlayer(std::move(importService), engine));
    // Attached before the wait below runs the event loop, so the checker also follows changes that
    // arrive with the first read.
    checkModel(state->property("projects").value<LibraryListModel *>());
    checkModel(state->property("currentProjectVideos").value<LibraryListModel *>());
    // Running out of the 60 seconds only warns, so the returned state may still be unloaded.
    if (!QTest::qWaitFor([&] { return state->isLoaded(); }, 60000))
        qWarning("the library's first read did not finish");
    return state;
}

QFuture<PlayerResult> FakeVideoPlayerService::loadVideo(const QUrl &url)
{
    // Ends the previous load and playback first. Cleanup raises m_loads and the next line raises
    // it again: a first load gets number 2 and a second one 4, so the first probe's answer no
    // longer matches.
    cleanup();
    const quint64 load = ++m_loads;
    publish(m_isLoading, true, &VideoPlayerService::isLoadingChanged);
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    // A URL without a local path is settled at once, with no probe run and the future ready on
    // return.
    if (path.isEmpty())
        return QtFuture::makeReadyFuture(finishLoad(url, MediaProbe{}));
    auto answer = std::make_shared<QPromise<PlayerResult>>();
    answer->start();
    onResult(this, m_probes.probeWithinBound(path, this),
             [this, load, url, answer](const std::optional<MediaProbe> &probe) {
                 // A newer load or a cleanup has taken over. The old load is cancelled without a
                 // result and must not touch the state, which now belongs to the later call.
                 if (load != m_loads)
                     answer->future().cancel();
                 else
                     answer->addResult(finishLoad(url, probe));
                 answer->finish();
             });
    return answer->future();
}

// Turns the probe into the load's outcome, where an empty result means success. No probe at all
// means the time bound ran out. On each failure m_released stays true from cleanup and no source
// is set, which play and seek rely on.
PlayerResult FakeVideoPlayerService::finishLoad(const QUrl &url, const std::optional<MediaProbe> &probe)
{
    publish(m_isLoading, false, &VideoPlayerService::isLoadingChanged);
    if (!probe)
        return VideoPlayerError::loadingTimeout();
    if (!probe->componentFailure.isEmpty())
        return VideoPlayerError::componentUnavailable(probe->componentFailure);
    // Written as a negation so that a NaN duration is refused along with zero and negative ones.
    if (!(probe->duration > 0))
        return VideoPlayerError::playbackFailed(VideoPlayerError::invalidURL().description());
    m_released = false;
    // Set before playerChanged so that hasMedia() is already true for its slots; duration and
    // title follow with signals of their own.
    m_source = url;
    emit playerChanged();
    publish(m_duration, probe->duration, &VideoPlayerService::durationChanged);
    publish(m_videoTitle, videoTitleFromPath(url.toLocalFile()), &VideoPlayerService::videoTitleChanged);
    return std::nullopt;
}

// Without a source the error tells two cases apart: after a failed load or a cleanup the player
// counts as released, before any load there is just no asset. Playing does not advance the time;
// only seek and cleanup change it.
PlayerResult FakeVideoPlayerService::play()
{
    if (m_source.isEmpty())
        return m_released ? VideoPlayerError::playbackFailed(QStringLiteral("播放器未初始化"))
                          : VideoPlayerError::assetNotFound();
    publish(m_isPlaying, true, &VideoPlayerService::isPlayingChanged);
    return std::nullopt;
}

void FakeVideoPlayerService::pause()
{
    publish(m_isPlaying, false, &VideoPlayerService::isPlayingChanged);
}

PlayerResult FakeVideoPlayerService::seek(double seconds)
{
    if (m_source.isEmpty() && m_released)
        return VideoPlayerError::seekFailed();
    // NaN needs its own test because both comparisons are false for it. The end is included: with
    // a duration of 2, seeking to 2 works and 2.1 fails. Before any load the duration is 0, so
    // only 0 is accepted.
    if (std::isnan(seconds) || seconds < 0 || seconds > m_duration)
        return VideoPlayerError::seekFailed();
    publish(m_currentTime, seconds, &VideoPlayerService::currentTimeChanged);
    return std::nullopt;
}

PlayerResult FakeVideoPlayerService::togglePlayPause()
{
    if (m_isPlaying) {
        pause();
        return std::nullopt;
    }
    return play();
}

// Returns the player to its released state; also the first step of every load.
void FakeVideoPlayerService::cleanup()
{
    // Makes the answer of a probe still under way stale, so it cannot bring back the media
    // released here.
    ++m_loads;
    publish(m_isLoading, false, &VideoPlayerService::isLoadingChanged);
    m_released = true;
    // playerChanged is sent only when there was media to release, so repeated cleanups stay quiet.
    if (!m_source.isEmpty()) {
        m_source.clear();
        emit playerChanged();
        emit stateChanged();
    }
    publish(m_isPlaying, false, &VideoPlayerService::isPlayingChanged);
    publish(m_currentTime, 0.0, &VideoPlayerService::currentTimeChanged);
    publish(m_duration, 0.0, &VideoPlayerService::durationChanged);
    // The title stays, as with the real engine.
    publish(m_error, std::optional<VideoPlayerError>(), &VideoPlayerService::errorChanged);
}

// Sets a field and reports it, or does nothing when the value is unchanged. The field is written
// before the signals so slots read the new value. stateChanged follows each single change, so
// during cleanup or the end of a load its slots can see some fields updated and others not yet.
template <typename T> void FakeVideoPlayerService::publish(T &field, T value, void (VideoPlayerService::*changed)())
{
    if (field == value)
        return;
    field = std::move(value);
    emit(this->*changed)();
    emit stateChanged();
}

void settle(const AppState *state)
{
    int quiet = 0;
    const bool settled = QTest::qWaitFor(
        [&] {
            // Counts rounds in a row without a load: after three quiet rounds, a load seen in the
            // fourth sets the count to 0 and five more are needed. Without a state each round is
            // quiet, so the call just lets events run for a few rounds.
            quiet = state && state->playerViewModel()->isLoadingVideo() ? 0 : quiet + 1;
            return quiet >= 5;
        },
        20000);
    // A load still running after 20 seconds gives a warning, not a failure, and the test goes on.
    if (!settled)
        qWarning("the player's load did not end");
}

void checkModel(QAbstractItemModel *model)
{
    // The model is the checker's parent and deletes it along with itself, so no pointer is kept.
    new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest, model);
}

Project makeProject(const QString &name, const QDateTime &createdAt)
{
    Project project;
    // A fresh id on each call lets projects of the same name stand side by side in one database.
    project.id = QUuid::createUuid();
    project.name = name;
    project.createdAt = createdAt;
    project.updatedAt = createdAt;
    return project;
}

VideoItem makeVideo(const QString &title, const QString &filePath)
{
    VideoItem video;
    video.id = QUuid::createUuid();
    video.title = title;
    // A fixed value, not read from the file, so it may differ from the duration a player reports
    // after loading.
    video.duration = 2;
    // Without a path the URL keeps its default, which gives a video with no file behind it.
    if (!filePath.isEmpty())
        video.fileURL = QUrl::fromLocalFile(filePath);
    video.createdAt = QDateTime::currentDateTime();
    video.updatedAt = video.createdAt;
    return video;
}

} // namespace kv::test
