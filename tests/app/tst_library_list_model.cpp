#include "TestSupport.h"

#include "app/LibraryListModels.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace kv;

// The list's own diff against Qt's model checker: every refresh must announce removals,
// insertions, moves and changes that add up to the new source, and never reset.
class TestLibraryListModel : public QObject
{
    Q_OBJECT

    // "a1" is the row with identity "a" whose title is version 1.
    static QList<QVariantMap> rowsOf(const QString &spec)
    {
        QList<QVariantMap> rows;
        for (const QString &item : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            rows.append({{QStringLiteral("id"), item.left(1)}, {QStringLiteral("title"), item}});
        return rows;
    }

    static QString shown(const LibraryListModel &model)
    {
        QStringList items;
        for (int row = 0; row < model.rowCount(); ++row)
            items << model.get(row).value(QStringLiteral("title")).toString();
        return items.join(QLatin1Char(' '));
    }

private slots:
    void refreshFollowsTheSource_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("first rows") << ""
                                    << "a1 b1 c1";
        QTest::newRow("all removed") << "a1 b1 c1"
                                     << "";
        QTest::newRow("appended") << "a1 b1"
                                  << "a1 b1 c1 d1";
        QTest::newRow("prepended") << "c1 d1"
                                   << "a1 b1 c1 d1";
        QTest::newRow("removed from the middle") << "a1 b1 c1 d1"
                                                 << "a1 d1";
        QTest::newRow("changed in place") << "a1 b1 c1"
                                          << "a1 b2 c1";
        QTest::newRow("moved to the front") << "a1 b1 c1 d1"
                                            << "d1 a1 b1 c1";
        QTest::newRow("moved to the end") << "a1 b1 c1 d1"
                                          << "b1 c1 d1 a1";
        QTest::newRow("reversed") << "a1 b1 c1 d1 e1"
                                  << "e1 d1 c1 b1 a1";
        QTest::newRow("swapped and changed") << "a1 b1 c1"
                                             << "c2 b1 a2";
        QTest::newRow("everything at once") << "a1 b1 c1 d1 e1"
                                            << "f1 d2 b1 g1 a1";
        QTest::newRow("replaced entirely") << "a1 b1"
                                           << "c1 d1 e1";
    }
    void refreshFollowsTheSource()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QString source = before;
        LibraryListModel model({QStringLiteral("id"), QStringLiteral("title")}, [&] { return rowsOf(source); });
        model.refresh();
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy counts(&model, &LibraryListModel::countChanged);
        QCOMPARE(shown(model), before);

        source = after;
        model.refresh();
        QCOMPARE(shown(model), after);
        QCOMPARE(model.count(), rowsOf(after).size());
        QCOMPARE(resets.count(), 0);
        if (rowsOf(before).size() != rowsOf(after).size())
            QVERIFY(!counts.isEmpty());

        // A refresh with nothing new announces nothing.
        QSignalSpy anything(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.refresh();
        QCOMPARE(shown(model), after);
        QVERIFY(anything.isEmpty() && changed.isEmpty());
    }
};

KV_APP_TEST_MAIN(TestLibraryListModel)
#include "tst_library_list_model.moc"
