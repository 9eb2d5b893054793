/*
 * Gathers text keys from the QML sources by pattern and looks each one up in the Chinese and the
 * English table. The data function reads the view files when the test runs, so a key newly used
 * there is covered without a change here, and each pair of language and key becomes a row of its
 * own.
 */
#include "TestSupport.h"
#include "app/LocalizationService.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTest>

using namespace kv;

// Every text key the window and its dialogs look up, and the import's project texts,
// has a translation in both tables; a missing one would show the bare key.
class TestShellTexts : public QObject
{
    Q_OBJECT
private slots:
    void keysAreTranslated_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");

        // These two are added by hand because the scan reads QML files alone.
        QStringList keys{QStringLiteral("project.imported_video_name"),
                         QStringLiteral("project.imported_video_description")};
        // A count may follow the key: qsTrId("key", n).
        static const QRegularExpression lookup(QStringLiteral("qsTrId\\(\"([a-z0-9_.]+)\"[,)]"));
        QDirIterator files(QStringLiteral(KV_MAIN_VIEWS_DIR), {QStringLiteral("*.qml")}, QDir::Files);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            for (const auto &match : lookup.globalMatch(QString::fromUtf8(file.readAll())))
                keys << match.captured(1);
        }
        keys.removeDuplicates();
        // Guards the scan itself: with a wrong directory or pattern no key would be found in the
        // views, and the remaining rows could pass without testing them.
        QVERIFY(keys.contains(QStringLiteral("toolbar.import_video_help")));
        QVERIFY(keys.contains(QStringLiteral("video.import_button")));
        for (const QString &language : {QStringLiteral("zh_CN"), QStringLiteral("en")})
            for (const QString &key : std::as_const(keys))
                QTest::newRow(qPrintable(language + ' ' + key)) << language << key;
    }

    void keysAreTranslated()
    {
        QFETCH(QString, language);
        QFETCH(QString, key);
        const TextTable table(language);
        const QString text = table.text(key.toUtf8().constData());
        QVERIFY2(text != key && !text.isEmpty(), qPrintable(key));
    }

    // Would fail if both languages loaded the same table.
    void tablesDiffer()
    {
        QVERIFY(TextTable(QStringLiteral("zh_CN")).text("video.import")
                != TextTable(QStringLiteral("en")).text("video.import"));
    }
};

KV_APP_TEST_MAIN(TestShellTexts)
#include "tst_shell_texts.moc"
