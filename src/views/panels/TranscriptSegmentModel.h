#pragma once

#include "media_vm/TranscriptViewModel.h"
#include "model/Transcript.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace kv {

// The transcript view model's segments as rows for a list view. Every change is applied in
// place: rows that stay the same are left alone, changed rows are updated and new ones
// appended, so a list that grows while a transcription runs keeps its scroll position and
// its delegates.
class TranscriptSegmentModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kv::TranscriptViewModel *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    // The video whose transcript the rows are; empty when none.
    Q_PROPERTY(QString videoId READ videoId NOTIFY videoIdChanged)

public:
    enum Role { StartTimeRole = Qt::UserRole + 1, FormattedStartTimeRole, TextRole };

    explicit TranscriptSegmentModel(QObject *parent = nullptr);

    TranscriptViewModel *source() const { return m_source; }
    void setSource(TranscriptViewModel *source);
    QString videoId() const { return m_videoId; }

    // Takes over `segments`, changing only the rows that differ.
    void apply(const QList<TranscriptSegment> &segments);
    const QList<TranscriptSegment> &segments() const { return m_segments; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void sourceChanged();
    void countChanged();
    void videoIdChanged();

private:
    void sync();
    void syncVideo();

    QPointer<TranscriptViewModel> m_source;
    QList<TranscriptSegment> m_segments;
    QString m_videoId;
};

} // namespace kv
