// The main window's opening size for the screen it opens on.

#include "views/main/WindowRules.h"

#include <QTest>

using kv::WindowRules;

// Each expected side is nine tenths of the available one, held between 1200 x 700 and 1600 x 900.
class TestWindowRules : public QObject
{
    Q_OBJECT

private slots:
    void openingSize_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("large screen: preferred") << QSize(2560, 1400) << QSize(1600, 900);
        // 1778 × 0.9 = 1600.2; one pixel less would give 1599.
        QTest::newRow("exactly room for the preferred size") << QSize(1778, 1000) << QSize(1600, 900);
        QTest::newRow("1440 x 900 screen") << QSize(1440, 900) << QSize(1296, 810);
        // 873 × 0.9 = 785.7: the fraction is dropped, not rounded.
        QTest::newRow("1440 x 900 less a top panel") << QSize(1440, 873) << QSize(1296, 785);
        QTest::newRow("wide but low") << QSize(2560, 800) << QSize(1600, 720);
        QTest::newRow("smaller than the minimum") << QSize(1024, 600) << QSize(1200, 700);
        QTest::newRow("screen tells nothing") << QSize() << QSize(1600, 900);
        // Unlike QSize(), which is -1 x -1, this size passes isValid(), yet must also give the
        // preferred size.
        QTest::newRow("zero area") << QSize(0, 0) << QSize(1600, 900);
    }
    void openingSize()
    {
        QFETCH(QSize, available);
        QFETCH(QSize, expected);
        QCOMPARE(WindowRules::openingSize(available), expected);
    }
};

// Sizes alone need no display.
QTEST_GUILESS_MAIN(TestWindowRules)
#include "tst_window_rules.moc"
