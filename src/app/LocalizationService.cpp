#include "app/LocalizationService.h"

#include "model/Log.h"
#include "model/NotificationCenter.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QQmlEngine>
#include <QSettings>
#include <QTranslator>

namespace kv {


QString rawValue(SupportedLanguage language)
{
    switch (language) {
    case SupportedLanguage::chinese:
        return QStringLiteral("zh-Hans");
    case SupportedLanguage::english:
        return QStringLiteral("en");
    case SupportedLanguage::system:
        break;
    }
    return QStringLiteral("system");
}

std::optional<SupportedLanguage> supportedLanguageFromRaw(const QString &raw)
{
    for (auto language : {SupportedLanguage::system, SupportedLanguage::chinese, SupportedLanguage::english}) {
        if (raw == rawValue(language))
            return language;
    }
    return std::nullopt;
}

QString translationSuffix(SupportedLanguage language, const QLocale &systemLocale)
{
    switch (language) {
    case SupportedLanguage::chinese:
        return QStringLiteral("zh_CN");
    case SupportedLanguage::english:
        return QStringLiteral("en");
    case SupportedLanguage::system:
        break;
    }
    return systemTranslationSuffix(systemLocale);
}

LocalizationService::LocalizationService(QObject *parent, QLocale systemLocale, QString tablesFolder)
    : QObject(parent)
    , m_systemLocale(std::move(systemLocale))
    , m_tablesFolder(std::move(tablesFolder))
    , m_systemTable(
          std::make_unique<TextTable>(translationSuffix(SupportedLanguage::system, m_systemLocale), m_tablesFolder))
{
    const QString stored = QSettings().value(QString::fromLatin1(settingsKey)).toString();
    m_language = supportedLanguageFromRaw(stored).value_or(SupportedLanguage::system);
    installTables();
}

LocalizationService &LocalizationService::shared()
{
    // Never destroyed: its translators must not be removed after the application is gone.
    static LocalizationService *instance = new LocalizationService();
    return *instance;
}

LocalizationService::~LocalizationService()
{
    removeTables();
}

void LocalizationService::setCurrentLanguage(SupportedLanguage language)
{
    if (language == m_language)
        return;
    m_language = language;
    removeTables();
    installTables();
    emit currentLanguageChanged();
}

QString LocalizationService::currentLanguageRaw() const
{
    return rawValue(m_language);
}

void LocalizationService::setCurrentLanguageRaw(const QString &raw)
{
    if (const auto language = supportedLanguageFromRaw(raw))
        setCurrentLanguage(*language);
}

QStringList LocalizationService::supportedLanguages() const
{
    return {rawValue(SupportedLanguage::system), rawValue(SupportedLanguage::chinese),
            rawValue(SupportedLanguage::english)};
}

QString LocalizationService::languageLabel(const QString &raw) const
{
    switch (supportedLanguageFromRaw(raw).value_or(SupportedLanguage::system)) {
    case SupportedLanguage::chinese:
        return QStringLiteral("简体中文");
    case SupportedLanguage::english:
        return QStringLiteral("English");
    case SupportedLanguage::system:
        break;
    }
    return qtTrId("settings.language.system");
}

void LocalizationService::setLanguage(SupportedLanguage language)
{
    // Never applied inside the call: the selector's binding has already written the value,
    // and several calls must apply in call order.
    QMetaObject::invokeMethod(
        this,
        [this, language] {
            setCurrentLanguage(language);
            QSettings().setValue(QString::fromLatin1(settingsKey), rawValue(language));
            NotificationCenter::instance().post(QString::fromLatin1(didChangeNotification));
        },
        Qt::QueuedConnection);
}

void LocalizationService::setLanguage(const QString &raw)
{
    if (const auto language = supportedLanguageFromRaw(raw))
        setLanguage(*language);
}

void LocalizationService::setEngine(QQmlEngine *engine)
{
    m_engine = engine;
}

QString LocalizationService::localizedString(const QString &key) const
{
    return qtTrId(key.toUtf8().constData());
}

QString LocalizationService::systemString(const QString &key) const
{
    return m_systemTable->text(key.toUtf8().constData());
}

QStringList LocalizationService::installedTables() const
{
    return m_installedFiles;
}

void LocalizationService::installTables()
{
    m_installed = loadTranslationTables(m_tablesFolder, translationSuffix(m_language, m_systemLocale), &m_installedFiles);
    if (m_installed.empty() && m_language != SupportedLanguage::system) {
        // A language the application carries no tables for reads the system language, not bare keys.
        m_installed = loadTranslationTables(m_tablesFolder, translationSuffix(SupportedLanguage::system, m_systemLocale),
                                 &m_installedFiles);
    }
    for (const auto &translator : m_installed)
        QCoreApplication::installTranslator(translator.get());
    if (m_engine)
        m_engine->retranslate();
}

void LocalizationService::removeTables()
{
    for (const auto &translator : m_installed)
        QCoreApplication::removeTranslator(translator.get());
    m_installed.clear();
    m_installedFiles.clear();
}

QString localizedString(const char *key)
{
    return qtTrId(key);
}

} // namespace kv
