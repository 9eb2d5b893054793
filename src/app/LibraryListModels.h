#pragma once

#include "app/LibraryRows.h"

#include <QAbstractListModel>
#include <QSet>
#include <QVariantMap>
#include <algorithm>
#include <functional>
#include <optional>

namespace kv {

// The roles of each kind of row, with the names the views read them by.
template <typename Row> struct RowRoles;

template <> struct RowRoles<ProjectRow>
{
    enum Role { ProjectId = Qt::UserRole + 1, Name, Description, CreatedAt, UpdatedAt, VideoCount };
    static QHash<int, QByteArray> names();
    static QVariant value(const ProjectRow &row, int role);
    static const QString &id(const ProjectRow &row) { return row.projectId; }
};

template <> struct RowRoles<VideoRow>
{
    enum Role {
        VideoId = Qt::UserRole + 1,
        Title,
        Duration,
        DurationText,
        Progress,
        Status,
        AudioExtractionStatus,
        FileURL,
        HasTranscript,
        HasSummary,
        CreatedAt
    };
    static QHash<int, QByteArray> names();
    static QVariant value(const VideoRow &row, int role);
    static const QString &id(const VideoRow &row) { return row.videoId; }
};

// A list for views whose rows are read afresh from a source on every refresh. A refresh
// changes only what differs (rows removed, inserted, moved or changed in place), so a view
// keeps its scroll position and its delegates; it never resets the model.
class LibraryListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count(); }
    virtual int count() const = 0;
    // A row's values by role name, for scripts that read one row outside a delegate.
    Q_INVOKABLE QVariantMap get(int row) const;
    // The row of the project or video with that id; -1 when it is not listed.
    Q_INVOKABLE virtual int indexOf(const QString &id) const = 0;

public slots:
    virtual void refresh() = 0;

signals:
    void countChanged();
};

// The list of one kind of row; a row's identity is its id role.
template <typename Row> class RowListModel final : public LibraryListModel
{
public:
    using Roles = RowRoles<Row>;

    explicit RowListModel(std::function<QList<Row>()> source, QObject *parent = nullptr)
        : LibraryListModel(parent)
        , m_source(std::move(source))
    { }

    int count() const override { return static_cast<int>(m_rows.size()); }
    const QList<Row> &rows() const { return m_rows; }
    int indexOf(const QString &id) const override
    {
        const auto found =
            std::find_if(m_rows.cbegin(), m_rows.cend(), [&](const Row &row) { return Roles::id(row) == id; });
        return found == m_rows.cend() ? -1 : static_cast<int>(found - m_rows.cbegin());
    }
    QHash<int, QByteArray> roleNames() const override { return Roles::names(); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.parent().isValid() || index.row() >= m_rows.size())
            return {};
        return Roles::value(m_rows.at(index.row()), role);
    }

    void refresh() override
    {
        QList<Row> next = m_source();
        const int before = count();
        QSet<QString> wanted;
        wanted.reserve(next.size());
        for (const Row &row : next)
            wanted.insert(Roles::id(row));

        // A list that goes or comes as a whole (the first fill, another project's videos) is
        // announced as one removal and one insertion: a view then builds its delegates once,
        // not once per row.
        const bool keepsNone = std::none_of(m_rows.cbegin(), m_rows.cend(),
                                            [&](const Row &row) { return wanted.contains(Roles::id(row)); });
        if (keepsNone && !m_rows.isEmpty()) {
            beginRemoveRows({}, 0, count() - 1);
            m_rows.clear();
            endRemoveRows();
        }
        if (m_rows.isEmpty() && !next.isEmpty()) {
            beginInsertRows({}, 0, int(next.size()) - 1);
            m_rows = std::move(next);
            endInsertRows();
            if (count() != before)
                emit countChanged();
            return;
        }

        for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
            if (!wanted.contains(Roles::id(m_rows.at(i))))
                removeAt(i);
        }
        // Now every row left is wanted; walk the new order, moving, inserting or updating.
        for (int i = 0; i < next.size(); ++i) {
            const QString &id = Roles::id(next.at(i));
            int at = i;
            while (at < m_rows.size() && Roles::id(m_rows.at(at)) != id)
                ++at;
            if (at == m_rows.size())
                insertAt(i, next.at(i));
            else
                place(at, i, next.at(i));
        }
        if (count() != before)
            emit countChanged();
    }

    // Brings the one row an edit touched in line with the source, without reading the rest:
    // `row` is its value now (none when it is no longer listed), `position` where the source
    // lists it. Only that row is inserted, removed, moved or changed.
    void syncRow(const QString &id, const std::optional<Row> &row, int position)
    {
        const int at = indexOf(id);
        const int before = count();
        if (!row) {
            if (at >= 0)
                removeAt(at);
        } else if (at < 0) {
            insertAt(std::clamp(position, 0, count()), *row);
        } else {
            place(at, std::clamp(position, 0, count() - 1), *row);
        }
        if (count() != before)
            emit countChanged();
    }

private:
    void removeAt(int i)
    {
        beginRemoveRows({}, i, i);
        m_rows.removeAt(i);
        endRemoveRows();
    }
    void insertAt(int i, const Row &row)
    {
        beginInsertRows({}, i, i);
        m_rows.insert(i, row);
        endInsertRows();
    }
    // Moves the row at `from` to `to` and gives it `row`'s values, telling views only what
    // changed.
    void place(int from, int to, const Row &row)
    {
        if (from != to) {
            // A move down names the place before which the row lands, counted before the move.
            beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
            m_rows.move(from, to);
            endMoveRows();
        }
        if (m_rows.at(to) == row)
            return;
        QList<int> changed;
        const QList<int> roles = roleNames().keys();
        for (int role : roles) {
            if (Roles::value(m_rows.at(to), role) != Roles::value(row, role))
                changed << role;
        }
        std::sort(changed.begin(), changed.end());
        m_rows[to] = row;
        emit dataChanged(index(to), index(to), changed);
    }

    std::function<QList<Row>()> m_source;
    QList<Row> m_rows;
};

using ProjectListModel = RowListModel<ProjectRow>;
using VideoListModel = RowListModel<VideoRow>;

// Rows for a list of projects or videos.
template <typename Row, typename T> QList<Row> toRows(const QList<T> &values, Row (*convert)(const T &))
{
    QList<Row> rows;
    rows.reserve(values.size());
    for (const T &value : values)
        rows.append(convert(value));
    return rows;
}

} // namespace kv
