#pragma once

#include "model/Enum.h"
#include "model/Json.h"

#include <QDateTime>
#include <QStringList>
#include <QUuid>

#include <array>
#include <optional>

namespace kv {

// Processing state of a stored summary; the same eight texts as TranscriptionStatus.
enum class SummaryStatus { idle, running, done, error, notStarted, inProgress, completed, failed };

template <> struct EnumTraits<SummaryStatus>
{
    static constexpr std::array cases{
        std::pair{SummaryStatus::idle, "idle"},
        std::pair{SummaryStatus::running, "running"},
        std::pair{SummaryStatus::done, "done"},
        std::pair{SummaryStatus::error, "error"},
        std::pair{SummaryStatus::notStarted, "not_started"},
        std::pair{SummaryStatus::inProgress, "in_progress"},
        std::pair{SummaryStatus::completed, "completed"},
        std::pair{SummaryStatus::failed, "failed"},
    };
};

// `short` and `long` are C++ keywords, hence the trailing underscores.
enum class SummaryLength { short_, medium, long_ };

template <> struct EnumTraits<SummaryLength>
{
    static constexpr std::array cases{
        std::pair{SummaryLength::short_, "简短"},
        std::pair{SummaryLength::medium, "中等"},
        std::pair{SummaryLength::long_, "详细"},
    };
};

struct Summary
{
    QUuid id;
    QUuid videoID;
    QString overview;
    QStringList keyPoints;
    QStringList actionItems;
    QStringList tags;
    std::optional<QString> category;
    std::optional<QString> sentiment;
    QDateTime createdAt;
    QDateTime updatedAt;

    // Trimmed overview not empty, or any key point, or any action item.
    bool hasContent() const;

    QJsonObject toJson() const;
    static JsonResult<Summary> fromJson(const QJsonObject &object);
};

} // namespace kv
