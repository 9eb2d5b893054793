#include "database/VideoRepository.h"

#include "database/ChatRepository.h"
#include "database/ProjectRepository.h"
#include "database/RecordIO.h"
#include "database/SummaryRepository.h"
#include "database/TranscriptRepository.h"
#include "database/VideoTimestampRepository.h"
#include "model/Log.h"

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
template <typename T>
bool readPart(RepositoryResult<T> result, T &into, const QString &videoId, const char *part,
              std::optional<RepositoryError> &failure)
{
    if (result) {
        into = std::move(*result);
        return true;
    }
    if (!result.error().isUnreadableRow()) {
        failure = result.error();
        return false;
    }
    warn(lcDatabase(),
         QStringLiteral("⚠️ [VideoRepository] 视频 %1 的%2无法读取，已跳过: %3")
             .arg(videoId.left(8).toUpper(), QString::fromUtf8(part), result.error().description()));
    return true;
}

} // namespace

RepositoryResult<QList<VideoRecord>> VideoRepository::fetchVideoRecords(const QUuid &projectID)
{
    return database().read([&](Connection &c) { return rows::fetch<VideoRecord>(c, selectByProject, projectID); });
}

RepositoryResult<std::optional<VideoRecord>> VideoRepository::fetchVideoRecord(const QUuid &id)
{
    return database().read([&](Connection &c) { return rows::fetchOne<VideoRecord>(c, selectById, id); });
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

    TranscriptRepository transcripts(database());
    VideoTimestampRepository bookmarks(database());
    QList<VideoItem> videos;
    std::optional<RepositoryError> failure;
    for (const QString &id : *ids) {
        auto row = database().read([&](Connection &c) { return rows::fetchOne<VideoRecord>(c, selectById, id); });
        if (!row && row.error().isUnreadableRow()) {
            warn(lcDatabase(),
                 QStringLiteral("⚠️ [VideoRepository] 跳过无法读取的视频记录 %1: %2")
                     .arg(id.left(8).toUpper(), row.error().description()));
            continue;
        }
        if (!row)
            return row.error();
        if (!row->has_value())
            continue; // removed since the list was read
        const VideoRecord &record = **row;
        std::optional<Transcript> transcript;
        std::optional<Summary> summary;
        QList<VideoTimestamp> timestamps;
        QList<ChatMessage> chat;
        if (!readPart(transcripts.fetchTranscript(record.id), transcript, id, "转录", failure)
            || !readPart(fetchSummary(record.id), summary, id, "摘要", failure)
            || !readPart(bookmarks.fetchTimestamps(record.id), timestamps, id, "书签", failure)
            || !readPart(fetchChatHistory(record.id), chat, id, "聊天记录", failure))
            return *failure;
        videos.append(record.toVideoItem(transcript, summary, timestamps, chat));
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
    if (records->isEmpty())
        return std::optional<Summary>();
    return std::optional<Summary>(records->first().toSummary());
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
