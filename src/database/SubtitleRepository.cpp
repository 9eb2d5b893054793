/*
 * Keeps a video's subtitles with their cues, and the single global subtitle style, in the
 * database. Each repository method passes a lambda to the database's read or write access, and the
 * lambda does its work on the connection it is given. The saving, deleting and replacing methods
 * share two helpers that expect such an open connection, so both can run inside one write. The
 * functions in GlobalSubtitleStyle sit on top of the repository: they log the outcome, turn a
 * failed load into the default style, or hand a save to a queue and report back through a future.
 */
#include "database/SubtitleRepository.h"
#include "database/DbValues.h"

#include "database/ProjectRecord.h"
#include "database/RecordIO.h"
#include "database/SettingsRepository.h"
#include "model/Log.h"

#include <QJsonDocument>

namespace kv {

namespace {

// Both loading and saving find the style by this key; with another key, a style already stored
// would no longer be found and loading would give the default.
const QString styleKey = QStringLiteral("global_subtitle_style");
// The ascending order decides which row fetchSubtitleData sees: of rows created at 10:00 and 10:05
// it reads the 10:00 one.
const std::string selectByVideo = rows::selectSql<SubtitleRecord>("WHERE video_id = ? ORDER BY created_at ASC");
const std::string selectCues = rows::selectSql<SubtitleCueRecord>("WHERE subtitle_id = ? ORDER BY cue_index ASC");

// Used for log lines only. The two-argument arg() fills both places in one pass, so a percent sign
// inside the first colour is not taken for a placeholder.
QString colours(const SubtitleStyle &style)
{
    return QStringLiteral("   字体颜色: %1, 背景颜色: %2").arg(style.fontColor, style.backgroundColor);
}

// Works on the caller's connection so that replaceSubtitles can put it in the same write as the
// deletion. The record returned is the one built here, not one read back.
SubtitleRecord insertSubtitles(Connection &c, const SubtitleData &data, const QUuid &videoID)
{
    const SubtitleRecord record = SubtitleRecord::make(data, videoID);
    rows::insertWithChildren(c, record, data.cues, SubtitleCueRecord::make);
    return record;
}

void deleteVideoSubtitles(Connection &c, const QUuid &videoID)
{
    // Cues are reachable only through their subtitles row's id, so they go first; once the parent
    // rows are gone there is nothing left to find them by. A video without subtitles passes
    // through with no change.
    for (const QUuid &id : rows::ids(c, "SELECT id FROM subtitles WHERE video_id = ?", videoID))
        rows::execute(c, "DELETE FROM subtitle_cues WHERE subtitle_id = ?", id);
    rows::execute(c, "DELETE FROM subtitles WHERE video_id = ?", videoID);
}

} // namespace

RepositoryResult<std::optional<SubtitleData>> SubtitleRepository::fetchSubtitleData(const QUuid &videoID)
{
    auto first =
        database().read([&](Connection &c) { return rows::fetchOne<SubtitleRecord>(c, selectByVideo, videoID); });
    if (!first)
        return first.error();
    // No row is a success holding an empty optional, which callers can tell from the error
    // returned above.
    if (!first->has_value())
        return std::optional<SubtitleData>();
    return (**first).toSubtitleData(database());
}

// Needs the whole database rather than a connection because it opens two reads of its own. A
// failed video lookup and an absent video both give none, which fetchSubtitleData passes on as a
// success without subtitles.
std::optional<SubtitleData> SubtitleRecord::toSubtitleData(AppDatabase &database) const
{
    const auto video = database.read([&](Connection &c) {
        return rows::fetchOne<VideoRecord>(c, rows::selectSql<VideoRecord>("WHERE id = ? LIMIT 1"), videoID);
    });
    if (!video || !video->has_value())
        return std::nullopt;
    const auto cues = database.read([&](Connection &c) { return rows::fetch<SubtitleCueRecord>(c, selectCues, id); });
    SubtitleData data;
    data.videoId = (*video)->id;
    // A failed cue read does not end the conversion: the result then simply has no cues.
    if (cues) {
        for (const SubtitleCueRecord &cue : *cues)
            data.cues.append(cue.toCue());
    }
    data.style = decodedStyle().value_or(SubtitleStyle::defaultStyle());
    data.createdAt = QDateTime::currentDateTimeUtc();
    data.isEnabled = isEnabled;
    return data;
}

RepositoryResult<SubtitleRecord> SubtitleRepository::saveSubtitleData(const SubtitleData &data, const QUuid &videoID)
{
    return database().write([&](Connection &c) { return insertSubtitles(c, data, videoID); });
}

RepositoryResult<void> SubtitleRepository::deleteSubtitles(const QUuid &videoID)
{
    return database().write([&](Connection &c) { deleteVideoSubtitles(c, videoID); });
}

RepositoryResult<SubtitleRecord> SubtitleRepository::replaceSubtitles(const SubtitleData &data, const QUuid &videoID)
{
    return database().write([&](Connection &c) {
        // The deletion selects by video id, so it has to run before the insert; afterwards it
        // would take the new rows too.
        deleteVideoSubtitles(c, videoID);
        return insertSubtitles(c, data, videoID);
    });
}

// Only a failed read is an error. A missing row and a row whose JSON does not decode both run on
// to the default at the end.
RepositoryResult<SubtitleStyle> SubtitleRepository::loadGlobalSubtitleStyle()
{
    log(lcDatabase(), QStringLiteral("📖 [SubtitleRepository] 从数据库获取全局字幕样式"));
    auto row = database().read([](Connection &c) {
        // Static, so the text is built on the first call and reused by later ones.
        static const std::string sql = rows::selectSql<AppSettingRecord>("WHERE key = ? LIMIT 1");
        return rows::fetchOne<AppSettingRecord>(c, sql, styleKey);
    });
    if (!row)
        return row.error();
    if (row->has_value()) {
        log(lcDatabase(), QStringLiteral("✅ [SubtitleRepository] 找到全局字幕样式记录"));
        auto style = fromJsonText<SubtitleStyle>((*row)->value.toUtf8());
        if (style) {
            log(lcDatabase(), QStringLiteral("🎨 [SubtitleRepository] 解码全局字幕样式成功:"));
            log(lcDatabase(), colours(*style));
            return *style;
        }
    }
    log(lcDatabase(), QStringLiteral("ℹ️ [SubtitleRepository] 未找到全局字幕样式，使用默认样式"));
    return SubtitleStyle::defaultStyle();
}

RepositoryResult<void> SubtitleRepository::saveGlobalSubtitleStyle(const SubtitleStyle &style)
{
    log(lcDatabase(), QStringLiteral("💾 [SubtitleRepository] 保存全局字幕样式到数据库:"));
    log(lcDatabase(), colours(style));
    // Serialised before the write is opened, so the write holds only the look-up and the store.
    const QString json = QString::fromUtf8(QJsonDocument(style.toJson()).toJson(QJsonDocument::Compact));
    auto saved = database().write([&](Connection &c) {
        static const std::string sql = rows::selectSql<AppSettingRecord>("WHERE key = ? LIMIT 1");
        // Look-up and store share one write. An existing row keeps its id and key, and only its
        // value and update time change.
        auto existing = rows::fetchOne<AppSettingRecord>(c, sql, styleKey);
        if (!existing) {
            log(lcDatabase(), QStringLiteral("➕ [SubtitleRepository] 创建新的全局字幕样式记录"));
            rows::insert(c, AppSettingRecord{db::newId(), styleKey, json, QDateTime::currentDateTimeUtc()});
        } else {
            log(lcDatabase(), QStringLiteral("🔄 [SubtitleRepository] 更新现有全局字幕样式记录"));
            existing->value = json;
            existing->updatedAt = QDateTime::currentDateTimeUtc();
            rows::update(c, *existing);
        }
    });
    if (saved)
        log(lcDatabase(), QStringLiteral("✅ [SubtitleRepository] 全局字幕样式保存成功"));
    return saved;
}

namespace GlobalSubtitleStyle {

RepositoryResult<void> saveToDatabase(const SubtitleStyle &style, AppDatabase &database)
{
    // The repository argument selects the overload below, so this call does not recurse. It
    // returns before the local repository is destroyed.
    SubtitleRepository repository(database);
    return saveToDatabase(style, repository);
}

RepositoryResult<void> saveToDatabase(const SubtitleStyle &style, SubtitleRepositoryProtocol &repository)
{
    auto saved = repository.saveGlobalSubtitleStyle(style);
    if (saved)
        log(lcDatabase(), QStringLiteral("💾 [SubtitleStyle] 样式已保存到数据库"));
    return saved;
}

namespace {

// Turns the result round for the future: none means stored, a text means failed. The log gets the
// error's log text, the caller its description.
std::optional<QString> saveLogged(const SubtitleStyle &style, SubtitleRepositoryProtocol &repository)
{
    auto saved = saveToDatabase(style, repository);
    if (saved)
        return std::nullopt;
    warn(lcDatabase(), QStringLiteral("❌ [SubtitleStyle] 异步保存样式失败: ") + saved.error().logText());
    return saved.error().description();
}

} // namespace

// Every save goes through one single-threaded queue: on a pool of several threads two
// quick saves race for the lock and the older style can be written last.
QFuture<std::optional<QString>> saveInOrder(const SubtitleStyle &style, AppDatabase &database)
{
    // The style is captured by value because the task may run after the caller's own object is
    // gone. The database is captured by reference and must outlive the queued task.
    return database.dbQueue().run([style, &database] {
        SubtitleRepository repository(database);
        return saveLogged(style, repository);
    });
}

QFuture<std::optional<QString>> saveInOrder(const SubtitleStyle &style,
                                            std::shared_ptr<SubtitleRepositoryProtocol> repository,
                                            DatabaseQueue &queue)
{
    // The order holds only among saves given to the same queue.
    return queue.run([style, repository = std::move(repository)] { return saveLogged(style, *repository); });
}

SubtitleStyle loadFromDatabase(AppDatabase &database)
{
    SubtitleRepository repository(database);
    return loadFromDatabase(repository);
}

SubtitleStyle loadFromDatabase(SubtitleRepositoryProtocol &repository)
{
    // The default here stands in for a failed read; a missing row has already become the default
    // inside loadGlobalSubtitleStyle.
    if (std::optional<SubtitleStyle> style = readFromDatabase(repository))
        return *style;
    log(lcDatabase(), QStringLiteral("🔄 [SubtitleStyle] 使用默认样式"));
    return SubtitleStyle::defaultStyle();
}

// For callers that must tell a failed read from a usable style. A default given for a missing row
// counts as success here and is logged as such.
std::optional<SubtitleStyle> readFromDatabase(SubtitleRepositoryProtocol &repository)
{
    auto style = repository.loadGlobalSubtitleStyle();
    if (!style) {
        warn(lcDatabase(), QStringLiteral("❌ [SubtitleStyle] 从数据库加载样式失败: ") + style.error().logText());
        return std::nullopt;
    }
    log(lcDatabase(), QStringLiteral("📖 [SubtitleStyle] 从数据库加载样式成功:"));
    log(lcDatabase(), colours(*style));
    return *style;
}

} // namespace GlobalSubtitleStyle

} // namespace kv
