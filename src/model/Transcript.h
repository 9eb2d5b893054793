#pragma once

#include "model/Json.h"
#include "model/OptionalField.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace kv {

// Seconds as clock text: "%02d:%02d" below one hour, "%d:%02d:%02d" from one hour on.
// Truncated toward zero; negative, non-finite and below-one values show as zero, and
// values past the 64-bit range are clamped.
QString formatTime(double seconds);

// A transcript holds thousands of these and a library every transcript, so the two optional
// fields take no more room than a value of their own.
struct TranscriptSegment
{
    QUuid id;
    double startTime = 0;
    double endTime = 0;
    QString text;
    OptionalReal confidence;
    OptionalText speaker;

    // Start as "%02d:%02d" with the minutes not wrapped at 60 (1 h 2 min 5 s is "62:05").
    QString formattedStartTime() const;

    QJsonObject toJson() const;
    static JsonResult<TranscriptSegment> fromJson(const QJsonObject &object);
};

struct Transcript
{
    QUuid id;
    QUuid videoID;
    QList<TranscriptSegment> segments;
    std::optional<QString> fullText;
    std::optional<QString> language;
    std::optional<double> confidence;
    QDateTime createdAt;
    QDateTime updatedAt;

    // fullText when present and not empty (untrimmed), else the segment texts joined by
    // one blank.
    QString text() const;

    QJsonObject toJson() const;
    static JsonResult<Transcript> fromJson(const QJsonObject &object);
};

} // namespace kv
