#pragma once

#include "model/Result.h"
#include "model/Transcript.h"

#include <QList>
#include <QString>

#include <optional>

namespace kv {

enum class TranscriptExportFormat { txt, srt, vtt, json, markdown };

QString displayName(TranscriptExportFormat format); // as shown in the log, e.g. "SRT字幕 (.srt)"
QString fileExtension(TranscriptExportFormat format); // without the dot

struct TranscriptExportError
{
    enum class Kind { exportFailed, fileAccessError, invalidData };
    TranscriptExportError(Kind kind = Kind::exportFailed, QString message = {})
        : message(std::move(message))
        , m_kind(kind)
    { }

    QString message;

    Kind kind() const { return m_kind; }
    QString description() const;

private:
    Kind m_kind;
};

using TranscriptExportResult = Result<QString, TranscriptExportError>;

// Writes one transcript as plain text, SRT, WebVTT, JSON or Markdown. The whole text is built
// in memory and written atomically as UTF-8: an existing file is replaced whole or left as it was.
class TranscriptExportService
{
public:
    // `documentsDirectory`: where files go without an explicit target; the user's Documents
    // folder when empty.
    explicit TranscriptExportService(QString documentsDirectory = QString());

    // Returns the written file's path.
    TranscriptExportResult exportTranscript(const Transcript &transcript, TranscriptExportFormat format,
                                            bool includeTimestamps,
                                            const std::optional<QString> &target = std::nullopt) const;
    // "transcript_" + the video's short identifier + "_" + seconds since 1970 + extension,
    // in the documents folder.
    TranscriptExportResult defaultExportURL(const Transcript &transcript, TranscriptExportFormat format) const;

    static QString buildPlainText(const QList<TranscriptSegment> &segments, bool includeTimestamps);
    static QString buildSRT(const QList<TranscriptSegment> &segments);
    static QString buildWebVTT(const QList<TranscriptSegment> &segments);
    static QString buildJSON(const QList<TranscriptSegment> &segments);
    static QString buildMarkdown(const QList<TranscriptSegment> &segments, bool includeTimestamps);

    // "%02d:%02d" with the minutes not wrapped at 60.
    static QString minutesSeconds(double seconds);
    // "HH:MM:SS,mmm" (SRT, `separator` ',') or "HH:MM:SS.mmm" (WebVTT, '.'); negative times are zero.
    static QString clockTime(double seconds, QChar separator);

private:
    QString m_documentsDirectory;
};

} // namespace kv
