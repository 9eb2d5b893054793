#pragma once

#include "app/AppState.h"
#include "app/AudioProcessingControl.h"
#include "app/LibraryCache.h"
#include "app/RecentProbes.h"
#include "app/VideoPlayerService.h"
#include "app/VideoImport.h"
#include "database/AppDatabase.h"
#include "database/ProjectRepository.h"
#include "database/SubtitleRepository.h"
#include "database/VideoRepository.h"

#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

namespace kv::test {

// Operations of the repositories below that are made to fail, by name, and the calls made.
// Shared by the repositories of one library; safe to use from the database's thread.
class RepositorySwitches : public QObject
{
    Q_OBJECT
public:
    void fail(const QString &operation);
    // Only the next call of the operation fails.
    void failOnce(const QString &operation);
    void clear();
    QStringList calls() const;
    void clearCalls();
    // Records the call; the forced failure when the operation is switched to fail.
    std::optional<RepositoryError> check(const QString &operation);

signals:
    // On the calling thread, for every call.
    void called(const QString &operation);

private:
    mutable QMutex m_mutex;
    QSet<QString> m_failing;
    QSet<QString> m_failingOnce;
    QStringList m_calls;
};

// The real repositories on a real database, except that switched operations fail with a
// database error "<operation> failed" before reaching it.
class SwitchedProjectRepository : public ProjectRepositoryProtocol
{
public:
    SwitchedProjectRepository(AppDatabase &database, RepositorySwitches &switches)
        : m_real(database)
        , m_switches(switches)
    { }
    RepositoryResult<ProjectRecord> createProject(const Project &project) override;
    RepositoryResult<std::optional<ProjectRecord>> fetchProjectRecord(const QUuid &id) override;
    RepositoryResult<QList<ProjectRecord>> fetchAllProjectRecords() override;
    RepositoryResult<std::optional<Project>> fetchProject(const QUuid &id) override;
    RepositoryResult<QList<Project>> fetchAllProjects() override;
    RepositoryResult<void> updateProject(const ProjectRecord &record) override;
    RepositoryResult<void> updateProjectFields(const QUuid &id, const ProjectChanges &changes) override;
    RepositoryResult<bool> softDeleteProject(const QUuid &id, const QDateTime &when) override;
    RepositoryResult<void> deleteProjectCascade(const QUuid &id) override;

private:
    ProjectRepository m_real;
    RepositorySwitches &m_switches;
};

class SwitchedVideoRepository : public VideoRepositoryProtocol
{
public:
    SwitchedVideoRepository(AppDatabase &database, RepositorySwitches &switches)
        : m_real(database)
        , m_switches(switches)
    { }
    RepositoryResult<QList<VideoRecord>> fetchVideoRecords(const QUuid &projectID) override;
    RepositoryResult<std::optional<VideoRecord>> fetchVideoRecord(const QUuid &id) override;
    RepositoryResult<QList<VideoRecord>> fetchLiveVideoRecords() override;
    RepositoryResult<QList<VideoDetails>> fetchVideoDetails(const QList<QUuid> &videoIDs) override;
    RepositoryResult<QList<VideoItem>> fetchVideos(const QUuid &projectID) override;
    RepositoryResult<std::optional<Transcript>> fetchTranscript(const QUuid &videoID) override;
    RepositoryResult<std::optional<Summary>> fetchSummary(const QUuid &videoID) override;
    RepositoryResult<QList<ChatMessage>> fetchChatHistory(const QUuid &videoID) override;
    RepositoryResult<VideoRecord> saveVideo(const VideoItem &video, const QUuid &projectID) override;
    RepositoryResult<void> updateVideo(const VideoRecord &record) override;
    RepositoryResult<int> deleteVideo(const QUuid &id) override;
    RepositoryResult<void> updateProgress(const QUuid &id, double progress,
                                          std::optional<double> learningProgress = std::nullopt) override;

private:
    VideoRepository m_real;
    RepositorySwitches &m_switches;
};

class SwitchedSubtitleRepository : public SubtitleRepositoryProtocol
{
public:
    SwitchedSubtitleRepository(AppDatabase &database, RepositorySwitches &switches)
        : m_real(database)
        , m_switches(switches)
    { }
    RepositoryResult<std::optional<SubtitleData>> fetchSubtitleData(const QUuid &videoID) override;
    RepositoryResult<SubtitleRecord> saveSubtitleData(const SubtitleData &data, const QUuid &videoID) override;
    RepositoryResult<void> deleteSubtitles(const QUuid &videoID) override;
    RepositoryResult<SubtitleRecord> replaceSubtitles(const SubtitleData &data, const QUuid &videoID) override;
    RepositoryResult<SubtitleStyle> loadGlobalSubtitleStyle() override;
    RepositoryResult<void> saveGlobalSubtitleStyle(const SubtitleStyle &style) override;

private:
    SubtitleRepository m_real;
    RepositorySwitches &m_switches;
};

// Answers every import with the next prepared result (a cancel when none is left). Its
// dialog controller is real, so the window's open dialog binds to it as in the application.
class FakeImportService : public VideoImportService
{
public:
    QList<Result<VideoItem, VideoImportError>> results;
    int calls = 0;
    // When set, the dialog stays open: its answer waits in `pending` for the test to give.
    bool holdAnswers = false;
    std::function<void(Imported)> pending;
    QFuture<Imported> importVideo() override;
    FileImporterService *fileImporter() const override { return m_dialog.get(); }

private:
    std::unique_ptr<FileImporterService> m_dialog = std::make_unique<FileImporterService>();
};

// The playback contract without Qt Multimedia: loads probe the file as the real engine does
// (so broken files, titles and durations behave alike), but nothing is decoded or played.
// Building GStreamer's pipeline for every case made the state and view-model tests slow;
// the real engine keeps its own tests and one integration case over the view model.
class FakeVideoPlayerService : public VideoPlayerService
{
    Q_OBJECT
public:
    explicit FakeVideoPlayerService(RecentProbes probes = RecentProbes())
        : m_probes(std::move(probes))
    { }

