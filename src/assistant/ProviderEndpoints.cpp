/*
 * Picks a provider's base URL and builds request URLs by extending the path that base already has.
 */
#include "assistant/ProviderEndpoints.h"

namespace kv {

QUrl ProviderEndpoints::base(ModelProvider provider) const
{
    switch (provider) {
    case ModelProvider::deepseek:
        return deepseek;
    case ModelProvider::openai:
        return openai;
    case ModelProvider::anthropic:
        return anthropic;
    case ModelProvider::zhipuai:
        return zhipuai;
    case ModelProvider::kimi:
        return kimi;
    case ModelProvider::minimax:
        return minimax;
    }
    return {};
}

QUrl ProviderEndpoints::url(ModelProvider provider, const QString &path) const
{
    QUrl url = base(provider);
    QString basePath = url.path();
    // Avoids a double slash: "/prefix/" and "/v1/models" give "/prefix/v1/models", just as
    // "/prefix" does.
    if (basePath.endsWith(u'/'))
        basePath.chop(1);
    url.setPath(basePath + path);
    return url;
}

} // namespace kv
