/*
 * Converts a summary between its parts, the JSON text kept in a row's content, and the model's
 * Summary. Every reader of the content goes through SummaryData::fromJson, and text that is not
 * such a document is treated as a plain overview. Updating content decodes it, changes the parts
 * and encodes it again, so a plain-text row becomes a JSON one at its first update.
 */
#include "database/SummaryRecord.h"
#include "database/DbValues.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>

namespace kv {

namespace {

// These texts go into the type column and are matched by queries, so changing one cuts off rows
// already stored. They differ from the JSON keys below: "key_points" here, "keyPoints" there.
constexpr std::array<std::pair<SummaryType, const char *>, 4> typeTexts{{
    {SummaryType::overview, "overview"},
    {SummaryType::keyPoints, "key_points"},
    {SummaryType::actionItems, "action_items"},
    {SummaryType::summary, "summary"},
}};

} // namespace

QString summaryTypeText(SummaryType type)
{
    for (const auto &[value, text] : typeTexts) {
        if (value == type)
            return QString::fromLatin1(text);
    }
    return {};
}

QString SummaryData::toJson() const
{
    // These four keys are written even when empty because fromJson requires them; category and
    // sentiment are left out when absent.
    QJsonObject object{
        {QStringLiteral("overview"), overview},
        {QStringLiteral("keyPoints"), QJsonArray::fromStringList(keyPoints)},
        {QStringLiteral("actionItems"), QJsonArray::fromStringList(actionItems)},
        {QStringLiteral("tags"), QJsonArray::fromStringList(tags)},
    };
    if (category)
        object.insert(QStringLiteral("category"), *category);
    if (sentiment)
        object.insert(QStringLiteral("sentiment"), *sentiment);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<SummaryData> SummaryData::fromJson(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    json::Reader reader(document.object());
    SummaryData data;
    data.overview = reader.get<QString>("overview");
    data.keyPoints = reader.get<QStringList>("keyPoints");
    data.actionItems = reader.get<QStringList>("actionItems");
    data.tags = reader.get<QStringList>("tags");
    data.category = reader.maybe<QString>("category");
    data.sentiment = reader.maybe<QString>("sentiment");
    // The reader gathers failures over all the reads above, so one check after the last is enough.
    if (!reader.ok())
        return std::nullopt;
    return data;
}

SummaryRecord SummaryRecord::make(const QUuid &id, const QUuid &videoID, SummaryType type, const SummaryData &data,
                                  const QString &status, const QDateTime &createdAt, const QDateTime &updatedAt)
{
    // Filled by position, so the order must follow the fields as SummaryRecord declares them.
    return {id, videoID, summaryTypeText(type), data.toJson(), status, createdAt, updatedAt};
}

// For example, {"overview":"A"} lacks the required lists, so that whole text, braces included,
// becomes the overview and the lists stay empty.
SummaryData SummaryRecord::data() const
{
    if (auto decoded = SummaryData::fromJson(content))
        return *decoded;
    // Plain text (or any other document) is the overview.
    SummaryData plain;
    plain.overview = content;
    return plain;
}

Summary SummaryRecord::toSummary() const
{
    // The Summary gets a new id on each call, not the row's, so it cannot be used to find the row
    // again.
    const SummaryData d = data();
    return {db::newId(), videoID,    d.overview,  d.keyPoints, d.actionItems,
            d.tags,      d.category, d.sentiment, createdAt,   updatedAt};
}

bool SummaryRecord::hasContent() const
{
    if (SummaryData::fromJson(content))
        return toSummary().hasContent();
    // Plain text counts unless it is only white space.
    return !content.trimmed().isEmpty();
}

void SummaryRecord::updateContent(const std::optional<QString> &overview, const std::optional<QStringList> &keyPoints,
                                  const std::optional<QStringList> &actionItems, const std::optional<QStringList> &tags,
                                  const std::optional<QString> &category, const std::optional<QString> &sentiment)
{
    SummaryData d = data();
    // An empty list or text that is given counts as a value and clears the part; only an absent
    // one keeps it.
    d.overview = overview.value_or(d.overview);
    d.keyPoints = keyPoints.value_or(d.keyPoints);
    d.actionItems = actionItems.value_or(d.actionItems);
    d.tags = tags.value_or(d.tags);
    d.category = category;
    d.sentiment = sentiment;
    content = d.toJson();
    updatedAt = QDateTime::currentDateTimeUtc();
}

} // namespace kv
