#pragma once

#include "model/TextTable.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class QQmlEngine;
class QTranslator;

namespace kv {

// The shared holder of the in-app language. Installs the tables of the chosen language
// into the application so that qsTrId/qtTrId follow it, together with Qt's own tables
// (dialog buttons, network errors) of the same language, and retranslates QML live.
class LocalizationService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        QString currentLanguage READ currentLanguageRaw WRITE setCurrentLanguageRaw NOTIFY currentLanguageChanged)
    Q_PROPERTY(QStringList supportedLanguages READ supportedLanguages CONSTANT)

public:
    // Interface languages the user can choose inside the application.
    enum class SupportedLanguage { system, chinese, english };
    Q_ENUM(SupportedLanguage)

    static constexpr const char *settingsKey = "app_language";

    // Reads the stored choice from the application's settings and installs its tables.
    // `qtTablesFolder` holds Qt's own ("qt_zh_CN.qm"); empty means Qt's installed folder.
    explicit LocalizationService(QObject *parent = nullptr, QLocale systemLocale = QLocale::system(),
                                 QString tablesFolder = QString::fromLatin1(kTranslationsFolder),
                                 QString qtTablesFolder = QString());

    // The one instance of the running application, created on first use (after the
    // application object and its name are set) and kept until the process ends.
    static LocalizationService &shared();
    ~LocalizationService() override;

    SupportedLanguage currentLanguage() const { return m_language; }
    // A direct write publishes the value and switches the tables; it stores nothing.
    void setCurrentLanguage(SupportedLanguage language);
    QString currentLanguageRaw() const;
    void setCurrentLanguageRaw(const QString &raw);

    QStringList supportedLanguages() const;

    // Deferred: the change, the store and the notification run later on the event loop.
    void setLanguage(SupportedLanguage language);
    Q_INVOKABLE void setLanguage(const QString &raw);

    // QML engine retranslated on every switch; may stay unset (tests, no window).
    void setEngine(QQmlEngine *engine);

    // Text of a key in the current language; the key itself when missing.
    Q_INVOKABLE QString localizedString(const QString &key) const;

    // Files currently installed, for diagnostics and tests.
    QStringList installedTables() const;

signals:
    void currentLanguageChanged();

private:
    void installTables();
    void removeTables();
    void dropEngineTables();

    SupportedLanguage m_language = SupportedLanguage::system;
    QLocale m_systemLocale;
    QString m_tablesFolder;
    QString m_qtTablesFolder;
    std::vector<std::unique_ptr<QTranslator>> m_installed;
    QStringList m_installedFiles;
    QPointer<QQmlEngine> m_engine;
};

using SupportedLanguage = LocalizationService::SupportedLanguage;

QString rawValue(SupportedLanguage language);
// Exact, case-sensitive match of "system", "zh-Hans" or "en"; anything else is none.
std::optional<SupportedLanguage> supportedLanguageFromRaw(const QString &raw);
// Suffix of the compiled tables (":/i18n/<group>_<suffix>.qm") for a language;
// system resolves through the given system locale.
QString translationSuffix(SupportedLanguage language, const QLocale &systemLocale);

// The shared lookup for C++ callers: follows the language installed by LocalizationService.
QString localizedString(const char *key);

} // namespace kv
