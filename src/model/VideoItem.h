#pragma once

#include "model/ChatMessage.h"
#include "model/Enum.h"
#include "model/Json.h"
#include "model/Summary.h"
#include "model/Transcript.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <array>
#include <optional>

namespace kv {

// Four states with two texts each (idle/notStarted, running/inProgress, done/completed,
// error/failed). Both texts of a pair are kept as they are; nothing converts between them.
enum class TranscriptionStatus { idle, running, done, error, notStarted, inProgress, completed, failed };

template <> struct EnumTraits<TranscriptionStatus>
{
    static constexpr std::array cases{
        std::pair{TranscriptionStatus::idle, "idle"},
        std::pair{TranscriptionStatus::running, "running"},
        std::pair{TranscriptionStatus::done, "done"},
        std::pair{TranscriptionStatus::error, "error"},
        std::pair{TranscriptionStatus::notStarted, "not_started"},
        std::pair{TranscriptionStatus::inProgress, "in_progress"},
        std::pair{TranscriptionStatus::completed, "completed"},
        std::pair{TranscriptionStatus::failed, "failed"},
    };
};

enum class AudioExtractionStatus { idle, extracting, completed, error };

template <> struct EnumTraits<AudioExtractionStatus>
{
    static constexpr std::array cases{
        std::pair{AudioExtractionStatus::idle, "idle"},
        std::pair{AudioExtractionStatus::extracting, "extracting"},
        std::pair{AudioExtractionStatus::completed, "completed"},
        std::pair{AudioExtractionStatus::error, "error"},
    };
};

// A bookmark in a video.
struct VideoTimestamp
{
    QUuid id;
    double time = 0;
    QString title;
    std::optional<QString> description;
    QDateTime createdAt;

    QJsonObject toJson() const;
    static JsonResult<VideoTimestamp> fromJson(const QJsonObject &object);
};

// One movie file of a project with everything derived from it. Identified by `id`;
// whole values are never compared.
struct VideoItem
{
    QUuid id;
    QString title;
    double duration = 0;
    double progress = 0;
    double learningProgress = 0;
    TranscriptionStatus status = TranscriptionStatus::notStarted;
    std::optional<QUrl> fileURL;
    std::optional<QUrl> audioFileURL;
    AudioExtractionStatus audioExtractionStatus = AudioExtractionStatus::idle;
    std::optional<Transcript> transcript;
    std::optional<Summary> summary;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> lastWatchedAt;
    double watchTime = 0;
    double currentPosition = 0;
    QList<VideoTimestamp> timestamps;
    QList<ChatMessage> chatHistory;

    QJsonObject toJson() const;
    static JsonResult<VideoItem> fromJson(const QJsonObject &object);
};

// A stored location as a plain file-system path (locations are local files; a URL of
// another scheme gives its path part).
QString localPath(const QUrl &url);

// The video with the WAV file just extracted for it: its location, the extraction done and
// the video changed now. Nothing else changes, and nothing is stored.
VideoItem withExtractedAudio(VideoItem video, const QString &wavPath);

struct Project
{
    QUuid id;
    QString name;
    QString description;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> deletedAt;
    QList<VideoItem> videos;

    QJsonObject toJson() const;
    static JsonResult<Project> fromJson(const QJsonObject &object);
};

} // namespace kv

Q_DECLARE_METATYPE(kv::VideoItem)
Q_DECLARE_METATYPE(kv::Project)
