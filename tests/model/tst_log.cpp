#include "OutputCapture.h"
#include "model/Log.h"

#include <QLoggingCategory>
#include <QTest>

using namespace kv;

// Log lines keep their text on standard output, and the usual logging rules quiet or
// focus them by subsystem and level.
class TestLog : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QLoggingCategory::setFilterRules(QString()); }

    void rulesQuietOrFocusSubsystems_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QStringList>("printed");
        QTest::newRow("no rules") << QString() << QStringList{"media event", "❌ media failure", "app event"};
        QTest::newRow("media quiet") << QStringLiteral("kelvarion.media.info=false")
                                     << QStringList{"❌ media failure", "app event"};
        QTest::newRow("only media") << QStringLiteral("kelvarion.*=false\nkelvarion.media=true")
                                    << QStringList{"media event", "❌ media failure"};
        QTest::newRow("failures only") << QStringLiteral("kelvarion.*.info=false") << QStringList{"❌ media failure"};
        QTest::newRow("everything off") << QStringLiteral("kelvarion.*=false") << QStringList{};
    }
    void rulesQuietOrFocusSubsystems()
    {
        QFETCH(QString, rules);
        QFETCH(QStringList, printed);
        QLoggingCategory::setFilterRules(rules);
        OutputCapture output;
        log(lcMedia(), QStringLiteral("media event"));
        warn(lcMedia(), QStringLiteral("❌ media failure"));
        log(lcApp(), QStringLiteral("app event"));
        QCOMPARE(output.finish(), printed);
    }

    void categoriesAreNamedBySubsystem()
    {
        const QStringList names{QString::fromLatin1(lcModel().categoryName()),
                                QString::fromLatin1(lcDatabase().categoryName()),
                                QString::fromLatin1(lcApp().categoryName()),
                                QString::fromLatin1(lcMedia().categoryName()),
                                QString::fromLatin1(lcAssistant().categoryName()),
                                QString::fromLatin1(lcViews().categoryName())};
        QCOMPARE(names,
                 (QStringList{"kelvarion.model", "kelvarion.database", "kelvarion.app", "kelvarion.media",
                              "kelvarion.assistant", "kelvarion.views"}));
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
