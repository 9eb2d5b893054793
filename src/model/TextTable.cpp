/*
 * Loads the compiled translation tables of one language and looks keys up in them in path order,
 * falling back to the key itself.
 */
#include "model/TextTable.h"

#include "model/Log.h"

#include <QDirIterator>
#include <QTranslator>

namespace kv {

// The territory is not looked at, so a zh_TW system also gets the zh_CN tables.
QString systemTranslationSuffix(const QLocale &systemLocale)
{
    return systemLocale.language() == QLocale::Chinese ? QStringLiteral("zh_CN") : QStringLiteral("en");
}

std::vector<std::unique_ptr<QTranslator>> loadTranslationTables(const QString &folder, const QString &suffix,
                                                                QStringList *files)
{
    std::vector<std::unique_ptr<QTranslator>> tables;
    QStringList paths;
    QDirIterator it(folder, {QStringLiteral("*_%1.qm").arg(suffix)}, QDir::Files);
    while (it.hasNext())
        paths << it.next();
    paths.sort(); // a stable install order, whatever the resource listing gives
    for (const QString &path : std::as_const(paths)) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(path)) {
            warn(lcModel(), QStringLiteral("⚠️ [LocalizationService] 无法加载语言文件: ") + path);
            // A file that fails to load is skipped, which keeps the paths in `files` in step with
            // the returned tables.
            continue;
        }
        tables.push_back(std::move(translator));
        if (files)
            *files << path;
    }
    return tables;
}

TextTable::TextTable(const QString &suffix, const QString &folder)
    : m_translators(loadTranslationTables(folder, suffix))
{ }

// Defined here because the header only forward-declares QTranslator, and deleting the tables needs
// the full type.
TextTable::~TextTable() = default;

QString TextTable::text(const char *key) const
{
    for (const auto &translator : m_translators) {
        const QString found = translator->translate(nullptr, key);
        // The first table with the key wins. The test is for null, so a found but empty text is
        // still returned.
        if (!found.isNull())
            return found;
    }
    return QString::fromUtf8(key);
}

const TextTable &TextTable::system()
{
    static const TextTable table(systemTranslationSuffix(QLocale::system()));
    return table;
}

QString systemText(const char *key)
{
    return TextTable::system().text(key);
}

} // namespace kv
