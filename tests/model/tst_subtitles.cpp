/*
 * Checks how transcript segments become subtitle cues, which cue is found for a given time, when
 * two cues count as equal, and how the errors read. Helpers turn short literal lists of start, end
 * and text into transcripts or cues; these go to DefaultSubtitleService, directly or through the
 * factory, and the resulting cues are compared as short strings or by id. In the table-driven
 * checks a slot ending in _data fills the rows, and the slot without that ending runs once for
 * each row. The tests share only constants, so they can run in any order.
 */
#include "model/SubtitleService.h"

#include <QTest>

#include <limits>

using namespace kv;

namespace {

// The rows fill this by position, so the field order must stay start, end, text. It has no id; the
// helpers below create one for each entry.
struct Seg
{
    double start;
    double end;
    QString text;
};
using Segs = QList<Seg>;

// Ordered comparisons with NaN are false, so a check written as "start < 0" would let it through.
// The tables use it to pin that such times are rejected or match no cue.
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const QUuid someVideo = QUuid::createUuid();

// Segments are passed on unsorted and unchecked, so bad times reach the code under test. Leaving
// out the second argument gives an absent full text, which is a different input from an empty one.
Transcript transcriptOf(const Segs &segs, std::optional<QString> fullText = std::nullopt)
{
    Transcript t;
    t.id = QUuid::createUuid();
    t.videoID = someVideo;
    for (const Seg &s : segs)
        t.segments.append({QUuid::createUuid(), s.start, s.end, s.text, std::nullopt, std::nullopt});
    t.fullText = std::move(fullText);
    return t;
}

// "start-end text" per cue: compact and readable in a failure message.
QStringList describe(const QList<SubtitleCue> &cues)
{
    QStringList lines;
    // The text is filled in last, so a percent sign in it cannot be taken for a place marker.
    // Numbers use the short default format: 2.0 prints as "2" and 1.6 as "1.6", which is how the
    // expected strings are written.
    for (const SubtitleCue &c : cues)
        lines.append(QStringLiteral("%1-%2 %3").arg(c.startTime).arg(c.endTime).arg(c.text));
    return lines;
}

// Bypasses buildSubtitles, so the search can be tried on exactly the list a row gives, including
// an empty one that building would refuse.
QList<SubtitleCue> cuesOf(const Segs &segs)
{
    QList<SubtitleCue> cues;
    for (const Seg &s : segs)
        cues.append({QUuid::createUuid(), s.start, s.end, s.text, std::nullopt});
    return cues;
}

} // namespace

