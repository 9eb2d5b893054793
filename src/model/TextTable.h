#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QTranslator;

namespace kv {

// Where the compiled tables live in the application's resources.
inline constexpr const char *kTranslationsFolder = ":/i18n";

// Suffix of the compiled tables (":/i18n/<group>_<suffix>.qm") of a system locale: the
// application carries Chinese and English; every other system language reads English.
QString systemTranslationSuffix(const QLocale &systemLocale);

// Every table of one language found in `folder`, in a stable order; `files` receives the
// paths of those that loaded.
std::vector<std::unique_ptr<QTranslator>> loadTranslationTables(const QString &folder, const QString &suffix,
                                                                QStringList *files = nullptr);

// A set of compiled translation tables for one language that is NOT installed in the
// application: texts that follow the system language whatever the user chose in-app
// (open-dialog texts, the name of a project created by an import, service errors).
class TextTable
{
public:
    explicit TextTable(const QString &suffix, const QString &folder = QString::fromLatin1(kTranslationsFolder));
    ~TextTable();
    TextTable(const TextTable &) = delete;
    TextTable &operator=(const TextTable &) = delete;

    // The text of the key, or the key itself when no table holds it.
    QString text(const char *key) const;

    // The table of the system language, loaded once per process.
    static const TextTable &system();

private:
    std::vector<std::unique_ptr<QTranslator>> m_translators;
};

// The one lookup for texts that follow the system language: the key's text in the
// system language's tables, or the key itself.
QString systemText(const char *key);

// Text of a translation key; a key without a text comes back as the key itself. Handed to
// the parts whose texts follow one language or the other (`systemText` or the in-app tables).
using TextLookup = std::function<QString(const char *key)>;

} // namespace kv
