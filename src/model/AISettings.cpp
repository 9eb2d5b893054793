/*
 * Converts the AI settings, and the app settings that wrap them, to JSON and back. QJsonObject
 * keeps its keys sorted, so the toJsonText() methods build their text separately to hold a chosen
 * order. A key added or renamed has to change in toJson(), toJsonText() and fromJson() alike.
 */
#include "model/AISettings.h"

namespace kv {

QString displayName(ModelProvider provider)
{
    switch (provider) {
    case ModelProvider::deepseek:
        return QStringLiteral("DeepSeek");
    case ModelProvider::openai:
        return QStringLiteral("OpenAI");
    case ModelProvider::anthropic:
        return QStringLiteral("Anthropic");
    case ModelProvider::zhipuai:
        return QStringLiteral("智谱 AI");
    case ModelProvider::kimi:
        return QStringLiteral("Kimi");
    case ModelProvider::minimax:
        return QStringLiteral("MiniMax");
    }
    // Reached only by a value outside the enumeration. With no default case in the switch,
    // compilers can warn when a new provider has no name here.
    return {};
}

QJsonObject AISettings::toJson() const
{
    return json::Writer()
        .put("provider", provider)
        .put("modelName", modelName)
        .put("maxTokens", maxTokens)
        .put("temperature", temperature)
        .object();
}

QByteArray AISettings::toJsonText() const
{
    return json::orderedObjectText({
        {QStringLiteral("provider"), json::valueText(json::encode(provider))},
        {QStringLiteral("modelName"), json::valueText(modelName)},
        {QStringLiteral("maxTokens"), json::valueText(maxTokens)},
        {QStringLiteral("temperature"), json::valueText(temperature)},
    });
}

JsonResult<AISettings> AISettings::fromJson(const QJsonObject &object)
{
    json::Reader r(object);
    AISettings s;
    s.provider = r.get<ModelProvider>("provider");
    s.modelName = r.get<QString>("modelName");
    s.maxTokens = r.get<qint64>("maxTokens");
    s.temperature = r.get<double>("temperature");
    return r.finish(std::move(s));
}

QJsonObject AppSettings::toJson() const
{
    return json::Writer().put("aiSettings", aiSettings).put("version", version).object();
}

QByteArray AppSettings::toJsonText() const
{
    // The inner text is inserted as already built; going through a QJsonObject would put
    // "maxTokens" ahead of "provider".
    return json::orderedObjectText({
        {QStringLiteral("aiSettings"), aiSettings.toJsonText()},
        {QStringLiteral("version"), json::valueText(version)},
    });
}

JsonResult<AppSettings> AppSettings::fromJson(const QJsonObject &object)
{
    json::Reader r(object);
    AppSettings s;
    s.aiSettings = r.get<AISettings>("aiSettings");
    s.version = r.get<qint64>("version");
    return r.finish(std::move(s));
}

} // namespace kv
