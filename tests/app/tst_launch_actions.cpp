/*
 * Drives LaunchActions with a counting implementation of its steps and checks that the launch work
 * runs once and that library state is logged only after the library read ends. A test hands
 * Counters and a callback that bumps settled to LaunchActions, then triggers the launch through
 * windowShown() or a real window. The update check runs inside that call and the migration in a
 * later turn of the event loop, so the tests wait with QTRY macros before comparing totals.
 */
#include "LogCapture.h"
#include "QueueRoundTrip.h"
#include "app/LaunchActions.h"

#include <QPromise>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace kv;

namespace {

// Counts what the launch asks for; the library counts as read unless a read is given.
struct Counters : LaunchSteps
{
    int checks = 0;
    int migrations = 0;
    int projects = 0;
    QString selected;
    // Kept beside the counters because totals alone cannot show which step ran first.
    QStringList order;
    std::function<QFuture<void>()> read;

    Counters(int projects = 0, QString selected = {})
        : projects(projects)
        , selected(std::move(selected))
    { }

    void checkForUpdates() override
    {
        ++checks;
        order << "check";
    }
    void runMigration() override
    {
        ++migrations;
        order << "migration";
    }
    QFuture<void> libraryLoaded() override { return read ? read() : QtFuture::makeReadyFuture(); }
    int projectCount() const override { return projects; }
    QString selectedProjectName() const override { return selected; }
};

} // namespace

class TestLaunchActions : public QObject
{
    Q_OBJECT
private slots:
    void firstShowingRunsEverythingOnce_data()
    {
        QTest::addColumn<int>("projects");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("selectionLine");
        QTest::newRow("empty library") << 0 << ""
                                       << "🎬 当前选中项目: 无";
        QTest::newRow("project selected") << 3 << "机器学习"
                                          << "🎬 当前选中项目: 机器学习";
    }

    // The window shows before the library is read; the state lines wait for the read.
    void stateLinesWaitForTheLibrary()
    {
        Counters counters;
        QPromise<void> read;
        // The future stays unfinished until finish() below, which holds the launch at its wait for
        // the library.
        read.start();
        int asked = 0;
        counters.read = [&] {
            ++asked;
            return read.future();
        };
        int settled = 0;
        LaunchActions actions(counters, {[&] { ++settled; }});
        LogCapture capture;
        actions.windowShown();
        QTRY_COMPARE(asked, 1);
        QCOMPARE(counters.migrations, 1);
        QCOMPARE(settled, 0);
        // Changed while the launch is still waiting: a count taken too early would log 0 instead
        // of 7.
        counters.projects = 7; // the read has ended
        read.finish();
        QTRY_COMPARE(settled, 1);
        QVERIFY(capture.finish().contains(QStringLiteral("📊 项目数量: 7")));
    }

    void firstShowingRunsEverythingOnce()
    {
        QFETCH(int, projects);
        QFETCH(QString, selected);
        QFETCH(QString, selectionLine);
        Counters counters(projects, selected);
        int settled = 0;
        LaunchActions actions(counters, {[&] { ++settled; }});

        LogCapture capture;
        actions.windowShown();
        QCOMPARE(counters.order, QStringList{"check"}); // the migration waits for the event loop
        // Repeated while the migration is still pending, and again below once everything has
        // settled, to cover both moments.
        actions.windowShown();
        QTRY_COMPARE(settled, 1);
        actions.windowShown();
        QVERIFY(kvtest::roundTripThroughQueue());
        const QStringList lines = capture.finish();

        QCOMPARE(counters.checks, 1);
        QCOMPARE(counters.migrations, 1);
        QCOMPARE(settled, 1);
        // Compares the whole list, so a repeated, missing or misplaced line fails; the second row
        // must end with a count of 3 and then 机器学习.
        QCOMPARE(lines,
                 (QStringList{"🚀 应用启动 ContentView onAppear", "🎯 ContentView task 开始执行",
                              "📱 当前 appState 类型: AppState", QStringLiteral("📊 项目数量: %1").arg(projects),
                              selectionLine}));
    }

    void realWindowTriggersOnItsFirstFrameOnly()
    {
        Counters counters;
        int settled = 0;
        LaunchActions actions(counters, {[&] { ++settled; }});
        QQuickWindow window;
        actions.attach(&window);
        LogCapture capture;
        // Attaching alone must start nothing.
        QCOMPARE(counters.checks, 0);
        window.resize(200, 100);
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(settled, 1, 30000);
        window.hide();
        // Created after hiding, so the wait needs a frame swapped from here on, and the counts are
        // compared only after that.
        QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
        window.show();
        QVERIFY(swapped.wait(30000));
        QVERIFY(kvtest::roundTripThroughQueue());
        capture.finish();
        QCOMPARE(counters.checks, 1);
        QCOMPARE(counters.migrations, 1);
    }
};

QTEST_MAIN(TestLaunchActions)
#include "tst_launch_actions.moc"
