/*
 * Checks how the interface language is chosen, stored, switched and shown. The tests share two
 * process-wide things: the stored choice in QSettings, and the translators and default locale that
 * the text lookups depend on. A typical test stores a choice, builds a LocalizationService, which
 * reads that choice as it is constructed, and then compares texts fetched through the service,
 * through Qt or through QML. The choice must therefore be stored before the service is built.
 * Requests made with setLanguage take effect later, so those tests wait in the event loop before
 * they look.
 */
#include "TestSupport.h"

#include "app/LocalizationService.h"
#include "application/StartupFailure.h"
#include "app/VideoImport.h"
#include "database/AppDatabase.h"
#include "net/HttpTransfer.h"
#include "model/NotificationCenter.h"

#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>

using namespace kv;

namespace {

// The name users' settings files hold the choice under.
const QString kKey = QStringLiteral("app_language");

// An invalid QVariant removes the key, while a valid one is written, even when its text is empty.
// That keeps "nothing stored" and "empty text stored" apart as two separate starting states.
void storeLanguage(const QVariant &value)
{
    // QSettings objects of the same application share their values within the process, so a
    // service built right after this call sees the change without an explicit sync.
    QSettings settings;
    if (value.isValid())
        settings.setValue(kKey, value);
    else
        settings.remove(kKey);
}

// The texts of the buttons and combo boxes on screen, the popups' too (they hang below the
// window's overlay).
QStringList visibleControlTexts(QQuickItem *item)
{
    // Collects depth first: the item's own text comes before its children's, in the order of
    // childItems().
    QStringList texts;
    // isVisible() is also false when a parent is hidden, so stopping here loses nothing, and a
    // closed popup adds no texts.
    if (!item->isVisible())
        return texts;
    // The class is matched by its name at run time, so the test needs no private Qt Quick Controls
    // headers. Subclasses match as well.
    if (item->inherits("QQuickAbstractButton"))
        texts << item->property("text").toString();
    // A combo box shows its current entry through displayText and has no text property to read.
    // This is how the selected name filter of a file dialog gets into the list.
    if (item->inherits("QQuickComboBox"))
        texts << item->property("displayText").toString();
    for (QQuickItem *child : item->childItems())
        texts << visibleControlTexts(child);
    return texts;
}

// The notification's name is the signal's first argument. Filtering by it keeps other
// notifications posted through the same shared center out of the count.
int countLanguageNotifications(const QSignalSpy &spy)
{
    int count = 0;
    for (const auto &call : spy)
        count += call.at(0).toString() == QLatin1String("languageDidChange") ? 1 : 0;
    return count;
}

} // namespace

