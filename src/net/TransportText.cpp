/*
 * Looks a failure's sentence up by key each time it is asked for, so one value serves both the
 * interface language and the Chinese log.
 */
#include "net/TransportText.h"

#include <QCoreApplication>

namespace kv {

QString TransportText::text(const TextLookup &lookup) const
{
    const QString said = lookup(key);
    if (!said.contains(QLatin1String("%1")))
        return said;
    // An argumentKey wins over argument and uses the same lookup, which keeps the sentence in one
    // language.
    return said.arg(argumentKey ? lookup(argumentKey) : argument);
}

QString TransportText::text() const
{
    return text([](const char *id) { return qtTrId(id); });
}

QString TransportText::logText() const
{
    static const TextTable chinese(QStringLiteral("zh_CN"));
    const QString said = text([](const char *id) { return chinese.text(id); });
    return detail.isEmpty() ? said : said + QStringLiteral("（") + detail + QStringLiteral("）");
}

bool TransportText::operator==(const TransportText &other) const
{
    // qstrcmp compares characters, not pointers, and accepts null keys.
    return qstrcmp(key, other.key) == 0 && qstrcmp(argumentKey, other.argumentKey) == 0 && argument == other.argument
        && detail == other.detail;
}

} // namespace kv
