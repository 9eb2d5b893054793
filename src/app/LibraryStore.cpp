#include "app/LibraryStore.h"

#include "app/LibraryCache.h"
#include "app/LocalizationService.h"
#include "database/AppDatabase.h"
#include "model/Deliver.h"
#include "model/Log.h"

#include <QElapsedTimer>
#include <algorithm>
#include <deque>

namespace kv {

namespace {

QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

// Videos whose details one read takes: the file's lock is taken once for them, and work the
// user asks meanwhile waits for at most one such block.
constexpr qsizetype videosPerDetailRead = 32;

// The start's read: the rows, and the details of the video selected first.
struct RowsRead
{
    RepositoryResult<QList<Project>> rows = QList<Project>();
    std::optional<VideoDetails> firstDetails;
};

struct DetailsRead
{
    QList<QUuid> asked;
    RepositoryResult<QList<VideoDetails>> details = QList<VideoDetails>();
};

// The time one turn of the event loop spends applying details that came back: small beside a
// frame, so that the window keeps drawing and answering while thousands of videos fill in.
constexpr qint64 detailsApplySliceNs = 4'000'000;
// The most videos one turn applies, however fast the turn before went: the same videos can take
// many times as long a moment later (a page written for the first time after the media engine's
// scanner was forked is copied then).
constexpr qsizetype detailsAppliedPerTurn = 8;

} // namespace

class ArrivedDetails
{
public:
    struct Read
    {
        DetailsRead read;
        qsizetype applied = 0; // of read.details
    };
    std::deque<Read> reads;
    // How many videos the next turn applies: what fitted in the slice at the last turn's pace.
    qsizetype pace = 1;
    bool applyPosted = false;
};

LibraryStore::LibraryStore(AppDatabase &database, LibraryRepositories repositories, QObject *parent)
    : QObject(parent)
    , m_database(database)
    , m_library(std::make_unique<LibraryCache>(std::move(repositories)))
    , m_projectModel(new ProjectListModel([this] { return toRows(projects(), &projectRow); }, this))
    , m_detailQueue(std::make_shared<DetailReadQueue>())
    , m_arrived(std::make_unique<ArrivedDetails>())
{ }

LibraryStore::~LibraryStore() = default;

template <typename Work, typename Then> auto LibraryStore::onDatabase(Work &&work, Then &&then)
{
    // Queued on the database's thread after every earlier read and write; the answer comes
    // back here in the same order, and is dropped once this store is gone.
    return m_database.dbQueue().deliver(this, std::forward<Work>(work), std::forward<Then>(then));
}

const QList<Project> &LibraryStore::projects() const
{
    return m_library->projects();
}

const Project *LibraryStore::find(const QUuid &projectId) const
{
    return m_library->find(projectId);
}

std::optional<QUuid> LibraryStore::projectOf(const QUuid &videoId) const
{
    for (const Project &project : projects()) {
        for (const VideoItem &video : project.videos) {
            if (video.id == videoId)
                return project.id;
        }
    }
    return std::nullopt;
}

bool LibraryStore::awaitsDetails(const QUuid &videoId) const
{
    return m_library->awaitsDetails(videoId);
}

void LibraryStore::setLastError(const QString &text)
{
    if (m_lastError == text)
        return;
    m_lastError = text;
    emit lastErrorChanged();
}

void LibraryStore::reportFailure(const QString &what, const RepositoryError &error)
{
    m_lastError = what + error.description();
    emit lastErrorChanged();
}

void LibraryStore::edited(const LibraryChange &change)
{
    if (!change.projectId)
        m_projectModel->refresh();
    else
        updateProjectRow(*change.projectId);
    emit libraryEdited(change);
    emit projectsChanged();
}

void LibraryStore::updateProjectRow(const QUuid &projectId)
{
    const Project *project = m_library->find(projectId);
    const int position = project ? int(project - projects().constData()) : -1;
    m_projectModel->syncRow(idText(projectId), project ? std::optional(projectRow(*project)) : std::nullopt, position);
}

void LibraryStore::replaceProjects(QList<Project> projects)
{
    m_library->replace(std::move(projects));
    // Every video came with its details: none is read again.
    m_detailQueue->reset({});
    emit libraryReplaced();
    edited({});
    markComplete();
}

void LibraryStore::markComplete()
{
    if (m_isComplete)
        return;
    m_isComplete = true;
    emit completed();
}

// ---- reading -------------------------------------------------------------------------

void LibraryStore::load()
{
    log(lcApp(), QStringLiteral("📂 AppState: 开始加载数据"));
    // Read on the database's thread, so the window shows while the library loads; applied here.
    onResult(this, readRowsInBackground(), [this] {
        m_isLoaded = true;
        emit isLoadedChanged();
    });
}

QFuture<void> LibraryStore::readRowsInBackground()
{
    auto projects = m_library->repositories().projectRepository;
    auto videos = m_library->repositories().videoRepository;
    return onDatabase(
        [projects, videos] {
            // Lines for every video: written in blocks, the last when the read ends.
            EventLineBlock lines;
            log(lcApp(), QStringLiteral("🔄 [AppState] 开始从数据库同步项目数据"));
            RowsRead read{LibraryCache::readRows(*projects, *videos), std::nullopt};
            // The video selected first shows complete at once.
            if (read.rows && !read.rows->isEmpty() && !read.rows->first().videos.isEmpty()) {
                auto first = videos->fetchVideoDetails({read.rows->first().videos.first().id});
                if (first && !first->isEmpty())
                    read.firstDetails = first->first();
            }
            return read;
        },
        [this](const RowsRead &read) { applyRows(read.rows, read.firstDetails); });
}

void LibraryStore::applyRows(const RepositoryResult<QList<Project>> &read,
                             const std::optional<VideoDetails> &firstDetails)
{
    m_rowsTaken = true;
    if (!takeLibrary(read, true, true, firstDetails)) {
        markComplete();
        return;
    }
    emit libraryRead();
    // The selected project's videos first, then the others as listed.
    const std::optional<QUuid> firstProject = m_detailsFirstFor ? m_detailsFirstFor() : std::nullopt;
    const Project *selected = firstProject ? m_library->find(*firstProject) : nullptr;
    QList<QUuid> order;
    const auto queue = [&](const Project &project) {
        for (const VideoItem &video : project.videos) {
            if (m_library->awaitsDetails(video.id))
                order.append(video.id);
        }
    };
    if (selected)
        queue(*selected);
    for (const Project &project : projects()) {
        if (&project != selected)
            queue(project);
    }
    m_detailQueue->reset(order);
    readMoreDetails();
}

void LibraryStore::holdDetailsUntil(QFuture<void> ready)
{
    m_detailsHeld = true;
    const auto release = [this] {
        m_detailsHeld = false;
        readMoreDetails();
    };
    // Also when the hold ends without a result (its producer gave up).
    onResult(this, ready, [release](const QFuture<void> &) { release(); });
}

void LibraryStore::askDetailsFirst(const QUuid &videoId)
{
    if (!m_library->awaitsDetails(videoId))
        return;
    m_detailQueue->askFirst(videoId);
    readMoreDetails();
}

void LibraryStore::readMoreDetails()
{
    auto videos = m_library->repositories().videoRepository;
    // While held, only a video the user asked for is read.
    const auto wanted = [this] { return m_detailsHeld ? m_detailQueue->hasAskedFirst() : !m_detailQueue->isEmpty(); };
    while (m_detailReadsQueued < 2 && wanted()) {
        ++m_detailReadsQueued;
        onDatabase(
            [queue = m_detailQueue, videos] {
                // Taken when the read runs, so a video selected meanwhile comes first.
                DetailsRead read;
                read.asked = queue->take(videosPerDetailRead);
                if (!read.asked.isEmpty()) {
                    EventLineBlock lines;
                    read.details = videos->fetchVideoDetails(read.asked);
                }
                return read;
            },
            [this](DetailsRead &read) {
                // Taken in the order read; a failure is handled in its turn, after what came before.
                m_arrived->reads.push_back({std::move(read), 0});
                if (!m_arrived->applyPosted) {
                    m_arrived->applyPosted = true;
                    QMetaObject::invokeMethod(this, &LibraryStore::applyArrivedDetails, Qt::QueuedConnection);
                }
            });
    }
    // Complete means every video's details are in: nothing is queued before the rows are read.
    if (m_rowsTaken && m_detailReadsQueued == 0 && m_detailQueue->isEmpty())
        markComplete();
}

void LibraryStore::applyArrivedDetails()
{
    m_arrived->applyPosted = false;
    if (m_arrived->reads.empty())
        return;
    ArrivedDetails::Read &front = m_arrived->reads.front();
    if (!front.read.details) {
        const DetailsRead failed = std::move(front.read);
        m_arrived->reads.pop_front();
        takeFailedDetails(failed.details, failed.asked);
    } else {
        QElapsedTimer clock;
        clock.start();
        // Moved out, not copied: the memory of what was read is not written to again (no count
        // of a shared list goes up and down), which on a large library is most of the cost here.
        QList<VideoDetails> &details = front.read.details.value();
        const qsizetype end = std::min(details.size(), front.applied + m_arrived->pace);
        const qsizetype count = end - front.applied;
        QList<VideoDetailsArrival> arrivals;
        arrivals.reserve(end - front.applied);
        for (; front.applied < end; ++front.applied) {
            VideoDetails taken = std::move(details[front.applied]);
            const QUuid videoId = taken.videoId;
            if (const std::optional<DetailsTaken> held = m_library->takeDetails(std::move(taken)))
                arrivals.append({held->projectId, videoId, held->rowChanged});
        }
        const bool readDone = front.applied == details.size();
        if (readDone) {
            m_arrived->reads.pop_front();
            --m_detailReadsQueued;
        }
        // Sent while the slice's clock runs, so that the lists' updates count in the pace too.
        if (!arrivals.isEmpty())
            emit detailsArrived(arrivals);
        const qint64 spent = std::max<qint64>(clock.nsecsElapsed(), 1);
        if (count > 0)
            m_arrived->pace = std::clamp<qsizetype>(count * detailsApplySliceNs / spent, 1, detailsAppliedPerTurn);
        if (readDone)
            readMoreDetails();
    }
    if (!m_arrived->reads.empty() && !m_arrived->applyPosted) {
        // The next turn: whatever else waits (a frame, the user's input) comes first.
        m_arrived->applyPosted = true;
        QMetaObject::invokeMethod(this, &LibraryStore::applyArrivedDetails, Qt::QueuedConnection);
    }
}

void LibraryStore::takeFailedDetails(const RepositoryResult<QList<VideoDetails>> &read, const QList<QUuid> &asked)
{
    --m_detailReadsQueued;
    warn(lcApp(), QStringLiteral("❌ [AppState] 同步项目数据失败: ") + read.error().logText());
    if (m_lastError.isEmpty())
        reportFailure(localizedString("library.read_failed"), read.error());
    // Read again when one of them is selected; nothing more is read until then.
    m_detailQueue->putBack(asked);
    markComplete();
    emit detailsFailed(asked);
}

QFuture<void> LibraryStore::syncFromDatabase(bool keepAddedMeanwhile)
{
    auto projects = m_library->repositories().projectRepository;
    auto videos = m_library->repositories().videoRepository;
    return onDatabase(
        [projects, videos] {
            log(lcApp(), QStringLiteral("🔄 [AppState] 开始从数据库同步项目数据"));
            return LibraryCache::read(*projects, *videos);
        },
        [this, keepAddedMeanwhile](const RepositoryResult<QList<Project>> &read) {
            applyLibrary(read, keepAddedMeanwhile);
        });
}

void LibraryStore::applyLibrary(const RepositoryResult<QList<Project>> &read, bool keepAddedMeanwhile)
{
    if (takeLibrary(read, keepAddedMeanwhile, false, std::nullopt))
        emit libraryRead();
}

bool LibraryStore::takeLibrary(const RepositoryResult<QList<Project>> &read, bool keepAddedMeanwhile, bool rowsOnly,
                               const std::optional<VideoDetails> &firstDetails)
{
    if (!read) {
        warn(lcApp(), QStringLiteral("❌ [AppState] 同步项目数据失败: ") + read.error().logText());
        // What is listed stays: an empty library would look as if everything were gone. An
        // alert already showing names the failure that led here.
        if (m_lastError.isEmpty())
            reportFailure(localizedString("library.read_failed"), read.error());
        return false;
    }
    QList<Project> loaded = read.value();
    log(lcApp(), QStringLiteral("   内存中原有 %1 个项目").arg(projects().size()));
    loaded.removeIf([this](const Project &project) { return m_deleting.contains(project.id); });
    if (rowsOnly) {
        // What was added meanwhile is held whole; only what this read listed waits.
        QList<QUuid> awaiting;
        for (const Project &project : std::as_const(loaded)) {
            for (const VideoItem &video : project.videos)
                awaiting.append(video.id);
        }
        if (keepAddedMeanwhile)
            m_library->keepWhatWasAddedMeanwhile(loaded);
        m_library->replaceRows(std::move(loaded), awaiting);
        if (firstDetails)
            m_library->takeDetails(*firstDetails);
        edited({});
    } else {
        if (keepAddedMeanwhile)
            m_library->keepWhatWasAddedMeanwhile(loaded);
        replaceProjects(std::move(loaded));
    }
    log(lcApp(), QStringLiteral("✅ [AppState] 已从数据库同步 %1 个项目到内存").arg(projects().size()));
    return true;
}

// ---- edits ---------------------------------------------------------------------------

QFuture<bool> LibraryStore::addProject(const Project &project, std::function<void()> listed)
{
    auto repository = m_library->repositories().projectRepository;
    return onDatabase([repository, project] { return LibraryCache::storeProject(*repository, project); },
                      [this, project, listed](const RepositoryResult<void> &stored) {
                          if (!stored) {
                              reportFailure(QStringLiteral("项目未能保存："), stored.error());
                              return false;
                          }
                          m_library->appendProject(project);
                          edited({project.id, std::nullopt});
                          if (listed)
                              listed();
                          return true;
                      });
}

QFuture<bool> LibraryStore::updateProject(const Project &edited)
{
    auto repository = m_library->repositories().projectRepository;
    // Shown at once, on what the user saw; the write follows every write asked before it.
    const ProjectEdit edit = m_library->beginProjectEdit(edited);
    if (edit.edit)
        this->edited({edited.id, std::nullopt});
    return onDatabase([repository, edited,
                       changes =
                           edit.changes] { return LibraryCache::storeProjectChanges(*repository, edited, changes); },
                      [this, projectId = edited.id, number = edit.edit](const RepositoryResult<void> &stored) {
                          const bool takenBack = m_library->endProjectEdit(projectId, number, stored.ok());
                          if (!stored)
                              reportFailure(QStringLiteral("项目未能更新："), stored.error());
                          if (takenBack)
                              this->edited({projectId, std::nullopt});
                          return stored.ok();
                      });
}

std::optional<RemovedProject> LibraryStore::takeOutProject(const QUuid &projectId)
{
    const auto removed = m_library->removeProject(projectId);
    log(lcApp(), QStringLiteral("   删除后项目数量: %1").arg(projects().size()));
    edited({projectId, std::nullopt});
    return removed;
}

void LibraryStore::deleteStoredProject(const QUuid &projectId, const std::optional<RemovedProject> &removed)
{
    // Written on the database's thread: another process holding the file's lock makes the
    // write wait up to the busy timeout, and the window must not wait with it.
    log(lcApp(), QStringLiteral("🔄 [AppState] 开始数据库删除操作..."));
    m_deleting.insert(projectId);
    auto repository = m_library->repositories().projectRepository;
    onDatabase([repository, projectId] { return LibraryCache::softDeleteProject(*repository, projectId); },
               [this, projectId, removed](const RepositoryResult<void> &deleted) {
                   finishDeletion(projectId, removed, deleted);
               });
}

void LibraryStore::finishDeletion(const QUuid &projectId, const std::optional<RemovedProject> &removed,
                                  const RepositoryResult<void> &deleted)
{
    m_deleting.remove(projectId);
    if (deleted)
        return;
    warn(lcApp(), QStringLiteral("❌ [AppState] 删除项目失败: ") + deleted.error().logText());
    reportFailure(localizedString("library.delete_failed"), deleted.error());
    // The project is still stored: it is listed again at once, whether or not the re-read
    // that follows gets through.
    if (removed) {
        m_library->restoreProject(removed->first, removed->second);
        edited({projectId, std::nullopt});
    }
    warn(lcApp(), QStringLiteral("⚠️ [AppState] 删除失败，重新同步数据库..."));
    syncFromDatabase(true);
}

QFuture<bool> LibraryStore::addVideo(const VideoItem &video, const QUuid &projectId, std::function<void()> stored)
{
    const Project *project = m_library->find(projectId);
    std::optional<Project> held = project ? std::optional<Project>(*project) : std::nullopt;
    return onDatabase([repositories = m_library->repositories(), video, projectId,
                       held =
                           std::move(held)] { return LibraryCache::storeVideo(repositories, video, projectId, held); },
                      [this, video, projectId, afterStored = std::move(stored)](const RepositoryResult<void> &stored) {
                          if (!stored) {
                              const RepositoryError &error = stored.error();
                              warn(lcApp(), QStringLiteral("❌ [AppState] 添加视频到数据库失败:"));
                              log(lcApp(), QStringLiteral("   错误类型: ") + error.kindName());
                              log(lcApp(), QStringLiteral("   错误描述: ") + error.logText());
                              // Not kept in memory only: it would vanish at the next start while looking imported.
                              reportFailure(QStringLiteral("视频未能保存："), error);
                              return false;
                          }
                          if (m_library->appendVideo(video, projectId))
                              edited({projectId, video.id});
                          if (afterStored)
                              afterStored();
                          return true;
                      });
}

QFuture<bool> LibraryStore::storeVideoRow(const VideoRecord &record, quint64 write, const QString &failureLine,
                                          const QString &what)
{
    return onDatabase([videos = m_library->repositories().videoRepository, record,
                       failureLine] { return LibraryCache::storeVideoRow(*videos, record, failureLine); },
                      [this, what, videoId = record.id, write](const RepositoryResult<void> &written) {
                          const std::optional<QUuid> takenBack = m_library->endVideoWrite(videoId, write, written.ok());
                          if (!written)
                              reportFailure(what, written.error());
                          if (takenBack)
                              edited({takenBack, videoId});
                          return written.ok();
                      });
}

QFuture<bool> LibraryStore::updateVideo(const VideoItem &video, const QUuid &projectId)
{
    const VideoChange change = m_library->applyVideoChange(video, projectId);
    if (!change.held)
        return QtFuture::makeReadyFuture(false);
    edited({projectId, video.id});
    if (!change.row)
        return QtFuture::makeReadyFuture(true);
    return storeVideoRow(*change.row, change.write, QStringLiteral("❌ [AppState] 更新视频到数据库失败: "),
                         QStringLiteral("视频未能更新："));
}

std::optional<bool> LibraryStore::removeVideo(const QUuid &videoId, const QUuid &projectId)
{
    const std::optional<bool> removed = m_library->removeVideo(videoId, projectId);
    if (removed)
        edited({projectId, videoId});
    return removed;
}

QFuture<bool> LibraryStore::deleteVideoRow(const QUuid &videoId)
{
    return onDatabase([videos = m_library->repositories().videoRepository,
                       videoId] { return LibraryCache::deleteVideoRow(*videos, videoId); },
                      [this](const RepositoryResult<void> &deleted) {
                          if (!deleted)
                              reportFailure(QStringLiteral("视频未能删除："), deleted.error());
                          return deleted.ok();
                      });
}

QFuture<bool> LibraryStore::updateVideoProgress(const QUuid &videoId, const QUuid &projectId, double progress,
                                                std::optional<double> learningProgress)
{
    const VideoChange change = m_library->applyVideoProgress(videoId, projectId, progress, learningProgress);
    if (!change.held)
        return QtFuture::makeReadyFuture(false);
    edited({projectId, videoId});
    if (!change.row)
        return QtFuture::makeReadyFuture(true);
    return storeVideoRow(*change.row, change.write, QStringLiteral("❌ [AppState] 更新视频进度到数据库失败: "),
                         QStringLiteral("视频进度未能保存："));
}

} // namespace kv