// Qt Test calls the slot ending in _data once to fill the table, then runs the slot of the same
// name without that ending once for each row. Columns are fetched by name and type, so a QFETCH
// must match its addColumn exactly.
class TestLocalization : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test function and again before each data row, so a choice stored by one row
    // can't reach the next. The empty braces make an invalid QVariant, which removes the key.
    void init() { storeLanguage({}); }

    void startsWithStoredChoice_data()
    {
        // The column is a QVariant and not a QString because the first row needs a value that
        // means "no key at all".
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing stored") << QVariant() << "system";
        QTest::newRow("en") << QVariant(QStringLiteral("en")) << "en";
        QTest::newRow("zh-Hans") << QVariant(QStringLiteral("zh-Hans")) << "zh-Hans";
        QTest::newRow("system") << QVariant(QStringLiteral("system")) << "system";
        // Raw values are matched exactly: "en" is accepted, but "EN" counts as unknown and falls
        // back to "system".
        QTest::newRow("other letter case") << QVariant(QStringLiteral("EN")) << "system";
        // A QVariant holding a QString is valid whatever the text is, so this row writes the key
        // where the first row removes it.
        QTest::newRow("empty text") << QVariant(QString()) << "system";
        QTest::newRow("other language") << QVariant(QStringLiteral("fr")) << "system";
        // "zh_CN" appears in table file names, while the stored value for the same language is
        // "zh-Hans". Mixing the two up must end in "system", not in Chinese.
        QTest::newRow("table suffix is not a raw value") << QVariant(QStringLiteral("zh_CN")) << "system";
    }
    void startsWithStoredChoice()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        storeLanguage(stored);
        LocalizationService service;
        QCOMPARE(service.currentLanguageRaw(), expected);
    }

    // The chosen language's tables are installed, every group of them, and nothing else.
    void installsEveryTableOfTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("title");
        QTest::newRow("chinese") << "zh-Hans"
                                 << "_zh_CN.qm"
                                 << "导入视频";
        QTest::newRow("english") << "en"
                                 << "_en.qm"
                                 << "Import Video";
    }
    void installsEveryTableOfTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, suffix);
        QFETCH(QString, title);
        storeLanguage(language);
        LocalizationService service;
        const QStringList tables = service.installedTables();
        // For the Chinese row this looks for ":/i18n/app_zh_CN.qm". Checking one known table first
        // also keeps the loop below from passing on an empty list.
        QVERIFY(tables.contains(QStringLiteral(":/i18n/app") + suffix));
        // A single table left over from another language fails the row, and the message names it.
        for (const QString &table : tables)
            QVERIFY2(table.endsWith(suffix), qPrintable(table));
        // qtTrId asks the translators installed in the application, while the next check asks the
        // service. Both ways must give the same text, since code and QML may use either.
        QCOMPARE(qtTrId("fileimporter.title"), title);
        QCOMPARE(service.localizedString(QStringLiteral("fileimporter.title")), title);
    }

    // The window shown when the start cannot go on speaks the interface language, names the
    // file and gives the reason, for every kind of failure.
    void startupFailureTextsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        // The kind travels through the table as an int and is cast back to the enum when the error
        // is built.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("sentence");
        using Kind = DatabaseOpenError::Kind;
        // Each sentence is only a fragment of the full text, chosen so that it holds neither the
        // file name nor the reason. Those two are checked separately.
        QTest::newRow("foreign, Chinese") << "zh-Hans" << int(Kind::foreign) << "不是 Kelvarion 的数据库";
        QTest::newRow("foreign, English") << "en" << int(Kind::foreign) << "is not a Kelvarion database";
        QTest::newRow("newer, English") << "en" << int(Kind::newer) << "newer version of Kelvarion";
        QTest::newRow("unreadable, Chinese") << "zh-Hans" << int(Kind::unreadable) << "已损坏或无法读取";
        QTest::newRow("read-only, English") << "en" << int(Kind::readOnly) << "is read-only";
        QTest::newRow("locked, Chinese") << "zh-Hans" << int(Kind::locked) << "正被另一个程序占用";
        QTest::newRow("cannot open, English") << "en" << int(Kind::cannotOpen) << "cannot be opened";
        QTest::newRow("stray journal, Chinese") << "zh-Hans" << int(Kind::strayJournal) << "不是 Kelvarion 写入的文件";
        QTest::newRow("stray journal, English") << "en" << int(Kind::strayJournal) << "Kelvarion did not write";
        QTest::newRow("disk full, Chinese") << "zh-Hans" << int(Kind::diskFull) << "磁盘已满";
        QTest::newRow("disk full, English") << "en" << int(Kind::diskFull) << "is full";
    }
    void startupFailureTextsFollowTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(int, kind);
        QFETCH(QString, sentence);
        storeLanguage(language);
        LocalizationService service;
        const QString file = QStringLiteral("/home/u/.local/share/kelvarion/kelvarion.sqlite");
        // The error is built by hand, so every kind can be tried without bringing a real database
        // into that state.
        const QString text = startupFailureText(
            DatabaseOpenError(DatabaseOpenError::Kind(kind), file, QStringLiteral("file is not a database")));
        QVERIFY2(text.contains(sentence), qPrintable(text));
        QVERIFY2(text.contains(file), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("file is not a database")), qPrintable(text));
        // A key without a translation is shown as the key itself, so "startup." inside the text
        // would mean that a lookup failed.
        QVERIFY(!text.contains(QStringLiteral("startup.")));
        QVERIFY(!startupFailureTitle().startsWith(QStringLiteral("startup.")));
        // The folder and the reason are passed in as plain values and must both come through the
        // translated sentence unchanged.
        const QString folder = instanceFailureText(QStringLiteral("/data/kelvarion"), QStringLiteral("busy"));
        QVERIFY2(folder.contains(QStringLiteral("/data/kelvarion")) && folder.contains(QStringLiteral("busy"))
                     && !folder.contains(QStringLiteral("startup.")),
                 qPrintable(folder));
        // A running instance that does not answer is named by its process id.
        const QString frozen = instanceNotRespondingText(QStringLiteral("/data/kelvarion"), 4242);
        QVERIFY2(frozen.contains(QStringLiteral("/data/kelvarion")) && frozen.contains(QStringLiteral("4242"))
                     && frozen.contains(language == QLatin1String("en") ? QStringLiteral("does not respond")
                                                                        : QStringLiteral("没有响应")),
                 qPrintable(frozen));
        const bool english = language == QLatin1String("en");
        // A disk too full for the lock file, and the notice while another program holds the library.
        const QString full = instanceDiskFullText(QStringLiteral("/data/kelvarion"), QStringLiteral("ENOSPC"));
        QVERIFY2(full.contains(QStringLiteral("/data/kelvarion")) && full.contains(QStringLiteral("ENOSPC"))
                     && full.contains(english ? QStringLiteral("is full") : QStringLiteral("磁盘已满")),
                 qPrintable(full));
        // Something other than a file at the lock's path: named, with what to do about it.
        const QString lock = QStringLiteral("/data/kelvarion/kelvarion.lock");
        // The two obstacles need different words, so each is checked for its own noun as well as
        // for the shared advice to delete it.
        for (const auto obstacle : {FolderLock::Obstacle::directory, FolderLock::Obstacle::fifo}) {
            const QString said = instanceLockObstacleText(lock, obstacle);
            const bool folderThere = obstacle == FolderLock::Obstacle::directory;
            QVERIFY2(said.contains(lock) && !said.contains(QStringLiteral("startup."))
                         && said.contains(
                             english ? (folderThere ? QStringLiteral("A folder") : QStringLiteral("named pipe"))
                                     : (folderThere ? QStringLiteral("文件夹") : QStringLiteral("命名管道")))
                         && said.contains(english ? QStringLiteral("delete it") : QStringLiteral("删除")),
                     qPrintable(said));
        }
        const QString held = lockedLibraryText(file);
        QVERIFY2(held.contains(file) && held.contains(english ? QStringLiteral("in use") : QStringLiteral("占用")),
                 qPrintable(held));
        QVERIFY(!lockedLibraryTitle().startsWith(QStringLiteral("startup.")));
        // A reason from outside is one printable line, cut.
        const QString noisy =
            startupFailureText(DatabaseOpenError(DatabaseOpenError::Kind(kind), file,
                                                 QStringLiteral("line one\nline two\x1b[2J") + QString(2000, u'x')));
        // The line break becomes a space and the escape character becomes a question mark, which
        // gives "line one line two?[2J". The path has 47 characters, so the whole text must stay
        // under 547 even though the reason alone brings more than 2000.
        QVERIFY2(noisy.contains(QStringLiteral("line one line two?[2J")) && noisy.size() < file.size() + 500
                     && !noisy.contains(QLatin1Char('\x1b')),
                 qPrintable(noisy));
    }

    // setCurrentLanguage takes effect before it returns, so no waiting is needed between the
    // steps. Going back to Chinese at the end shows that the English tables don't stay in front of
    // the ones installed after them.
    void switchReplacesTheInstalledTables()
    {
        storeLanguage(QStringLiteral("zh-Hans"));
        LocalizationService service;
        QCOMPARE(localizedString("error.import_failed"), QStringLiteral("未知错误"));
        service.setCurrentLanguage(SupportedLanguage::english);
        QCOMPARE(localizedString("error.import_failed"), QStringLiteral("Unknown error"));
        service.setCurrentLanguage(SupportedLanguage::chinese);
        QCOMPARE(localizedString("error.import_failed"), QStringLiteral("未知错误"));
    }

    // Covers both ways to a text: the installed translators, and a TextTable that reads one
    // language by its suffix.
    void missingKeyShowsTheKey()
    {
        storeLanguage(QStringLiteral("en"));
        LocalizationService service;
        QCOMPARE(localizedString("app.no_such_key"), QStringLiteral("app.no_such_key"));
        QCOMPARE(TextTable(QStringLiteral("en")).text("app.no_such_key"), QStringLiteral("app.no_such_key"));
    }

    void setLanguageIsDeferredThenStoresAndAnnounces()
    {
        LocalizationService service;
        QSignalSpy posted(&NotificationCenter::instance(), &NotificationCenter::posted);
        QSignalSpy changed(&service, &LocalizationService::currentLanguageChanged);
        service.setLanguage(SupportedLanguage::english);
        // No event loop has run since the request, so both the language and the settings must
        // still be as init left them. QTRY_COMPARE below then runs the loop until the change
        // arrives.
        QCOMPARE(service.currentLanguage(), SupportedLanguage::system);
        QVERIFY(!QSettings().contains(kKey));
        QTRY_COMPARE(service.currentLanguage(), SupportedLanguage::english);
        // Exactly one signal, one stored value and one notification must come from a single
        // request.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(QSettings().value(kKey).toString(), QStringLiteral("en"));
        QCOMPARE(countLanguageNotifications(posted), 1);
    }

    // The wait is for two notifications and not for the final language, which proves that the
    // first request is carried out and not dropped in favor of the second. The last request
    // decides what is shown and stored.
    void twoCallsApplyInOrder()
    {
        LocalizationService service;
        QSignalSpy posted(&NotificationCenter::instance(), &NotificationCenter::posted);
        service.setLanguage(QStringLiteral("en"));
        service.setLanguage(QStringLiteral("zh-Hans"));
        QTRY_COMPARE(countLanguageNotifications(posted), 2);
        QCOMPARE(service.currentLanguageRaw(), QStringLiteral("zh-Hans"));
        QCOMPARE(QSettings().value(kKey).toString(), QStringLiteral("zh-Hans"));
    }

    // The selector writes the property, then asks for the same language again.
    void sameLanguageStillStoresAndAnnounces()
    {
        LocalizationService service;
        QSignalSpy posted(&NotificationCenter::instance(), &NotificationCenter::posted);
        // Writing the property changes the language but neither stores nor announces it. The
        // setLanguage call that follows therefore finds the language already in place, and must
        // not take that as a reason to return early.
        service.setCurrentLanguageRaw(QStringLiteral("en"));
        QVERIFY(!QSettings().contains(kKey));
        QCOMPARE(countLanguageNotifications(posted), 0);
        service.setLanguage(QStringLiteral("en"));
        QTRY_COMPARE(countLanguageNotifications(posted), 1);
        QCOMPARE(QSettings().value(kKey).toString(), QStringLiteral("en"));
    }

    // Texts of the open dialog follow the system language, not the in-app choice.
    void systemTextsIgnoreTheInAppChoice_data()
    {
        QTest::addColumn<QLocale>("system");
        QTest::addColumn<QString>("inApp");
        QTest::addColumn<QString>("systemText");
        QTest::addColumn<QString>("inAppText");
        QTest::newRow("chinese system, english app") << QLocale(QLocale::Chinese, QLocale::China) << "en"
                                                     << "导入视频"
                                                     << "Import Video";
        // There are no German tables, so a German system reads English. The app's own choice is
        // Chinese here, which shows that the English text can't come from it.
        QTest::newRow("german system reads english, chinese app")
            << QLocale(QLocale::German, QLocale::Germany) << "zh-Hans"
            << "Import Video"
            << "导入视频";
        QTest::newRow("english system follows the system")
            << QLocale(QLocale::English, QLocale::UnitedStates) << "system"
            << "Import Video"
            << "Import Video";
    }
    void systemTextsIgnoreTheInAppChoice()
    {
        QFETCH(QLocale, system);
        QFETCH(QString, inApp);
        QFETCH(QString, systemText);
        QFETCH(QString, inAppText);
        storeLanguage(inApp);
        // The system locale is passed in, so the result doesn't depend on the machine that runs
        // the test.
        LocalizationService service(nullptr, system);
        // The table is read by its suffix while the service keeps another language installed. In
        // the first row the same key gives Chinese here and English from the service on the next
        // line.
        QCOMPARE(TextTable(systemTranslationSuffix(system)).text("fileimporter.title"), systemText);
        QCOMPARE(service.localizedString(QStringLiteral("fileimporter.title")), inAppText);
    }

    // Without the chosen language's tables the texts follow the system language, not bare keys.
    void chosenLanguageWithoutTablesReadsTheSystemLanguage_data()
    {
        QTest::addColumn<QString>("carried"); // the only tables the application has
        QTest::addColumn<QLocale>("system");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("title");
        QTest::newRow("english chosen, chinese system") << "zh_CN" << QLocale(QLocale::Chinese, QLocale::China) << "en"
                                                        << "导入视频";
        QTest::newRow("chinese chosen, english system")
            << "en" << QLocale(QLocale::English, QLocale::UnitedStates) << "zh-Hans"
            << "Import Video";
    }
    void chosenLanguageWithoutTablesReadsTheSystemLanguage()
    {
        QFETCH(QString, carried);
        QFETCH(QLocale, system);
        QFETCH(QString, chosen);
        QFETCH(QString, title);
        QTemporaryDir tables;
        // For "zh_CN" the filter is "*_zh_CN.qm", so the temporary folder receives the tables of
        // one language, every group of them.
        QDirIterator it(QString::fromLatin1(kTranslationsFolder), {QStringLiteral("*_%1.qm").arg(carried)});
        while (it.hasNext()) {
            // next() moves the iterator on, and fileName() then names the entry just returned, so
            // the call order matters here.
            const QString path = it.next();
            QVERIFY(QFile::copy(path, tables.filePath(it.fileName())));
        }
        storeLanguage(chosen);
        // The third argument replaces the folder the app's own tables are read from, so the chosen
        // language can't be found there.
        LocalizationService service(nullptr, system, tables.path());
        // The fallback changes only the texts. The choice itself stays as stored, so it applies
        // again once its tables are present.
        QCOMPARE(service.currentLanguageRaw(), chosen);
        QVERIFY(!service.installedTables().isEmpty());
        QCOMPARE(service.localizedString(QStringLiteral("fileimporter.title")), title);
    }

    // Qt's own texts (dialog buttons, network errors) speak the interface language and
    // switch with it.
    void qtOwnTextsFollowTheLanguage_data()
    {
        QTest::addColumn<QLocale>("system");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("refused");
        const QLocale chinese(QLocale::Chinese, QLocale::China);
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        // The explicit choices are paired with a system of the opposite language, so a text taken
        // from the system by mistake would show up at once.
        QTest::newRow("chinese chosen") << english << "zh-Hans"
                                        << "取消"
                                        << "连接被拒绝";
        QTest::newRow("english chosen") << chinese << "en"
                                        << "Cancel"
                                        << "Connection refused";
        QTest::newRow("system is chinese") << chinese << "system"
                                           << "取消"
                                           << "连接被拒绝";
        QTest::newRow("system is german: english") << QLocale(QLocale::German, QLocale::Germany) << "system"
                                                   << "Cancel"
                                                   << "Connection refused";
    }
    void qtOwnTextsFollowTheLanguage()
    {
        QFETCH(QLocale, system);
        QFETCH(QString, language);
        QFETCH(QString, cancel);
        QFETCH(QString, refused);
        storeLanguage(language);
        LocalizationService service(nullptr, system);
        // These lookups use Qt's own contexts and English source texts, unlike the app's keys, so
        // they are answered by Qt's tables.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
        QCOMPARE(QCoreApplication::translate("QAbstractSocket", "Connection refused"), refused);

        // A switch takes Qt's texts along; our own tables still win for our keys.
        const bool toEnglish = cancel != QStringLiteral("Cancel");
        // The switch goes to the language not spoken so far: a row that began with "取消" turns to
        // English, a row that began with "Cancel" turns to Chinese.
        service.setCurrentLanguage(toEnglish ? SupportedLanguage::english : SupportedLanguage::chinese);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"),
                 toEnglish ? QStringLiteral("Cancel") : QStringLiteral("取消"));
        QCOMPARE(localizedString("fileimporter.title"),
                 toEnglish ? QStringLiteral("Import Video") : QStringLiteral("导入视频"));
    }

    // The window's engine brings Qt's tables of its own, picked by QLocale() when it is made
    // (the system's on a Chinese desktop). The open dialog speaks the interface language all
    // the same, at start and after every switch, in both directions.
    void fileDialogSpeaksTheInterfaceLanguage_data()
    {
        QTest::addColumn<QLocale>("system");
        QTest::addColumn<QString>("language");
        const QLocale chinese(QLocale::Chinese, QLocale::China);
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("chinese system, english chosen") << chinese << "en";
        QTest::newRow("chinese system, chinese chosen") << chinese << "zh-Hans";
        QTest::newRow("english system, chinese chosen") << english << "zh-Hans";
        QTest::newRow("chinese system followed") << chinese << "system";
    }
    void fileDialogSpeaksTheInterfaceLanguage()
    {
        QFETCH(QLocale, system);
        QFETCH(QString, language);
        QLocale::setDefault(system); // what QLocale() says on that desktop before the service runs
        storeLanguage(language);
        LocalizationService service(nullptr, system);
        FileImporterService importer;
        QQmlApplicationEngine engine;
        // The service gets the engine before any QML is loaded, so it knows the engine from the
        // first text on and can refresh it at each switch.
        service.setEngine(&engine);
        // The importer is a required property of the root window, so it has to be set before
        // loadData or the window can't be created.
        engine.setInitialProperties({{QStringLiteral("importer"), QVariant::fromValue<QObject *>(&importer)}});
        engine.loadData(
            "import QtQuick\nimport QtQuick.Dialogs\n"
            "Window { width: 800; height: 600; visible: true\n"
            "  required property var importer\n"
            "  property alias dialog: dialog\n"
            "  FileDialog { id: dialog; fileMode: FileDialog.OpenFile; nameFilters: importer.nameFilters } }",
            QUrl(QStringLiteral("qrc:/dialog.qml")));
        // A QML error leaves the list of root objects empty, and constFirst() below may not be
        // called on an empty list.
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(window);
        auto *dialog = window->property("dialog").value<QObject *>();
        QVERIFY(dialog);
        // Opens the dialog, polls until some control text is visible, and closes it again so that
        // the next round opens it afresh. If nothing appears in time, the list holds only "no
        // dialog", which then shows up in the failure message.
        const auto shownTexts = [&] {
            QMetaObject::invokeMethod(dialog, "open");
            QStringList texts;
            const bool shown = QTest::qWaitFor([&] {
                // The window has no controls of its own, so any text found here belongs to the
                // dialog.
                texts = visibleControlTexts(window->contentItem());
                return !texts.isEmpty();
            });
            QMetaObject::invokeMethod(dialog, "close");
            return shown ? texts : QStringList{QStringLiteral("no dialog")};
        };

        // Comparing suffixes instead of raw values also resolves "system": with a Chinese system
        // locale it counts as Chinese.
        const auto speaksChinese = [&] {
            return translationSuffix(service.currentLanguage(), system) == QLatin1String("zh_CN");
        };
        const bool chineseFirst = speaksChinese();
        // As started, switched as the settings window does, and switched back.
        for (const bool chinese : {chineseFirst, !chineseFirst, chineseFirst}) {
            // The first round needs no switch and tests the start itself. In the "chinese system
            // followed" row the rounds run with "system", then "en", then "zh-Hans", so the last
            // one reaches Chinese by an explicit choice.
            if (chinese != speaksChinese()) {
                const QString raw = chinese ? QStringLiteral("zh-Hans") : QStringLiteral("en");
                service.setLanguage(raw);
                // setLanguage is deferred, so the dialog may be opened only after the new value
                // has arrived.
                QTRY_COMPARE(service.currentLanguageRaw(), raw);
            }
            const QStringList texts = shownTexts();
            // The bar put in front lets the filter check below match only at the start of a
            // control's text, even for the first control in the list.
            const QString joined = u'|' + texts.join(u'|');
            const QStringList expected = chinese ? QStringList{QStringLiteral("打开"), QStringLiteral("取消")}
                                                 : QStringList{QStringLiteral("Open"), QStringLiteral("Cancel")};
            // The button texts must match in full, while the filter is matched by its beginning
            // only, because its list of file patterns goes on after the first one.
            for (const QString &text : expected)
                QVERIFY2(texts.contains(text), qPrintable(joined));
            QVERIFY2(joined.contains(chinese ? QStringLiteral("|视频文件 (*.mp4")
                                             : QStringLiteral("|Video files (*.mp4")),
                     qPrintable(joined));
            // Qt's formats (the dialog's file dates) follow the same language.
            QCOMPARE(QLocale().language(), chinese ? QLocale::Chinese : QLocale::English);
        }
        // The default locale is process-wide, so it is put back for the tests that follow.
        QLocale::setDefault(QLocale::system());
    }

    // Where the user meets them: a refused connection's words speak the interface language,
    // wholly, and are said again in the language chosen after it.
    void networkErrorTextFollowsTheLanguage()
    {
        storeLanguage(QStringLiteral("zh-Hans"));
        LocalizationService service;
        // Listening and closing again yields a port number that was free a moment ago. With nobody
        // listening on it, the connection is refused locally and no outside network is needed.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        TransferRequest request;
        request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        QFuture<TransferResult> refused =
            transferHttp(request, TransferLimits{std::chrono::seconds(10)}, Redirects::refuse, nullptr);
        // The wait is twice the 10 seconds given to the transfer, so a transfer that runs into its
        // own limit can still end and report its error.
        QTRY_VERIFY_WITH_TIMEOUT(refused.isFinished(), 20000);
        const TransferResult result = refused.result();
        QCOMPARE(result.error, NetworkError::connectionRefused);
        QCOMPARE(result.errorText, QStringLiteral("连接被拒绝"));
        service.setLanguage(QStringLiteral("en"));
        QTRY_COMPARE(service.currentLanguageRaw(), QStringLiteral("en"));
        // The same result gives its text in the language now in use, while the log text keeps the
        // words from the time of the failure.
        QCOMPARE(result.errorSource->text(), QStringLiteral("Connection refused"));
        QCOMPARE(result.errorSource->logText(), QStringLiteral("连接被拒绝"));
    }

    // Without Qt's tables (another machine, a missing package) our own texts are unharmed.
    void missingQtTablesLeaveOurOwn()
    {
        storeLanguage(QStringLiteral("zh-Hans"));
        QTemporaryDir empty;
        // The third argument is the usual folder of the app's tables and the fourth an empty one
        // for Qt's, so only Qt's tables are missing.
        LocalizationService service(nullptr, QLocale::system(), QString::fromLatin1(kTranslationsFolder), empty.path());
        QCOMPARE(localizedString("fileimporter.title"), QStringLiteral("导入视频"));
        // Without a table, translate() returns the source text, which for Qt is English. Chinese
        // app texts next to an English "Cancel" are the expected outcome.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    }

    void supportedLanguagesInSelectorOrder()
    {
        storeLanguage(QStringLiteral("zh-Hans"));
        LocalizationService service;
        // The list holds raw values, the same strings that are stored and passed to setLanguage,
        // and the comparison depends on their order.
        QCOMPARE(service.supportedLanguages(), (QStringList{"system", "zh-Hans", "en"}));
    }

    void qmlIsRetranslatedLive()
    {
        storeLanguage(QStringLiteral("zh-Hans"));
        LocalizationService service;
        QQmlEngine engine;
        // The service needs the engine in order to have its bindings evaluated again after a
        // switch. Installing new translators alone doesn't update a qsTrId binding.
        service.setEngine(&engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nItem { property string title: qsTrId(\"fileimporter.title\") }",
                          QUrl(QStringLiteral("qrc:/live.qml")));
        // Declared after the engine, so the object is destroyed before the engine it belongs to.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("title").toString(), QStringLiteral("导入视频"));
        service.setLanguage(QStringLiteral("en"));
        // The same object is read again without being created anew, so the new title can only come
        // from its binding having run a second time.
        QTRY_COMPARE(object->property("title").toString(), QStringLiteral("Import Video"));
    }
};

// The class with Q_OBJECT is defined in a source file, so its moc output is included here, after
// the definition it refers to.
KV_APP_TEST_MAIN(TestLocalization)
#include "tst_localization.moc"
