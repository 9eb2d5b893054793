#pragma once

#include "model/Result.h"
#include "model/TranscriptionService.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

namespace kv {

// The parts of whisper-cli's JSON output (-oj) that the application reads.
struct WhisperResponse
{
    struct Timestamps
    {
        QString from;
        QString to;
    };
    struct Offsets
    {
        qint64 from = 0; // milliseconds from the start of the audio file
        qint64 to = 0;
    };
    struct Segment
    {
        QUuid id; // always new; an "id" in the document is ignored
        Timestamps timestamps;
        Offsets offsets;
        QString text;
    };

    QString systeminfo;
    QList<Segment> transcription;

    // Strict: every key above is required with its JSON type; other keys are ignored.
    // Returns why the document was refused.
    static Result<WhisperResponse, QString> decode(const QByteArray &json);
};

// whisper-cli escapes only '"' and '\' in its strings, so a raw tab or line break in a text
// would make the document invalid JSON: control characters inside strings are escaped.
// It also splits multi-byte characters between segments, leaving invalid UTF-8 that the
// strict parser refuses: each undecodable byte is carried as a marker character instead,
// which convertWhisperResponse() joins back into the character or drops. Valid text,
// U+FFFD included, is left as it is.
QByteArray repairedRecognizerJson(const QByteArray &json);

// Segments in document order: seconds from the offsets, trimmed text, confidence 0.95;
// the full text is the segment texts joined by one space. A character split between two
// segments is rejoined at the end of the first; other undecodable bytes are dropped.
TranscriptionOutput convertWhisperResponse(const WhisperResponse &response);

} // namespace kv
