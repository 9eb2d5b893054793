/*
 * Gives the list models their role tables: for each kind of row, the names scripts and delegates
 * use and the value behind each role. RowListModel forwards roleNames() and data() to these
 * functions, and get() joins the two into one map for a single row.
 */
#include "app/LibraryListModels.h"

namespace kv {

QHash<int, QByteArray> RowRoles<ProjectRow>::names()
{
    // A new role needs an entry here and a case in value(): RowListModel::place() compares only
    // the roles named here when it works out what changed.
    return {{ProjectId, "projectId"}, {Name, "name"},           {Description, "description"},
            {CreatedAt, "createdAt"}, {UpdatedAt, "updatedAt"}, {VideoCount, "videoCount"}};
}

QVariant RowRoles<ProjectRow>::value(const ProjectRow &row, int role)
{
    switch (role) {
    case ProjectId:
        return row.projectId;
    case Name:
        return row.name;
    case Description:
        return row.description;
    case CreatedAt:
        return row.createdAt;
    case UpdatedAt:
        return row.updatedAt;
    case VideoCount:
        return row.videoCount;
    default:
        // Roles outside the enum, such as Qt::DisplayRole, give an invalid QVariant.
        return {};
    }
}

QHash<int, QByteArray> RowRoles<VideoRow>::names()
{
    return {{VideoId, "videoId"},
            {Title, "title"},
            {Duration, "duration"},
            {DurationText, "durationText"},
            {Progress, "progress"},
            {Status, "status"},
            {AudioExtractionStatus, "audioExtractionStatus"},
            {FileURL, "fileURL"},
            {HasTranscript, "hasTranscript"},
            {HasSummary, "hasSummary"},
            {CreatedAt, "createdAt"}};
}

QVariant RowRoles<VideoRow>::value(const VideoRow &row, int role)
{
    switch (role) {
    case VideoId:
        return row.videoId;
    case Title:
        return row.title;
    case Duration:
        return row.duration;
    case DurationText:
        return row.durationText;
    case Progress:
        return row.progress;
    case Status:
        return row.status;
    case AudioExtractionStatus:
        return row.audioExtractionStatus;
    case FileURL:
        return row.fileURL;
    case HasTranscript:
        return row.hasTranscript;
    case HasSummary:
        return row.hasSummary;
    case CreatedAt:
        return row.createdAt;
    default:
        return {};
    }
}

QVariantMap LibraryListModel::get(int row) const
{
    QVariantMap values;
    // Covers the -1 that indexOf() returns for an unlisted id: the caller gets an empty map.
    if (row < 0 || row >= count())
        return values;
    const QHash<int, QByteArray> names = roleNames();
    // Reads through the virtual data(), so one loop serves both projects and videos.
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        values.insert(QString::fromUtf8(it.value()), data(index(row), it.key()));
    return values;
}

} // namespace kv
