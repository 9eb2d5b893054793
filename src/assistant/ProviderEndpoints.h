#pragma once

#include "model/AISettings.h"
#include "net/HttpTransfer.h"

#include <QUrl>

#include <chrono>

namespace kv {

// Where the provider requests go and how long each may take. The defaults are the
// providers' public HTTPS hosts; only tests point them elsewhere.
struct ProviderEndpoints
{
    QUrl deepseek{QStringLiteral("https://api.deepseek.com")};
    QUrl openai{QStringLiteral("https://api.openai.com")};
    QUrl anthropic{QStringLiteral("https://api.anthropic.com")};
    QUrl zhipuai{QStringLiteral("https://open.bigmodel.cn")};
    QUrl kimi{QStringLiteral("https://api.moonshot.cn")};
    QUrl minimax{QStringLiteral("https://api.minimax.chat")};

    std::chrono::milliseconds deepseekTimeout{std::chrono::seconds(90)};
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(60)};
    std::chrono::milliseconds keyTestTimeout{std::chrono::seconds(10)};
    // Far above any real answer; a larger body ends the request as a network error.
    qint64 maxBodyBytes = TransferLimits::defaultMaxBodyBytes;

    QUrl base(ModelProvider provider) const;
    // The base with `path` appended ("/v1/models" on "https://host" or "http://127.0.0.1:port/prefix").
    QUrl url(ModelProvider provider, const QString &path) const;
};

} // namespace kv