    bool isPlaying() const override { return m_isPlaying; }
    double currentTime() const override { return m_currentTime; }
    double duration() const override { return m_duration; }
    bool isLoading() const override { return m_isLoading; }
    std::optional<VideoPlayerError> error() const override { return m_error; }
    QString videoTitle() const override { return m_videoTitle; }
    playback::Player *player() const override { return nullptr; }
    bool hasMedia() const override { return !m_source.isEmpty(); }

    QFuture<PlayerResult> loadVideo(const QUrl &url) override;
    PlayerResult play() override;
    void pause() override;
    PlayerResult seek(double seconds) override;
    PlayerResult togglePlayPause() override;
    void cleanup() override;
    void setVideoOutput(QObject *output) override { m_videoOutput = output; }

    QUrl source() const { return m_source; }
    QObject *videoOutput() const { return m_videoOutput; }

private:
    template <typename T> void publish(T &field, T value, void (VideoPlayerService::*changed)());
    PlayerResult finishLoad(const QUrl &url, const std::optional<MediaProbe> &probe);

    RecentProbes m_probes;
    quint64 m_loads = 0;
    bool m_isPlaying = false;
    double m_currentTime = 0;
    double m_duration = 0;
    bool m_isLoading = false;
    std::optional<VideoPlayerError> m_error;
    QString m_videoTitle;
    QUrl m_source;
    bool m_released = false; // a load failed or cleanup ran, as with the real engine
    QObject *m_videoOutput = nullptr;
};

// Records what a switch of video asks of the window's job, in order. Its reset queues itself,
// as the real job's does. Its run is the one the test says goes on.
class RecordingJob : public QObject, public AudioProcessingControl
{
public:
    QStringList calls;
    std::optional<QUuid> running;
    std::function<void()> observer;
    void run(const std::optional<QUuid> &videoId)
    {
        running = videoId;
        if (observer)
            observer();
    }
    std::optional<QUuid> runningVideo() const override { return running; }
    void setRunObserver(std::function<void()> runObserver) override { observer = std::move(runObserver); }
    void cancelExtraction() override { calls << QStringLiteral("cancelExtraction"); }
    void cancelTranscription() override { calls << QStringLiteral("cancelTranscription"); }
    void cancelCurrentOperation() override { calls << QStringLiteral("cancelCurrentOperation"); }
    void resetForNewVideo() override
    {
        QMetaObject::invokeMethod(
            this, [this] { calls << QStringLiteral("resetForNewVideo"); }, Qt::QueuedConnection);
    }
};

enum class PlayerEngine { fake, real };

// A library on a real SQLite file in its own temporary folder, reached through switched
// repositories, and the application state over it.
class TestLibrary
{
public:
    // `probes`: how the players of this library and its imports read files.
    explicit TestLibrary(RecentProbesOptions probes = {});

    AppDatabase &database() { return m_database; }
    // Shared by every player made here, as the application shares it with the import.
    const RecentProbes &probes() const { return m_probes; }
    RepositorySwitches switches;

    LibraryRepositories repositories();
    std::shared_ptr<SubtitleRepositoryProtocol> subtitleRepository();

    // Rows written straight through the real repositories.
    Project storeProject(const Project &project);
    // A project created `daysAgo` days ago with `videoCount` videos of the file `media`,
    // titled after it and numbered from 1, oldest first as they are read back.
    Project storedProject(const QString &name, int daysAgo, int videoCount, const QString &media = {});
    VideoItem storeVideo(const QUuid &projectId, const VideoItem &video);
    std::optional<ProjectRecord> projectRow(const QUuid &id);
    QList<ProjectRecord> projectRows();
    QList<VideoItem> storedVideos(const QUuid &projectId);

    // A state over this library with the given player engine and import answers; returns once
    // its first read has been applied.
    std::unique_ptr<AppState> startState(std::unique_ptr<VideoImportService> importService = {},
                                         PlayerEngine engine = PlayerEngine::fake);
    // The player view model a state gets, over this library's subtitles.
    std::unique_ptr<PlayerViewModel> makePlayer(std::unique_ptr<VideoImportService> importService = {},
                                                PlayerEngine engine = PlayerEngine::fake);

private:
    QTemporaryDir m_dir;
    AppDatabase m_database;
    RecentProbes m_probes;
};

// Qt's model checker follows every change of the model for as long as the model lives;
// an inconsistent change fails the current test.
void checkModel(QAbstractItemModel *model);

// Lets queued loads, player reports and re-reads run, and the load of a video by `state`'s
// player end (the engine reads the file off the GUI thread): quiet for several rounds in a
// row, since a load's end may queue the next load.
void settle(const AppState *state = nullptr);

Project makeProject(const QString &name, const QDateTime &createdAt = QDateTime::currentDateTime());
VideoItem makeVideo(const QString &title, const QString &filePath = {});

} // namespace kv::test
