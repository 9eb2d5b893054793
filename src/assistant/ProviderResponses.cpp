/*
 * Finds the answer text in a provider's JSON reply by trying two decoders in turn. Each reports
 * whether the body fits its form and holds text, fits but holds none, or does not fit, and
 * `answerText` goes on to the next decoder only in the last case. Both check the whole list before
 * taking the text of its first entry, so one malformed later entry rejects the form.
 */
#include "assistant/ProviderResponses.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace kv {

namespace {

enum class Form { answer, noAnswer, notThisForm };

struct Decoded
{
    // With this default, `return {}` in a decoder means that the body is not in its form.
    Form form = Form::notThisForm;
    QString text;
};

// Every choice must carry a message with a text content (a null content fails the form).
Decoded chatCompletions(const QJsonObject &root)
{
    const QJsonValue choices = root.value(QLatin1String("choices"));
    if (!choices.isArray())
        return {};
    const QJsonArray list = choices.toArray();
    for (const QJsonValue &choice : list) {
        // For a choice that is not an object, toObject() gives an empty one and `message` comes
        // out undefined, so this line needs no check before it.
        const QJsonValue message = choice.toObject().value(QLatin1String("message"));
        if (!choice.isObject() || !message.isObject() || !message.toObject().value(QLatin1String("content")).isString())
            return {};
    }
    // {"choices":[]} fits the form without an answer, so `messages` is not tried on it.
    if (list.isEmpty())
        return {Form::noAnswer, {}};
    return {Form::answer,
            list.first().toObject()[QLatin1String("message")].toObject()[QLatin1String("content")].toString()};
}

// Blocks may lack "text" or hold null there; any other type fails the form.
Decoded messages(const QJsonObject &root)
{
    const QJsonValue content = root.value(QLatin1String("content"));
    if (!content.isArray())
        return {};
    const QJsonArray blocks = content.toArray();
    for (const QJsonValue &block : blocks) {
        if (!block.isObject())
            return {};
        const QJsonValue text = block.toObject().value(QLatin1String("text"));
        if (!text.isUndefined() && !text.isNull() && !text.isString())
            return {};
    }
    if (blocks.isEmpty())
        return {Form::noAnswer, {}};
    const QJsonValue first = blocks.first().toObject().value(QLatin1String("text"));
    // A first block without text gives noAnswer, whatever the later blocks hold.
    if (!first.isString())
        return {Form::noAnswer, {}};
    return {Form::answer, first.toString()};
}

} // namespace

SummaryResult<QString> answerText(const QByteArray &body, const QString &unreadableDetail)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return SummaryServiceError::decodingError(unreadableDetail);
    const QJsonObject root = document.object();
    for (const auto &decode : {chatCompletions, messages}) {
        const Decoded decoded = decode(root);
        if (decoded.form == Form::answer)
            return decoded.text;
        if (decoded.form == Form::noAnswer)
            return SummaryServiceError::of(SummaryServiceError::Kind::invalidResponse);
    }
    return SummaryServiceError::decodingError(unreadableDetail);
}

} // namespace kv
