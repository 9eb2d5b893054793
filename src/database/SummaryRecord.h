#pragma once

#include "model/Summary.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace kv {

class Query;

// The kind of a "summaries" row; the application writes only overview rows.
enum class SummaryType { overview, keyPoints, actionItems, summary };
QString summaryTypeText(SummaryType type);

// The JSON document kept in a summary row's content.
struct SummaryData
{
    QString overview;
    QStringList keyPoints;
    QStringList actionItems;
    QStringList tags;
    std::optional<QString> category;
    std::optional<QString> sentiment;

    QString toJson() const;
    // None when the text is not such a document (a required key missing, not JSON).
    static std::optional<SummaryData> fromJson(const QString &text);
};

// One row of "summaries".
struct SummaryRecord
{
    QUuid id;
    QUuid videoID;
    QString type;
    QString content;
    QString status;
    QDateTime createdAt;
    QDateTime updatedAt;

    static constexpr const char *table = "summaries";
    static constexpr const char *columns =
        R"("id", "video_id", "type", "content", "status", "created_at", "updated_at")";
    void bindColumns(Query &query) const;
    static SummaryRecord fromRow(const Query &row);

    // A record holding the six parts as its content document.
    static SummaryRecord make(const QUuid &id, const QUuid &videoID, SummaryType type, const SummaryData &data,
                              const QString &status, const QDateTime &createdAt, const QDateTime &updatedAt);
    // The content as the document, or the whole text as the overview when it is not one.
    SummaryData data() const;
    Summary toSummary() const;
    bool hasContent() const;
    // Replaces the given parts (absent ones keep the current value, except category and
    // sentiment, which always take the argument) and moves updatedAt to now.
    void updateContent(const std::optional<QString> &overview, const std::optional<QStringList> &keyPoints,
                       const std::optional<QStringList> &actionItems, const std::optional<QStringList> &tags,
                       const std::optional<QString> &category, const std::optional<QString> &sentiment);
};

} // namespace kv
