/*
 * Reads a video's summary rows and stores a summary as the video's row of a given type. Saving
 * looks the row up by video and type, then either inserts a new record or rewrites the one found,
 * and returns the record as stored. The parts travel as SummaryData and end up as JSON in the
 * record's content, while the steps on the way are logged with shortened ids.
 */
#include "database/SummaryRepository.h"

#include "database/DbValues.h"
#include "database/RecordIO.h"
#include "model/Log.h"
#include "model/Text.h"

namespace kv {

namespace {

// Oldest first, since readers take the first row.
const std::string selectByVideo = rows::selectSql<SummaryRecord>("WHERE video_id = ? ORDER BY created_at ASC");
const std::string selectByVideoAndType = rows::selectSql<SummaryRecord>("WHERE video_id = ? AND type = ? LIMIT 1");

// Labels for log lines only. The texts compared are those summaryTypeText gives, and any other
// type gets the overview label too.
QString typeLabel(const QString &type)
{
    if (type == QLatin1String("key_points"))
        return QStringLiteral("要点");
    if (type == QLatin1String("action_items"))
        return QStringLiteral("行动计划");
    if (type == QLatin1String("summary"))
        return QStringLiteral("完整摘要");
    return QStringLiteral("概览");
}

// Leaves out the id and the dates, which are not part of the content document; saveSummary handles
// them separately.
SummaryData dataOf(const Summary &s)
{
    return {s.overview, s.keyPoints, s.actionItems, s.tags, s.category, s.sentiment};
}

} // namespace

RepositoryResult<QList<SummaryRecord>> SummaryRepository::fetchSummaries(const QUuid &videoID)
{
    return database().read([&](Connection &c) { return readSummaries(c, videoID); });
}

// Does its work on a connection the caller has opened. A video without rows gives an empty list
// and a warning, not an error.
QList<SummaryRecord> SummaryRepository::readSummaries(Connection &c, const QUuid &videoID)
{
    QList<SummaryRecord> records = rows::fetch<SummaryRecord>(c, selectByVideo, videoID);
    log(lcDatabase(), QStringLiteral("📖 [SummaryRepository] 查询视频摘要记录"));
    log(lcDatabase(), QStringLiteral("   视频ID: ") + shortId(videoID));
    log(lcDatabase(), QStringLiteral("   找到记录数: %1").arg(records.size()));
    for (const SummaryRecord &r : records)
        log(lcDatabase(), QStringLiteral("   摘要记录: ID=%1, type=%2").arg(shortId(r.id), typeLabel(r.type)));
    if (records.isEmpty())
        warn(lcDatabase(), QStringLiteral("   ⚠️ 数据库中无此视频的摘要记录"));
    return records;
}

RepositoryResult<SummaryRecord> SummaryRepository::saveSummary(const Summary &summary, const QUuid &videoID,
                                                               SummaryType type)
{
    // Look-up and insert-or-update share one transaction, so two saves of the same
    // video cannot both insert.
    return database().write([&](Connection &c) {
        auto existing = rows::fetchOne<SummaryRecord>(c, selectByVideoAndType, videoID, summaryTypeText(type));
        if (!existing) {
            log(lcDatabase(), QStringLiteral("💾 [SummaryRepository] 未找到现有记录，创建新记录"));
            log(lcDatabase(), QStringLiteral("   视频ID: ") + shortId(videoID));
            log(lcDatabase(), QStringLiteral("   摘要ID: ") + shortId(summary.id));
            log(lcDatabase(), QStringLiteral("   概述长度: %1 字符").arg(characterCount(summary.overview)));
            // This check only explains a possible failure in the log: the insert below is tried
            // whatever the count is.
            if (rows::count(c, "SELECT COUNT(*) FROM videos WHERE id = ?", videoID) == 0) {
                warn(lcDatabase(),
                     QStringLiteral("⚠️ [SummaryRepository] 警告：视频ID %1 在数据库中不存在")
                         .arg(shortId(videoID)));
                log(lcDatabase(), QStringLiteral("   这可能导致摘要保存失败（外键约束）"));
            }
            // The row gets an id of its own; summary.id is logged but not stored. On this path
            // both times come from the summary.
            const SummaryRecord record =
                SummaryRecord::make(db::newId(), videoID, type, dataOf(summary), rawValue(SummaryStatus::completed),
                                    summary.createdAt, summary.updatedAt);
            log(lcDatabase(), QStringLiteral("💾 [SummaryRepository] 准备插入数据库记录:"));
            log(lcDatabase(), QStringLiteral("   记录ID: ") + shortId(record.id));
            log(lcDatabase(), QStringLiteral("   视频ID: ") + shortId(videoID));
            log(lcDatabase(), QStringLiteral("   类型: ") + record.type);
            log(lcDatabase(), QStringLiteral("   状态: completed"));
            log(lcDatabase(), QStringLiteral("   内容长度: %1").arg(characterCount(record.content)));
            log(lcDatabase(), QStringLiteral("🔧 [SummaryRepository] 开始执行数据库插入..."));
            rows::insert(c, record);
            // Logged inside the write, before write() has returned its result to the caller.
            log(lcDatabase(), QStringLiteral("✅ [SummaryRepository] 数据库插入成功"));
            log(lcDatabase(), QStringLiteral("💾 [SummaryRepository] 摘要记录已保存到数据库"));
            log(lcDatabase(), QStringLiteral("   数据库ID: ") + shortId(record.id));
            return record;
        }
        // Starting from a copy of the stored row keeps its id, type and creation time.
        SummaryRecord record = *existing;
        log(lcDatabase(), QStringLiteral("💾 [SummaryRepository] 发现已存在的摘要记录，开始更新"));
        log(lcDatabase(), QStringLiteral("   视频ID: ") + shortId(videoID));
        log(lcDatabase(), QStringLiteral("   现有记录ID: ") + shortId(record.id));
        log(lcDatabase(), QStringLiteral("   概述长度: %1 字符").arg(characterCount(summary.overview)));
        // All six parts are passed as present values, so the new summary replaces the old one
        // whole: an empty tag list clears the stored tags, and an absent category removes the old
        // category.
        record.updateContent(summary.overview, summary.keyPoints, summary.actionItems, summary.tags, summary.category,
                             summary.sentiment);
        // Whatever status the row had before, a saved summary marks it completed.
        record.status = rawValue(SummaryStatus::completed);
        // An update is dated by the moment of saving, not by summary.updatedAt as on insert.
        record.updatedAt = QDateTime::currentDateTimeUtc();
        rows::update(c, record);
        log(lcDatabase(), QStringLiteral("💾 [SummaryRepository] 摘要记录已更新"));
        log(lcDatabase(), QStringLiteral("   更新后ID: ") + shortId(record.id));
        // The caller receives the existing row's id here, so saving twice for one video and type
        // returns the same id both times.
        return record;
    });
}

} // namespace kv
