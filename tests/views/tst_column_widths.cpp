// The recorder of the side columns' widths over a real settings file in a temporary folder.

#include "QueueRoundTrip.h"
#include "views/main/ColumnWidthRecorder.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace kv;
using Column = ColumnWidthRecorder::Column;

// Feeds widths to the recorder, then compares what it holds in memory with what reached the
// settings file. All tests share that one file, so it is redirected to the temporary folder before
// the first use and emptied before each test. Saving happens later, on a timer, so a test has to
// let the event loop run before it can expect a stored value or rule one out.
class TestColumnWidths : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // The names users' settings files hold: a rename would lose every stored width.
    static QString storedName(Column column)
    {
        // There is no default branch, so a compiler can warn when a new column lacks a name here;
        // the AI panel leaves the switch for the final return.
        switch (column) {
        case Column::ProjectList:
            return QStringLiteral("splitView_projectWidth");
        case Column::VideoList:
            return QStringLiteral("splitView_videoWidth");
        case Column::AiPanel:
            break;
        }
        return QStringLiteral("splitView_aiWidth");
    }
    // A missing key gives an invalid QVariant, which the tests read as "never written"; a stored
    // zero would still be valid.
    static QVariant stored(Column column) { return QSettings().value(storedName(column)); }

private slots:
    void initTestCase()
    {
        // A failure here ends the run before init() can clear settings outside the temporary
        // folder.
        QVERIFY(m_dir.isValid());
        QCoreApplication::setOrganizationName(QStringLiteral("kelvarion"));
        QCoreApplication::setApplicationName(QStringLiteral("kelvarion"));
        // Has to come before the first QSettings object, because existing ones are not redirected.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    }

    // Runs before every data row as well, so a row never sees the value stored by the one before.
    void init() { QSettings().clear(); }

    void restoreReadsStoredValues_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("state");
        QTest::addColumn<double>("applied");
        QTest::newRow("absent") << QVariant() << 240.0 << 240.0;
        // A stored zero counts as absent: even the state becomes the default of 240.
        QTest::newRow("zero") << QVariant(0.0) << 240.0 << 240.0;
        // The state keeps -10, but the applied width falls back to the default 240 and is not
        // raised to the minimum.
        QTest::newRow("negative kept as read") << QVariant(-10.0) << -10.0 << 240.0;
        QTest::newRow("ordinary") << QVariant(300.0) << 300.0 << 300.0;
        // Only the applied width is limited; the state still reports the 5000 that was read.
        QTest::newRow("too wide for a side column")
            << QVariant(5000.0) << 5000.0 << ColumnWidthRecorder::maximumAppliedWidth;
        QTest::newRow("too narrow to use") << QVariant(20.0) << 20.0 << ColumnWidthRecorder::minimumAppliedWidth;
    }

    void restoreReadsStoredValues()
    {
        QFETCH(QVariant, stored);
        QFETCH(double, state);
        QFETCH(double, applied);
        // The "absent" row must leave the key out altogether, not store an invalid value under it.
        if (stored.isValid())
            QSettings().setValue(storedName(Column::ProjectList), stored);
        ColumnWidthRecorder recorder;
        recorder.restoreColumnWidths();
        QCOMPARE(recorder.projectListWidth(), state);
        QCOMPARE(recorder.appliedWidth(Column::ProjectList), applied);
        // The other two columns have nothing stored: their defaults.
        QCOMPARE(recorder.videoListWidth(), 280.0);
        QCOMPARE(recorder.aiPanelWidth(), 320.0);
    }

    void widthsThatAreNotAboveZeroAreIgnored_data()
    {
        QTest::addColumn<double>("width");
        QTest::newRow("collapsed") << 0.0;
        QTest::newRow("negative") << -1.0;
        // Every ordered comparison with NaN is false, so a check for "zero or less" would let it
        // through; the condition has to be "not above zero".
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
    }

    void widthsThatAreNotAboveZeroAreIgnored()
    {
        QFETCH(double, width);
        ColumnWidthRecorder recorder;
        recorder.setSaveDelay(20);
        recorder.columnWidthChanged(Column::VideoList, width);
        QCOMPARE(recorder.videoListWidth(), 280.0);
        QVERIFY(!recorder.hasPendingWrite());
        QVERIFY(kvtest::waitPastTimerOf(20)); // a save would have been due by now
        QVERIFY(!stored(Column::VideoList).isValid());
    }

    void firstMeasurementIsTheLayoutNotAChange()
    {
        ColumnWidthRecorder recorder;
        recorder.setSaveDelay(20);
        // The first measurement equals the default of 320 and schedules nothing; the 333 that
        // follows is recorded and saved.
        recorder.widthMeasured(Column::AiPanel, 320);
        QVERIFY(!recorder.hasPendingWrite());
        recorder.widthMeasured(Column::AiPanel, 333);
        QVERIFY(recorder.hasPendingWrite());
        QCOMPARE(recorder.aiPanelWidth(), 333.0);
        QTRY_COMPARE(stored(Column::AiPanel).toDouble(), 333.0);
    }

    // The write is due after the delay and not before: with a long delay nothing is
    // stored yet; the pending write then stores the last value of every changed column.
    void oneSharedWriteStoresTheLastValueOfEachColumn()
    {
        ColumnWidthRecorder recorder;
        // One hour cannot run out during the test, so anything found stored below would have been
        // written too early.
        recorder.setSaveDelay(60 * 60 * 1000);
        recorder.columnWidthChanged(Column::ProjectList, 250);
        recorder.columnWidthChanged(Column::ProjectList, 260);
        recorder.columnWidthChanged(Column::AiPanel, 400);
        // Gives a write that was wrongly due at once the chance to happen before the checks.
        QCoreApplication::processEvents();
        QVERIFY(!stored(Column::ProjectList).isValid());
        QVERIFY(!stored(Column::AiPanel).isValid());

        // With the delay shortened, one more change to the AI panel brings out the shared write:
        // 260 for the project list, though it did not change again, and 410 for the panel.
        recorder.setSaveDelay(20);
        recorder.columnWidthChanged(Column::AiPanel, 410);
        QTRY_VERIFY(!recorder.hasPendingWrite());
        QCOMPARE(stored(Column::ProjectList).toDouble(), 260.0);
        QCOMPARE(stored(Column::AiPanel).toDouble(), 410.0);
        QVERIFY(!stored(Column::VideoList).isValid());
        QCOMPARE(stored(Column::AiPanel).typeId(), QMetaType::Double);
    }

    void aWrittenColumnIsNotWrittenAgainByTheNextPause()
    {
        ColumnWidthRecorder recorder;
        recorder.setSaveDelay(20);
        recorder.columnWidthChanged(Column::ProjectList, 250);
        QTRY_COMPARE(stored(Column::ProjectList).toDouble(), 250.0);
        // Plants a value behind the recorder's back. If the video column's write stored the
        // project column again, 250 would replace the 999.
        QSettings().setValue(storedName(Column::ProjectList), 999.0);
        recorder.columnWidthChanged(Column::VideoList, 300);
        QTRY_COMPARE(stored(Column::VideoList).toDouble(), 300.0);
        QCOMPARE(stored(Column::ProjectList).toDouble(), 999.0);
    }
};

QTEST_GUILESS_MAIN(TestColumnWidths)
#include "tst_column_widths.moc"
