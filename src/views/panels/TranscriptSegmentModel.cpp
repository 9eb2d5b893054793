/*
 * Keeps list rows in step with a transcript view model. Each change signal of the source leads to
 * sync or syncVideo, which read the source's whole current state again instead of a delta. sync
 * passes the segments to apply, which compares them by position with the held copy and announces
 * only the differences, while data answers from that copy and never from the source.
 */
#include "views/panels/TranscriptSegmentModel.h"

#include "app/Assign.h"
#include "media_vm/TranscriptViewModel.h"

namespace kv {

namespace {

// Segments that differ only in some other field count as the same, so the copy already held stays
// in place.
bool sameRow(const TranscriptSegment &a, const TranscriptSegment &b)
{
    return a.id == b.id && a.startTime == b.startTime && a.text == b.text;
}

} // namespace

TranscriptSegmentModel::TranscriptSegmentModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

void TranscriptSegmentModel::setSource(TranscriptViewModel *source)
{
    if (source == m_source)
        return;
    // Drops both connections at once; otherwise a replaced source would go on triggering sync.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &TranscriptViewModel::segmentsChanged, this, &TranscriptSegmentModel::sync);
        connect(m_source, &TranscriptViewModel::currentVideoItemChanged, this, &TranscriptSegmentModel::syncVideo);
    }
    // The connections report later changes only, so the present state is read here. A null source
    // empties the rows and the id.
    sync();
    syncVideo();
    emit sourceChanged();
}

void TranscriptSegmentModel::sync()
{
    apply(m_source ? m_source->segments() : QList<TranscriptSegment>());
}

void TranscriptSegmentModel::syncVideo()
{
    QString id;
    if (m_source && m_source->currentVideoItem())
        id = m_source->currentVideoItem()->id.toString(QUuid::WithoutBraces);
    if (assign(m_videoId, id))
        emit videoIdChanged();
}

// Trims, then updates, then appends, so the common rows keep their indexes throughout.
void TranscriptSegmentModel::apply(const QList<TranscriptSegment> &segments)
{
    const qsizetype oldCount = m_segments.size();
    const qsizetype newCount = segments.size();
    const qsizetype common = std::min(oldCount, newCount);

    if (newCount < oldCount) {
        beginRemoveRows(QModelIndex(), int(newCount), int(oldCount - 1));
        m_segments.resize(newCount);
        endRemoveRows();
    }
    // Changed rows in the common part, reported as runs.
    qsizetype i = 0;
    while (i < common) {
        if (sameRow(m_segments.at(i), segments.at(i))) {
            ++i;
            continue;
        }
        // Neighbouring changes share one signal: with rows 1, 2 and 4 changed, dataChanged covers
        // 1 to 2, then 4 to 4.
        const qsizetype first = i;
        while (i < common && !sameRow(m_segments.at(i), segments.at(i))) {
            m_segments[i] = segments.at(i);
            ++i;
        }
        emit dataChanged(index(int(first)), index(int(i - 1)));
    }
    // Going from 3 rows to 5 announces rows 3 to 4; the last index is inclusive.
    if (newCount > oldCount) {
        beginInsertRows(QModelIndex(), int(oldCount), int(newCount - 1));
        m_segments.append(segments.mid(oldCount));
        endInsertRows();
    }
    if (newCount != oldCount)
        emit countChanged();
}

int TranscriptSegmentModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_segments.size());
}

QVariant TranscriptSegmentModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_segments.size())
        return {};
    const TranscriptSegment &segment = m_segments.at(index.row());
    switch (role) {
    case StartTimeRole:
        return segment.startTime;
    case FormattedStartTimeRole:
        return segment.formattedStartTime();
    case TextRole:
    case Qt::DisplayRole:
        return segment.text;
    }
    return {};
}

QHash<int, QByteArray> TranscriptSegmentModel::roleNames() const
{
    return {{StartTimeRole, "startTime"}, {FormattedStartTimeRole, "formattedStartTime"}, {TextRole, "text"}};
}

} // namespace kv
