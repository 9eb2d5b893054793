#include "app/LocalizationService.h"

#include "model/Log.h"
#include "model/NotificationCenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QLibraryInfo>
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

namespace {

// The system's own locale when it speaks the interface language (its formats stay), else
// the language's usual one.
QLocale interfaceLocale(const QString &suffix, const QLocale &systemLocale)
{
    const QLocale language(suffix);
    return systemLocale.language() == language.language() ? systemLocale : language;
}

} // namespace

LocalizationService::LocalizationService(QObject *parent, QLocale systemLocale, QString tablesFolder,
                                         QString qtTablesFolder)
    : QObject(parent)
    , m_systemLocale(std::move(systemLocale))
    , m_tablesFolder(std::move(tablesFolder))
    , m_qtTablesFolder(qtTablesFolder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                                                : std::move(qtTablesFolder))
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

void LocalizationService::setLanguage(SupportedLanguage language)
{
    // Never applied inside the call: the selector's binding has already written the value,
    // and several calls must apply in call order.
    QMetaObject::invokeMethod(
        this,
        [this, language] {
            setCurrentLanguage(language);
            QSettings().setValue(QString::fromLatin1(settingsKey), rawValue(language));
            NotificationCenter::instance().post(languageDidChangeNotification);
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
    dropEngineTables();
}

// QQmlApplicationEngine installs Qt's tables of QLocale() on its first load, after ours, so
// they are asked first. QLocale() speaks the interface language by then, but after a switch
// those tables would keep Qt's texts in the old language (the open dialog said 打开/取消 in the
// English interface).
void LocalizationService::dropEngineTables()
{
    if (!m_engine)
        return;
    const auto tables = m_engine->findChildren<QTranslator *>(Qt::FindDirectChildrenOnly);
    for (QTranslator *table : tables)
        delete table; // which also takes it out of the application
}

QString LocalizationService::localizedString(const QString &key) const
{
    return qtTrId(key.toUtf8().constData());
}

QStringList LocalizationService::installedTables() const
{
    return m_installedFiles;
}

void LocalizationService::installTables()
{
    dropEngineTables();
    QString suffix = translationSuffix(m_language, m_systemLocale);
    QStringList files;
    auto ours = loadTranslationTables(m_tablesFolder, suffix, &files);
    if (ours.empty() && m_language != SupportedLanguage::system) {
        // A language the application carries no tables for reads the system language, not bare keys.
        suffix = translationSuffix(SupportedLanguage::system, m_systemLocale);
        ours = loadTranslationTables(m_tablesFolder, suffix, &files);
    }
    // Qt's own texts in the same language: "qt_<suffix>.qm" pulls in the tables of the Qt
    // modules beside it. Installed first, so that ours are asked before it.
    const QString qtTable = QDir(m_qtTablesFolder).filePath(QStringLiteral("qt_%1.qm").arg(suffix));
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(qtTable)) {
        m_installed.push_back(std::move(qt));
        m_installedFiles << qtTable;
    } else {
        warn(lcApp(), QStringLiteral("⚠️ [LocalizationService] 无法加载语言文件: ") + qtTable);
    }
    for (auto &translator : ours)
        m_installed.push_back(std::move(translator));
    m_installedFiles << files;
    for (const auto &translator : m_installed)
        QCoreApplication::installTranslator(translator.get());
    // Qt picks some words and every format by QLocale(): the window engine's tables, the open
    // dialog's file dates.
    QLocale::setDefault(interfaceLocale(suffix, m_systemLocale));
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
