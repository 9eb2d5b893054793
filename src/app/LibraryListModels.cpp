#include "app/LibraryListModels.h"

#include "model/Transcript.h"

#include <QSet>

namespace kv {

namespace {

QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

} // namespace

QVariantMap projectToMap(const Project &project)
{
    return {{QStringLiteral("projectId"), idText(project.id)},
            {QStringLiteral("name"), project.name},
            {QStringLiteral("description"), project.description},
            {QStringLiteral("createdAt"), project.createdAt},
            {QStringLiteral("updatedAt"), project.updatedAt},
            {QStringLiteral("videoCount"), project.videos.size()}};
}

QStringList projectRoleNames()
{
    return {QStringLiteral("projectId"), QStringLiteral("name"),      QStringLiteral("description"),
            QStringLiteral("createdAt"), QStringLiteral("updatedAt"), QStringLiteral("videoCount")};
}

QVariantMap videoToMap(const VideoItem &video)
{
    return {{QStringLiteral("videoId"), idText(video.id)},
            {QStringLiteral("title"), video.title},
            {QStringLiteral("duration"), video.duration},
            {QStringLiteral("durationText"), formatTime(video.duration)},
            {QStringLiteral("progress"), video.progress},
            {QStringLiteral("status"), rawValue(video.status)},
            {QStringLiteral("audioExtractionStatus"), rawValue(video.audioExtractionStatus)},
            {QStringLiteral("fileURL"), video.fileURL.value_or(QUrl())},
            {QStringLiteral("hasTranscript"), video.transcript.has_value()},
            {QStringLiteral("hasSummary"), video.summary.has_value()},
            {QStringLiteral("createdAt"), video.createdAt}};
}

QStringList videoRoleNames()
{
    return {QStringLiteral("videoId"),
            QStringLiteral("title"),
            QStringLiteral("duration"),
            QStringLiteral("durationText"),
            QStringLiteral("progress"),
            QStringLiteral("status"),
            QStringLiteral("audioExtractionStatus"),
            QStringLiteral("fileURL"),
            QStringLiteral("hasTranscript"),
            QStringLiteral("hasSummary"),
            QStringLiteral("createdAt")};
}

LibraryListModel::LibraryListModel(QStringList roles, std::function<QList<QVariantMap>()> source, QObject *parent)
    : QAbstractListModel(parent)
    , m_roles(std::move(roles))
    , m_source(std::move(source))
{ }

int LibraryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QHash<int, QByteArray> LibraryListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, m_roles.at(i).toUtf8());
    return names;
}

QVariant LibraryListModel::data(const QModelIndex &index, int role) const
{
    const int column = role - Qt::UserRole - 1;
    if (!index.isValid() || index.row() >= m_rows.size() || column < 0 || column >= m_roles.size())
        return {};
    return m_rows.at(index.row()).value(m_roles.at(column));
}

QVariantMap LibraryListModel::get(int row) const
{
    return m_rows.value(row);
}

void LibraryListModel::refresh()
{
    const QList<QVariantMap> next = m_source();
    const int before = count();
    const QString &key = m_roles.first();
    QSet<QString> wanted;
    for (const QVariantMap &row : next)
        wanted.insert(row.value(key).toString());

    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (wanted.contains(m_rows.at(i).value(key).toString()))
            continue;
        beginRemoveRows({}, i, i);
        m_rows.removeAt(i);
        endRemoveRows();
    }
    // Now every row left is wanted; walk the new order, moving, inserting or updating.
    for (int i = 0; i < next.size(); ++i) {
        const QVariant id = next.at(i).value(key);
        int at = i;
        while (at < m_rows.size() && m_rows.at(at).value(key) != id)
            ++at;
        if (at == m_rows.size()) {
            beginInsertRows({}, i, i);
            m_rows.insert(i, next.at(i));
            endInsertRows();
            continue;
        }
        if (at != i) {
            beginMoveRows({}, at, at, {}, i);
            m_rows.move(at, i);
            endMoveRows();
        }
        if (m_rows.at(i) != next.at(i)) {
            QList<int> changed;
            for (int column = 0; column < m_roles.size(); ++column) {
                const QString &role = m_roles.at(column);
                if (m_rows.at(i).value(role) != next.at(i).value(role))
                    changed << Qt::UserRole + 1 + column;
            }
            m_rows[i] = next.at(i);
            emit dataChanged(index(i), index(i), changed);
        }
    }
    if (count() != before)
        emit countChanged();
}

} // namespace kv
