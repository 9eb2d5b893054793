#pragma once

#include "model/VideoItem.h"

#include <QAbstractListModel>
#include <QVariantMap>
#include <functional>

namespace kv {

// The values a view shows of a project or a video; their keys are the list roles.
QVariantMap projectToMap(const Project &project);
QVariantMap videoToMap(const VideoItem &video);
QStringList projectRoleNames();
QStringList videoRoleNames();

// A list for views whose rows are read afresh from a source on every refresh; each row is
// a map whose keys are the role names, the first role being the row's identity. A refresh
// changes only what differs (rows removed, inserted, moved or changed in place), so a view
// keeps its scroll position and its delegates; it never resets the model.
class LibraryListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    LibraryListModel(QStringList roles, std::function<QList<QVariantMap>()> source, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return static_cast<int>(m_rows.size()); }
    Q_INVOKABLE QVariantMap get(int row) const;

public slots:
    void refresh();

signals:
    void countChanged();

private:
    QStringList m_roles;
    std::function<QList<QVariantMap>()> m_source;
    QList<QVariantMap> m_rows;
};

// Rows for a list of projects or videos.
template <typename T> QList<QVariantMap> toMaps(const QList<T> &values, QVariantMap (*convert)(const T &))
{
    QList<QVariantMap> rows;
    rows.reserve(values.size());
    for (const T &value : values)
        rows.append(convert(value));
    return rows;
}

} // namespace kv
