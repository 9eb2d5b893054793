#include "database/VideoRepository.h"

#include "database/ChatRepository.h"
#include "database/ProjectRepository.h"
#include "database/RecordIO.h"
#include "database/SummaryRepository.h"
#include "database/TranscriptRepository.h"
#include "database/VideoTimestampRepository.h"
#include "model/Log.h"

#include <algorithm>

namespace kv {

namespace {

const std::string selectById = rows::selectSql<VideoRecord>("WHERE id = ? LIMIT 1");
// A video row is written only while its project is live: one under a soft-deleted project
// would be saved without ever being shown again. (A missing project fails on its foreign key.)
const char *const deletedProject = "SELECT COUNT(*) FROM projects WHERE id = ? AND deleted_at IS NOT NULL";
const std::string updateLive = std::string("UPDATE videos SET ") + rows::assignments(VideoRecord::columns)
    + " WHERE id = ?1 AND EXISTS (SELECT 1 FROM projects p WHERE p.id = videos.project_id AND p.deleted_at IS NULL)";

void refuseDeletedProject(Connection &c, const QUuid &projectID)
{
    if (rows::count(c, deletedProject, projectID) > 0)
        throw DatabaseFailure(projectNotLive(projectID));
}

// Writes the whole row of a video under a live project; no row changed is an error.
void updateUnderLiveProject(Connection &c, const VideoRecord &record)
{
    refuseDeletedProject(c, record.projectID);
    Query query(c, updateLive.c_str());
    record.bindColumns(query);
    if (query.run() == 0)
        throw DatabaseFailure(RepositoryError::notFound(
            QStringLiteral("视频 %1（已删除、不存在或其项目已删除）").arg(shortId(record.id))));
}

const std::string selectByProject = rows::selectSql<VideoRecord>("WHERE project_id = ? ORDER BY created_at ASC");

// One part of a video that cannot be read is logged and left empty, so one bad row
// does not hide the rest of the library. Other database failures still end the load.
template <typename T, typename Read> T readPart(Read read, const QUuid &videoId, const char *part)
{
    try {
        return read();
    } catch (const DatabaseFailure &e) {
        if (!e.error().isUnreadableRow())
            throw;
        warn(lcDatabase(),
             QStringLiteral("⚠️ [VideoRepository] 视频 %1 的%2无法读取，已跳过: %3")
                 .arg(shortId(videoId), QString::fromUtf8(part), e.error().logText()));
        return T();
    }
}

std::optional<Summary> firstSummary(const QList<SummaryRecord> &records)
{
    if (records.isEmpty())
        return std::nullopt;
    return records.first().toSummary();
}

// What other tables hold of the video. Runs inside an open access.
VideoDetails readDetails(Connection &c, const QUuid &id)
{
    VideoDetails details;
    details.videoId = id;
    details.transcript =
        readPart<std::optional<Transcript>>([&] { return TranscriptRepository::readTranscript(c, id); }, id, "转录");
    details.summary =
        readPart<std::optional<Summary>>([&] { return firstSummary(SummaryRepository::readSummaries(c, id)); }, id,
                                         "摘要");
    details.timestamps =
        readPart<QList<VideoTimestamp>>([&] { return VideoTimestampRepository::readTimestamps(c, id); }, id, "书签");
    details.chatHistory =
        readPart<QList<ChatMessage>>([&] { return ChatRepository::readMessages(c, id); }, id, "聊天记录");
    return details;
}

void warnUnreadableRow(const QString &storedId, const RepositoryError &error)
{
    warn(lcDatabase(),
         QStringLiteral("⚠️ [VideoRepository] 跳过无法读取的视频记录 %1: %2")
             .arg(storedId.left(8).toUpper(), error.logText()));
}

// The video with everything other tables hold of it, appended to `videos`; nothing when its
// row is gone or cannot be read. Runs inside an open access.
void readVideo(Connection &c, const QString &storedId, QList<VideoItem> &videos)
{
    std::optional<VideoRecord> row;
    try {
        row = rows::fetchOne<VideoRecord>(c, selectById, storedId);
    } catch (const DatabaseFailure &e) {
        if (!e.error().isUnreadableRow())
            throw;
        warnUnreadableRow(storedId, e.error());
        return;
    }
    if (!row)
        return; // removed since the list was read
    VideoDetails details = readDetails(c, row->id);
    videos.append(std::move(*row).toVideoItem(std::move(details.transcript), std::move(details.summary),
                                              std::move(details.timestamps), std::move(details.chatHistory)));
}

const std::string selectLive = rows::selectSql<VideoRecord>(
    "WHERE project_id IN (SELECT id FROM projects WHERE deleted_at IS NULL) ORDER BY created_at ASC");

// Videos read in one access: the file's lock is taken once for them, and another access
// (a save from the window) waits for at most one such block.
constexpr qsizetype videosPerAccess = 32;

} // namespace

RepositoryResult<QList<VideoRecord>> VideoRepository::fetchVideoRecords(const QUuid &projectID)
{
    return database().read([&](Connection &c) { return rows::fetch<VideoRecord>(c, selectByProject, projectID); });
}

RepositoryResult<std::optional<VideoRecord>> VideoRepository::fetchVideoRecord(const QUuid &id)
{
    return database().read([&](Connection &c) { return rows::fetchOne<VideoRecord>(c, selectById, id); });
}

RepositoryResult<QList<VideoRecord>> VideoRepository::fetchLiveVideoRecords()
{
    return database().read([](Connection &c) {
        QList<VideoRecord> records;
        Query query(c, selectLive.c_str());
        while (query.next()) {
            // One bad row does not hide the rest of the library.
            try {
                records.append(VideoRecord::fromRow(query));
            } catch (const DatabaseFailure &e) {
                if (!e.error().isUnreadableRow())
                    throw;
                warnUnreadableRow(query.text(0), e.error());
            }
        }
        return records;
    });
}

RepositoryResult<QList<VideoDetails>> VideoRepository::fetchVideoDetails(const QList<QUuid> &videoIDs)
{
    return database().readTogether([&](Connection &c) {
        QList<VideoDetails> found;
        found.reserve(videoIDs.size());
        for (const QUuid &id : videoIDs)
            found.append(readDetails(c, id));
        return found;
    });
}

RepositoryResult<QList<VideoItem>> VideoRepository::fetchVideos(const QUuid &projectID)
{
    // The identifiers first, as stored: a row with a bad value elsewhere is still listed.
    auto ids = database().read([&](Connection &c) {
        QStringList list;
        Query query(c, "SELECT id FROM videos WHERE project_id = ? ORDER BY created_at ASC");
        query.bind(1, projectID);
        while (query.next())
            list << query.text(0);
        return list;
    });
    if (!ids)
        return ids.error();

    QList<VideoItem> videos;
    videos.reserve(ids->size());
    for (qsizetype first = 0; first < ids->size(); first += videosPerAccess) {
        const qsizetype end = std::min(first + videosPerAccess, ids->size());
        auto read = database().readTogether([&](Connection &c) {
            for (qsizetype i = first; i < end; ++i)
                readVideo(c, ids->at(i), videos);
        });
        if (!read)
            return read.error();
    }
    return videos;
}

RepositoryResult<std::optional<Transcript>> VideoRepository::fetchTranscript(const QUuid &videoID)
{
    return TranscriptRepository(database()).fetchTranscript(videoID);
}

RepositoryResult<std::optional<Summary>> VideoRepository::fetchSummary(const QUuid &videoID)
{
    auto records = SummaryRepository(database()).fetchSummaries(videoID);
    if (!records)
        return records.error();
    return firstSummary(*records);
}

RepositoryResult<QList<ChatMessage>> VideoRepository::fetchChatHistory(const QUuid &videoID)
{
    return ChatRepository(database()).fetchMessages(videoID);
}

RepositoryResult<VideoRecord> VideoRepository::saveVideo(const VideoItem &video, const QUuid &projectID)
{
    const VideoRecord record = VideoRecord::fromVideoItem(video, projectID);
    auto written = database().write([&](Connection &c) {
        refuseDeletedProject(c, projectID);
        rows::insert(c, record);
    });
    if (!written)
        return written.error();
    return record;
}

RepositoryResult<void> VideoRepository::updateVideo(const VideoRecord &record)
{
    return database().write([&](Connection &c) { updateUnderLiveProject(c, record); });
}

RepositoryResult<int> VideoRepository::deleteVideo(const QUuid &id)
{
    return database().write([&](Connection &c) { return rows::execute(c, "DELETE FROM videos WHERE id = ?", id); });
}

RepositoryResult<void> VideoRepository::updateProgress(const QUuid &id, double progress,
                                                       std::optional<double> learningProgress)
{
    return database().write([&](Connection &c) {
        auto record = rows::fetchOne<VideoRecord>(c, selectById, id);
        if (!record)
            throw DatabaseFailure(RepositoryError::notFound(QStringLiteral("视频")));
        record->progress = progress;
        if (learningProgress)
            record->learningProgress = *learningProgress;
        record->updatedAt = QDateTime::currentDateTimeUtc();
        record->lastWatchedAt = QDateTime::currentDateTimeUtc();
        updateUnderLiveProject(c, *record);
    });
}

RepositoryResult<QSet<QString>> VideoRepository::fetchAudioFilePaths()
{
    return database().read([](Connection &c) {
        QSet<QString> found;
        Query query(c, "SELECT audio_file_url FROM videos WHERE audio_file_url IS NOT NULL");
        while (query.next())
            found.insert(query.text(0));
        return found;
    });
}

} // namespace kv
