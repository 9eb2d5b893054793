// What a video row and the player's seek bar decide from plain values.

#include "views/main/PlayerRules.h"
#include "views/main/VideoRowRules.h"

#include <QTest>

#include <limits>

using namespace kv;

namespace {
// NaN compares unequal to everything, itself included, so a clamp made of comparisons alone may
// let it through. The rows that use it expect zero.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
} // namespace

// Checks plain functions with values in and values out, so no window, player or database is
// needed. Each slot ending in _data fills a table, and Qt Test then runs the slot of the same name
// once per row, where QFETCH reads the columns by the names given to addColumn.
class TestRowRules : public QObject
{
    Q_OBJECT

private slots:
    void statusesAndFileLocation_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("hasFile");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<bool>("canPlay");
        QTest::addColumn<QString>("help");

        // Pairs a stored status with its badge. Several spellings share one badge, and the unknown
        // text "garbage" falls back to the badge of a video not yet started.
        const QList<std::pair<QString, QString>> statuses{
            {"idle", "未开始"},        {"not_started", "未开始"}, {"running", "转录中"},
            {"in_progress", "转录中"}, {"done", "已完成"},        {"completed", "已完成"},
            {"error", "失败"},         {"failed", "失败"},        {"garbage", "未开始"},
        };
        for (const auto &[status, badge] : statuses) {
            // Derived from the badge, so "error" and "failed" are both covered. With a file
            // present, failure is the one state that blocks playing.
            const bool failed = badge == QStringLiteral("失败");
            QTest::addRow("%s with file", qPrintable(status))
                << status << true << badge << !failed
                << (failed ? QStringLiteral("video.status_error") : QStringLiteral("video.play"));
            // A missing file outranks the status in the help text: even "error" yields
            // video.file_unavailable here, while its badge still says it failed.
            QTest::addRow("%s without file", qPrintable(status))
                << status << false << badge << false << QStringLiteral("video.file_unavailable");
        }
    }

    void statusesAndFileLocation()
    {
        QFETCH(QString, status);
        QFETCH(bool, hasFile);
        QFETCH(QString, badge);
        QFETCH(bool, canPlay);
        QFETCH(QString, help);
        QCOMPARE(VideoRowRules::statusText(status), badge);
        QCOMPARE(VideoRowRules::canPlay(hasFile, status), canPlay);
        QCOMPARE(VideoRowRules::playHelpKey(hasFile, status), help);
    }

    void progressBar_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<double>("drawn");
        QTest::addColumn<int>("percent");
        QTest::newRow("negative") << -0.3 << 0.0 << 0;
        QTest::newRow("zero") << 0.0 << 0.0 << 0;
        QTest::newRow("half") << 0.5 << 0.5 << 50;
        // 0.999 is 99.9 percent and must show as 99, so a row cannot read 100 before the work is
        // complete.
        QTest::newRow("almost done truncates") << 0.999 << 0.999 << 99;
        QTest::newRow("done") << 1.0 << 1.0 << 100;
        QTest::newRow("past the end") << 1.2 << 1.0 << 100;
        // Converting NaN to int is undefined in C++, so it has to become zero before the
        // percentage is computed.
        QTest::newRow("not a number") << notANumber << 0.0 << 0;
    }

    void progressBar()
    {
        QFETCH(double, progress);
        QFETCH(double, drawn);
        QFETCH(int, percent);
        QCOMPARE(VideoRowRules::clampedProgress(progress), drawn);
        QCOMPARE(VideoRowRules::percentage(progress), percent);
    }

    // On the player's own video the row button pauses and resumes instead of reloading.
    void playButtonFollowsThePlayer()
    {
        const QString a = QStringLiteral("aaaa"), b = QStringLiteral("bbbb");
        QCOMPARE(VideoRowRules::playAction(a, a), VideoRowRules::TogglePlayback);
        QCOMPARE(VideoRowRules::playAction(a, b), VideoRowRules::LoadVideo);
        QCOMPARE(VideoRowRules::playAction(a, QString()), VideoRowRules::LoadVideo);
        // Two empty ids are equal, yet the answer is still to load: equality alone does not mean
        // the player holds this row's video.
        QCOMPARE(VideoRowRules::playAction(QString(), QString()), VideoRowRules::LoadVideo);
        QVERIFY(VideoRowRules::isPlayingThisVideo(a, a, true));
        QVERIFY(!VideoRowRules::isPlayingThisVideo(a, a, false));
        QVERIFY(!VideoRowRules::isPlayingThisVideo(a, b, true));
        QVERIFY(VideoRowRules::isLoadingThisVideo(a, a, true));
        QVERIFY(!VideoRowRules::isLoadingThisVideo(b, a, true));
    }

    void seekBar_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("time");
        QTest::newRow("leading edge") << 0.0 << 400.0 << 80.0 << 0.0;
        // 100 of 400 is a quarter of the bar, and a quarter of 80 is 20.
        QTest::newRow("middle") << 100.0 << 400.0 << 80.0 << 20.0;
        QTest::newRow("trailing edge") << 400.0 << 400.0 << 80.0 << 80.0;
        QTest::newRow("dragged beyond the end") << 900.0 << 400.0 << 80.0 << 80.0;
        QTest::newRow("dragged before the start") << -50.0 << 400.0 << 80.0 << 0.0;
        QTest::newRow("no duration") << 200.0 << 400.0 << 0.0 << 0.0;
        // Dividing by this width would give infinity, so a bar not yet laid out must answer 0.
        QTest::newRow("bar without width") << 10.0 << 0.0 << 80.0 << 0.0;
    }

    void seekBar()
    {
        QFETCH(double, x);
        QFETCH(double, width);
        QFETCH(double, duration);
        QFETCH(double, time);
        QCOMPARE(PlayerRules::seekTime(x, width, duration), time);
    }

    void seekBarFill_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<double>("filled");
        QTest::newRow("start") << 0.0 << 0.0;
        QTest::newRow("quarter") << 0.25 << 100.0;
        QTest::newRow("time reported past the length") << 1.3 << 400.0;
        QTest::newRow("negative") << -0.2 << 0.0;
        QTest::newRow("not a number") << notANumber << 0.0;
        // Infinity fills the bar while NaN empties it, so treating all non-finite values alike
        // would break one of these two rows.
        QTest::newRow("infinite") << inf << 400.0;
    }

    void seekBarFill()
    {
        QFETCH(double, progress);
        QFETCH(double, filled);
        QCOMPARE(PlayerRules::filledWidth(progress, 400), filled);
    }

    void subtitleInset()
    {
        // The values fit 8 percent of the width with a ceiling of 32: 300 gives 24, 400 gives 32,
        // and 800 would give 64 but stays at 32.
        QCOMPARE(PlayerRules::subtitleHorizontalInset(300), 24.0);
        QCOMPARE(PlayerRules::subtitleHorizontalInset(400), 32.0);
        QCOMPARE(PlayerRules::subtitleHorizontalInset(800), 32.0);
    }
};

QTEST_GUILESS_MAIN(TestRowRules)
#include "tst_row_rules.moc"