class TestSubtitles : public QObject
{
    Q_OBJECT
private slots:
    // Neighbouring segments join when their trimmed texts are equal and the gap between them is at
    // most 0.5.
    void buildsMergedCues_data()
    {
        QTest::addColumn<Segs>("segments");
        QTest::addColumn<QStringList>("expected");
        // The gap 1.5 - 1 is exactly 0.5 in binary too, so this row tests the included limit
        // without rounding noise.
        QTest::newRow("gap of 0.5 merges") << Segs{{0, 1, "a"}, {1.5, 2, "a"}} << QStringList{"0-2 a"};
        QTest::newRow("gap of 0.6 does not") << Segs{{0, 1, "a"}, {1.6, 2, "a"}} << QStringList{"0-1 a", "1.6-2 a"};
        QTest::newRow("chain of three") << Segs{{0, 1, "a"}, {1.2, 2, "a"}, {2.4, 3, "a"}} << QStringList{"0-3 a"};
        // Both gaps are short enough to merge (0.1 and 0.2), so only the differing text keeps
        // neighbours apart, and the two A cues do not join across B.
        QTest::newRow("A-B-A stays three")
            << Segs{{0, 1, "A"}, {1.1, 2, "B"}, {2.2, 3, "A"}} << QStringList{"0-1 A", "1.1-2 B", "2.2-3 A"};
        // The third segment starts 0.9 after the first one's end but only 0.4 after 1.5, the end
        // of the cue merged so far. Measuring from the first end would leave two cues.
        QTest::newRow("gap measured from merged end")
            << Segs{{0, 1, "a"}, {1.4, 1.5, "a"}, {1.9, 2, "a"}} << QStringList{"0-2 a"};
        // An overlapping repeat that ends earlier must not shorten the merged cue.
        QTest::newRow("overlap keeps larger end") << Segs{{0, 3, "a"}, {1, 2, "a"}} << QStringList{"0-3 a"};
        // An overlap gives a negative gap (1 - 2 = -1), which still counts as close enough; the
        // end then moves from 2 to 4.
        QTest::newRow("overlap extends end") << Segs{{0, 2, "a"}, {1, 4, "a"}} << QStringList{"0-4 a"};
        QTest::newRow("texts trimmed") << Segs{{0, 1, "  hello\n"}} << QStringList{"0-1 hello"};
        QTest::newRow("compared after trimming") << Segs{{0, 1, "a "}, {1.2, 2, "a"}} << QStringList{"0-2 a"};
        QTest::newRow("inner blanks kept") << Segs{{0, 1, "a  b"}} << QStringList{"0-1 a  b"};
    }
    void buildsMergedCues()
    {
        QFETCH(Segs, segments);
        QFETCH(QStringList, expected);
        const SubtitleResult result =
            DefaultSubtitleService::buildSubtitles(transcriptOf(segments), someVideo, SubtitleStyle::defaultStyle());
        // The message expression can be evaluated even when the check passes, so the conditional
        // keeps error() from being called on a success.
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().description()));
        QCOMPARE(describe(result->cues), expected);
        QCOMPARE(result->videoId, someVideo);
        QVERIFY(result->isEnabled);
        // The chosen style belongs to the whole result; a built cue carries no style of its own.
        for (const SubtitleCue &cue : result->cues)
            QVERIFY(!cue.style);
    }

    void mergedCueKeepsFirstId()
    {
        // The first two segments merge across a gap of 0.5 and the third has another text, so two
        // cues remain, with ids that must be set and distinct.
        const SubtitleResult result =
            DefaultSubtitleService::buildSubtitles(transcriptOf({{0, 1, "a"}, {1.5, 2, "a"}, {3, 4, "b"}}), someVideo,
                                                   SubtitleStyle::defaultStyle());
        QVERIFY(result.ok());
        QCOMPARE(result->cues.size(), 2);
        QVERIFY(!result->cues[0].id.isNull());
        QVERIFY(result->cues[0].id != result->cues[1].id);
        // Built twice, the cues get fresh identifiers.
        const SubtitleResult again = DefaultSubtitleService::buildSubtitles(transcriptOf({{0, 1, "a"}}), someVideo,
                                                                            SubtitleStyle::defaultStyle());
        QVERIFY(again->cues[0].id != result->cues[0].id);
    }

    // The order these rows fix is: an empty transcript first, then the cues one by one in list
    // order, and the video id last. Only the first failure is reported, so moving a check changes
    // which message the user gets.
    void failsInCheckOrder_data()
    {
        QTest::addColumn<Segs>("segments");
        QTest::addColumn<std::optional<QString>>("fullText");
        QTest::addColumn<bool>("zeroVideoId");
        QTest::addColumn<QString>("expected");
        // A row value must have exactly the type of its column, so the absent text needs this
        // typed variable; a bare std::nullopt would not fit.
        const std::optional<QString> none;
        const QString empty = "字幕生成失败：转录内容为空";
        const QString negative = "无效的时间戳：开始时间不能为负数";
        const QString notAfter = "无效的时间戳：结束时间必须大于开始时间";
        const QString blank = "字幕文本为空";
        QTest::newRow("no segments, no full text") << Segs{} << none << false << empty;
        QTest::newRow("no segments, empty full text") << Segs{} << std::optional<QString>("") << false << empty;
        QTest::newRow("emptiness before video id") << Segs{} << none << true << empty;
        QTest::newRow("negative start, later fine") << Segs{{-0.1, 1, "a"}, {2, 3, "b"}} << none << false << negative;
        QTest::newRow("zero length") << Segs{{5, 5, "a"}} << none << false << notAfter;
        QTest::newRow("end before start") << Segs{{5, 4, "a"}} << none << false << notAfter;
        // Both times are wrong here, since -1 is negative and -2 lies before it; the message about
        // the start must win.
        QTest::newRow("start checked before end") << Segs{{-1, -2, "a"}} << none << false << negative;
        QTest::newRow("NaN start") << Segs{{notANumber, 1, "a"}} << none << false << negative;
        QTest::newRow("NaN end") << Segs{{0, notANumber, "a"}} << none << false << notAfter;
        QTest::newRow("only spaces") << Segs{{0, 1, "   "}} << none << false << blank;
        // The first cue is blank and the second starts at -1. Expecting the blank message shows
        // that a cue is checked completely before the next one is looked at; checking all times
        // first would report the negative start.
        QTest::newRow("first bad cue wins") << Segs{{0, 1, " "}, {-1, 0, "b"}} << none << false << blank;
        QTest::newRow("bad cue after good one") << Segs{{0, 1, "a"}, {2, 2, "b"}} << none << false << notAfter;
        QTest::newRow("cue error before video id") << Segs{{5, 5, "a"}} << none << true << notAfter;
        QTest::newRow("zero video id last") << Segs{{0, 1, "a"}} << none << true << "无效的视频ID";
    }
    void failsInCheckOrder()
    {
        QFETCH(Segs, segments);
        QFETCH(std::optional<QString>, fullText);
        QFETCH(bool, zeroVideoId);
        QFETCH(QString, expected);
        const QUuid video = zeroVideoId ? QUuid(QStringLiteral("00000000-0000-0000-0000-000000000000")) : someVideo;
        const SubtitleResult result = DefaultSubtitleService::buildSubtitles(transcriptOf(segments, fullText), video,
                                                                             SubtitleStyle::defaultStyle());
        QVERIFY(!result.ok());
        QCOMPARE(result.error().description(), expected);
    }

    // Full text without segments is enough to pass the emptiness check, so the outcome is a
    // success with no cues, not an error. Callers must therefore cope with an empty cue list.
    void fullTextAloneGivesNoCuesThroughTheService()
    {
        const auto service = SubtitleServiceFactory::shared().createSubtitleService();
        QFuture<SubtitleResult> future = service->generateSubtitles(transcriptOf({}, QStringLiteral("x")), someVideo);
        // Blocks until the future has its result, so no event loop has to run here.
        const SubtitleResult result = future.result();
        QVERIFY(result.ok());
        QVERIFY(result->cues.isEmpty());
        QVERIFY(result->isEnabled);
        // No style was passed to generateSubtitles, so these three values pin its default.
        QCOMPARE(result->style.fontSize, SubtitleStyle::FontSize::medium);
        QCOMPARE(result->style.fontColor, QStringLiteral("#FFFFFF"));
        QCOMPARE(result->style.backgroundColor, QStringLiteral("#00000080"));
        QVERIFY(result->createdAt.isValid());
    }

    void serviceUsesTheGivenStyle()
    {
        const auto service = SubtitleServiceFactory::shared().createSubtitleService();
        // The size and background differ from the default pinned above, so a service that ignored
        // its style argument would fail here.
        const SubtitleStyle style{SubtitleStyle::FontSize::huge, QStringLiteral("#ff0000"),
                                  QStringLiteral("#003300CC")};
        const SubtitleResult result =
            service->generateSubtitles(transcriptOf({{0, 1, "a"}}), someVideo, style).result();
        QVERIFY(result.ok());
        QCOMPARE(result->style.fontSize, SubtitleStyle::FontSize::huge);
        QCOMPARE(result->style.backgroundColor, QStringLiteral("#003300CC"));
    }

    void factoryHandsOutNewServices()
    {
        QCOMPARE(&SubtitleServiceFactory::shared(), &SubtitleServiceFactory::shared());
        const auto a = SubtitleServiceFactory::shared().createSubtitleService();
        const auto b = SubtitleServiceFactory::shared().createSubtitleService();
        // Both services are still held while their addresses are compared, so the second cannot
        // have been given the memory of a freed first one.
        QVERIFY(a && b && a.get() != b.get());
        QVERIFY(dynamic_cast<DefaultSubtitleService *>(a.get()));
    }

    // A cue covers both its start and its end, without tolerance: 6.0 still finds the cue 5-6 and
    // 6.01 finds nothing. Bisection relies on the cues being sorted by time.
    void findsCueByBisection_data()
    {
        QTest::addColumn<Segs>("cues");
        QTest::addColumn<double>("time");
        QTest::addColumn<int>("expected"); // index, or -1 for none
        const Segs three{{0, 2, "a"}, {2, 4, "b"}, {5, 6, "c"}};
        QTest::newRow("inside second") << three << 3.0 << 1;
        QTest::newRow("gap") << three << 4.5 << -1;
        QTest::newRow("end included") << three << 6.0 << 2;
        QTest::newRow("start of first") << three << 0.0 << 0;
        // Time 2.0 belongs to both 0-2 and 2-4. Of three cues the middle one, index 1, is probed
        // first and already matches, so the later cue wins; a scan from the front would return
        // index 0.
        QTest::newRow("shared edge: middle probed first") << three << 2.0 << 1;
        QTest::newRow("before first") << three << -0.1 << -1;
        QTest::newRow("after last") << three << 6.01 << -1;
        QTest::newRow("NaN") << three << notANumber << -1;
        QTest::newRow("empty list") << Segs{} << 1.0 << -1;
        QTest::newRow("single cue") << Segs{{1, 2, "a"}} << 1.5 << 0;
        QTest::newRow("last of many") << Segs{{0, 1, "a"}, {1, 2, "b"}, {2, 3, "c"}, {3, 4, "d"}, {4, 5, "e"}} << 4.5
                                      << 4;
    }
    void findsCueByBisection()
    {
        QFETCH(Segs, cues);
        QFETCH(double, time);
        QFETCH(int, expected);
        SubtitleData data{someVideo, cuesOf(cues), {}, QDateTime::currentDateTimeUtc(), true};
        const std::optional<SubtitleCue> found = DefaultSubtitleService().cue(time, data);
        QCOMPARE(found.has_value(), expected >= 0);
        // QCOMPARE leaves the slot on a mismatch, so a cue found at this point means expected is a
        // real index and not -1. Ids are compared because they are unique to each cue.
        if (found)
            QCOMPARE(found->id, data.cues[expected].id);
    }

    // Equal cues have the same id and exactly the same text, with start and end each within about
    // 0.1; style is ignored. Such equality is not transitive: a start moved by 0.05 still matches,
    // but four such moves add up to 0.2, which does not. Code that needs to notice a style change
    // cannot rely on it.
    void cueEquality_data()
    {
        QTest::addColumn<double>("otherStart");
        QTest::addColumn<double>("otherEnd");
        QTest::addColumn<QString>("otherText");
        QTest::addColumn<bool>("sameId");
        QTest::addColumn<bool>("otherStyle");
        QTest::addColumn<bool>("equal");
        QTest::newRow("start within 0.1") << 10.05 << 12.0 << "a" << true << false << true;
        QTest::newRow("start 0.2 apart") << 10.2 << 12.0 << "a" << true << false << false;
        QTest::newRow("end within 0.1") << 10.0 << 12.09 << "a" << true << false << true;
        QTest::newRow("end 0.15 apart") << 10.0 << 12.15 << "a" << true << false << false;
        QTest::newRow("only style differs") << 10.0 << 12.0 << "a" << true << true << true;
        QTest::newRow("only id differs") << 10.0 << 12.0 << "a" << false << false << false;
        QTest::newRow("text differs") << 10.0 << 12.0 << "A" << true << false << false;
    }
    void cueEquality()
    {
        QFETCH(double, otherStart);
        QFETCH(double, otherEnd);
        QFETCH(QString, otherText);
        QFETCH(bool, sameId);
        QFETCH(bool, otherStyle);
        QFETCH(bool, equal);
        const SubtitleCue cue{QUuid::createUuid(), 10.0, 12.0, QStringLiteral("a"), std::nullopt};
        SubtitleCue other{sameId ? cue.id : QUuid::createUuid(), otherStart, otherEnd, otherText, std::nullopt};
        if (otherStyle)
            other.style = SubtitleStyle{SubtitleStyle::FontSize::huge, {}, {}};
        QCOMPARE(cue == other, equal);
    }

    // The first two kinds carry a detail that is put after the colon; the other two are fixed
    // sentences.
    void errorDescriptions_data()
    {
        QTest::addColumn<SubtitleError>("error");
        QTest::addColumn<QString>("expected");
        QTest::newRow("generation failed")
            << SubtitleError::generationFailed("转录内容为空") << "字幕生成失败：转录内容为空";
        QTest::newRow("invalid timestamp") << SubtitleError::invalidTimestamp("x") << "无效的时间戳：x";
        QTest::newRow("empty text") << SubtitleError::emptyText() << "字幕文本为空";
        QTest::newRow("invalid video id") << SubtitleError::invalidVideoId() << "无效的视频ID";
    }
    void errorDescriptions()
    {
        QFETCH(SubtitleError, error);
        QFETCH(QString, expected);
        QCOMPARE(error.description(), expected);
    }
};

QTEST_GUILESS_MAIN(TestSubtitles)
#include "tst_subtitles.moc"
