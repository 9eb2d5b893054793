/*
 * Compares the translation keys written as string literals in the assistant's sources with the
 * entries of the .ts file for each language, and fails with a list of the keys that have no text.
 * keysIn() does the scanning for both sides; the folders come from macros set by the build.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

// Every translation key the assistant's code names has a text in both languages (a key
// without one would reach the user, or the provider's prompt, as the bare key).
class TestAssistantTexts : public QObject
{
    Q_OBJECT

    static QSet<QString> keysIn(const QString &folder, const QStringList &patterns, const QRegularExpression &key)
    {
        // Group 1 of the pattern is the key. A file that cannot be opened is skipped without a
        // message.
        QSet<QString> keys;
        for (const QFileInfo &info : QDir(folder).entryInfoList(patterns, QDir::Files)) {
            QFile file(info.filePath());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            for (auto it = key.globalMatch(text); it.hasNext();)
                keys.insert(it.next().captured(1));
        }
        return keys;
    }

private slots:
    void everyKeyHasTextsInBothLanguages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("zh_CN") << QStringLiteral("zh_CN");
        QTest::newRow("en") << QStringLiteral("en");
    }
    void everyKeyHasTextsInBothLanguages()
    {
        QFETCH(QString, language);
        // The services and their view models.
        const QRegularExpression key(QStringLiteral("\"((?:prompt|summary|error|transcript)\\.[a-z0-9_]+)\""));
        const QStringList sources{QStringLiteral("*.cpp"), QStringLiteral("*.h")};
        const QSet<QString> used = keysIn(QStringLiteral(KV_ASSISTANT_SOURCE_DIR), sources, key)
            + keysIn(QStringLiteral(KV_ASSISTANT_VM_SOURCE_DIR), sources, key);
        // Guards against a pass with nothing checked: a wrong folder or pattern would give an
        // empty set, and then no key could be missing.
        QVERIFY(used.size() > 80);
        // An entry counts only with a plain translation tag and at least one character in it, so
        // an empty translation is reported as missing.
        const QSet<QString> translated =
            keysIn(QStringLiteral(KV_TRANSLATIONS_DIR), {QStringLiteral("*_") + language + QStringLiteral(".ts")},
                   QRegularExpression(QStringLiteral(
                       "<message id=\"([^\"]+)\">\\s*<source>[^<]*</source>\\s*<translation>[^<]+</translation>")));
        QStringList missing;
        for (const QString &key : used) {
            if (!translated.contains(key))
                missing << key;
        }
        // The set has no fixed order; sorting keeps the failure message the same from run to run.
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u' ')));
    }
};

QTEST_GUILESS_MAIN(TestAssistantTexts)
#include "tst_texts.moc"
