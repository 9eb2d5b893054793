// Every text key the views look up has a text in both interface languages.

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// Compares the text keys found in the views' sources with the translation tables, and checks the
// wording of the translations themselves. usedKeys and translatedKeys each scan a folder with
// regular expressions and return a set, and the main test reports the keys in the first that are
// absent from the second. The other tests read the tables directly and collect offending texts.
// Files are read as raw text through readAll, which gives an empty string for a file that cannot
// be opened, so such a file adds no keys or texts.
QString readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The keys that one language's tables give a text to.
QSet<QString> translatedKeys(const QString &languageSuffix)
{
    QSet<QString> keys;
    // The body is matched lazily so that it ends at the first closing tag; a greedy match would
    // swallow the messages after it. The dot must match line breaks because a message spans
    // several lines.
    static const QRegularExpression message(QStringLiteral("<message id=\"([^\"]+)\"[^>]*>(.*?)</message>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // Matches a self-closed element or one holding only white space, with or without the
    // unfinished mark. An unfinished translation that does have text is not matched, so its key
    // counts as translated.
    static const QRegularExpression emptyTranslation(
        QStringLiteral("^<translation(\\s+type=\"unfinished\")?\\s*(/>|>\\s*</translation>)"));
    // The suffix selects the language by file name: "en" gives the pattern *_en.ts. The tables'
    // results are merged, so a key needs a text in just one of them.
    QDirIterator tables(QStringLiteral(KV_TRANSLATIONS_DIR),
                        {QStringLiteral("*_") + languageSuffix + QStringLiteral(".ts")});
    while (tables.hasNext()) {
        const QString text = readAll(tables.next());
        for (auto match = message.globalMatch(text); match.hasNext();) {
            const auto found = match.next();
            const QString body = found.captured(2);
            const int at = body.indexOf(QStringLiteral("<translation"));
            // The body is cut at the translation element because the pattern is anchored to the
            // start. A message without that element gives -1 and is left out.
            if (at >= 0 && !emptyTranslation.match(body.mid(at)).hasMatch())
                keys.insert(found.captured(1));
        }
    }
    return keys;
}

// Keys named in the views' QML (qsTrId, QT_TRID_NOOP) and C++ (qtTrId, and key tables such as the presets').
QSet<QString> usedKeys()
{
    QSet<QString> keys;
    // Keys looked up through a variable (tab titles, settings categories, ...) are declared
    // with QT_TRID_NOOP in the table the view reads them from.
    static const QRegularExpression qmlLookup(QStringLiteral("(?:qsTrId|QT_TRID_NOOP)\\(\"([a-z0-9_.]+)\"\\)"));
    // Takes quoted lower-case words joined by dots, wherever they stand: "video.status_error" is a
    // key, while "video" has no dot and is not. Any other C++ literal of that shape is taken for a
    // key too and would need a text.
    static const QRegularExpression cppKey(QStringLiteral("\"([a-z0-9]+(?:\\.[a-z0-9_]+)+)\""));
    QDirIterator sources(QStringLiteral(KV_VIEWS_SOURCE_DIR),
                         {QStringLiteral("*.qml"), QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                         QDirIterator::Subdirectories);
    while (sources.hasNext()) {
        const QString path = sources.next();
        const QString text = readAll(path);
        const bool qml = path.endsWith(QLatin1String(".qml"));
        // QML is searched only for lookup calls, so its other dotted strings are ignored; C++ is
        // searched for the shape of the key alone.
        for (auto match = (qml ? qmlLookup : cppKey).globalMatch(text); match.hasNext();) {
            const QString key = match.next().captured(1);
            // File names in includes are not keys.
            if (!qml && (key.endsWith(QLatin1String(".h")) || key.endsWith(QLatin1String(".cpp"))))
                continue;
            keys.insert(key);
        }
    }
    return keys;
}

} // namespace

class TestTranslationKeys : public QObject
{
    Q_OBJECT

private slots:
    void everyKeyHasATextInBothLanguages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Simplified Chinese") << QStringLiteral("zh_CN");
        QTest::newRow("English") << QStringLiteral("en");
    }

    void everyKeyHasATextInBothLanguages()
    {
        QFETCH(QString, language);
        const QSet<QString> used = usedKeys();
        // An empty scan would leave nothing missing and the test would pass. These known keys make
        // it fail instead when the folder or a pattern no longer fits.
        QVERIFY2(used.contains(QStringLiteral("video.list")), "the scan found none of the views' keys");
        QVERIFY(used.contains(QStringLiteral("subtitle.theme_high_contrast")));
        QVERIFY(used.contains(QStringLiteral("video.status_error")));
        QVERIFY(used.contains(QStringLiteral("tab.summary")));
        QVERIFY(used.contains(QStringLiteral("about.feature_export_desc")));
        const QSet<QString> translated = translatedKeys(language);
        QStringList missing;
        for (const QString &key : used) {
            if (!translated.contains(key))
                missing << key;
        }
        // The iteration order of a QSet is not fixed; sorting keeps the failure message the same
        // from run to run.
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no text for: ") + missing.join(QStringLiteral(", "))));
    }

    // The interface font is Noto Sans CJK, whose curly quotes are full-width: in English
    // text they stand apart like "in  “x”  on". English texts use straight quotes.
    void englishTextsUseStraightQuotes()
    {
        static const QRegularExpression translation(QStringLiteral("<translation[^>]*>([^<]*)</translation>"));
        QStringList curly;
        QDirIterator tables(QStringLiteral(KV_TRANSLATIONS_DIR), {QStringLiteral("*_en.ts")});
        while (tables.hasNext()) {
            const QString text = readAll(tables.next());
            for (auto match = translation.globalMatch(text); match.hasNext();) {
                const QString found = match.next().captured(1);
                // The left and right double curly quotes; single ones are not checked.
                if (found.contains(QChar(0x201C)) || found.contains(QChar(0x201D)))
                    curly << found;
            }
        }
        QVERIFY2(curly.isEmpty(), qPrintable(curly.join(QStringLiteral(" | "))));
    }

    // The SQLite file is named one way in each language, in every message that names it.
    void theDatabaseFileHasOneName_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("other");
        QTest::newRow("Simplified Chinese")
            << QStringLiteral("zh_CN") << QStringLiteral("数据库文件") << QStringLiteral("资料库文件");
        QTest::newRow("English") << QStringLiteral("en") << QStringLiteral("database file")
                                 << QStringLiteral("library file");
    }
    // Searches for the agreed name and the rejected one in each translation, ignoring case so that
    // a name at the start of a sentence is found too.
    void theDatabaseFileHasOneName()
    {
        QFETCH(QString, language);
        QFETCH(QString, name);
        QFETCH(QString, other);
        static const QRegularExpression translation(QStringLiteral("<translation[^>]*>([^<]*)</translation>"));
        int named = 0;
        QStringList strays;
        QDirIterator tables(QStringLiteral(KV_TRANSLATIONS_DIR),
                            {QStringLiteral("*_") + language + QStringLiteral(".ts")});
        while (tables.hasNext()) {
            const QString text = readAll(tables.next());
            for (auto match = translation.globalMatch(text); match.hasNext();) {
                const QString found = match.next().captured(1);
                // Adds one for a translation that contains the name, however often it occurs
                // there.
                named += found.contains(name, Qt::CaseInsensitive);
                if (found.contains(other, Qt::CaseInsensitive))
                    strays << found;
            }
        }
        // At least two translations must use the name. This also fails when no table was read,
        // where the check for strays alone would pass.
        QVERIFY2(named > 1, "the tables name the database file");
        QVERIFY2(strays.isEmpty(), qPrintable(strays.join(QStringLiteral(" | "))));
    }
};

// Only files are read and strings compared, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestTranslationKeys)
#include "tst_translation_keys.moc"
