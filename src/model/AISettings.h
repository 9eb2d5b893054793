#pragma once

#include "model/Enum.h"
#include "model/Json.h"

#include <QByteArray>
#include <QString>

#include <array>

namespace kv {

enum class ModelProvider { deepseek, openai, anthropic, zhipuai, kimi, minimax };

template <> struct EnumTraits<ModelProvider>
{
    static constexpr std::array cases{
        std::pair{ModelProvider::deepseek, "deepseek"},   std::pair{ModelProvider::openai, "openai"},
        std::pair{ModelProvider::anthropic, "anthropic"}, std::pair{ModelProvider::zhipuai, "zhipuai"},
        std::pair{ModelProvider::kimi, "kimi"},           std::pair{ModelProvider::minimax, "minimax"},
    };
};

// The name a provider goes by in menus: a fixed text, the same in every language.
QString displayName(ModelProvider provider);

struct AISettings
{
    ModelProvider provider = ModelProvider::deepseek;
    QString modelName = QStringLiteral("deepseek-chat");
    qint64 maxTokens = 2000;
    double temperature = 0.3;

    bool operator==(const AISettings &) const = default;

    QJsonObject toJson() const;
    // Text with the keys in the order "provider", "modelName", "maxTokens", "temperature".
    QByteArray toJsonText() const;
    // Every key required; no defaults on decoding.
    static JsonResult<AISettings> fromJson(const QJsonObject &object);
};

struct AppSettings
{
    AISettings aiSettings;
    qint64 version = 1;

    // deepseek, "deepseek-chat", 2000 tokens, temperature 0.3, version 1.
    static AppSettings defaults() { return {}; }

    bool operator==(const AppSettings &) const = default;

    QJsonObject toJson() const;
    // Text with "aiSettings" (in its own key order) before "version", as the settings
    // file and the settings row are written.
    QByteArray toJsonText() const;
    static JsonResult<AppSettings> fromJson(const QJsonObject &object);
};

} // namespace kv
