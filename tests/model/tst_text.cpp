// Derived texts and flags of the value types: time texts, transcript text, summary content,
// chat message helpers.
#include "model/ChatMessage.h"
#include "model/Summary.h"
#include "model/Text.h"
#include "model/Transcript.h"

#include <QLocale>
#include <QTest>

#include <limits>

using namespace kv;

namespace {

// The end is filled in only to complete the segment; the tests here depend on start and text. For
// a start of 1e19 the added 1 is even lost to rounding.
TranscriptSegment segment(double start, const QString &text)
{
    return {QUuid::createUuid(), start, start + 1, text, std::nullopt, std::nullopt};
}

} // namespace

class TestText : public QObject
{
    Q_OBJECT
private slots:
    // Outside text quoted in a sentence: one printable line, cut.
    void readableExcerpt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("as it is") << "file is not a database" << 80 << "file is not a database";
        // Each run of spaces, tabs and line breaks becomes one space, and those at the ends
        // disappear.
        QTest::newRow("lines joined") << "first\r\n\n  second\tthird\n" << 80 << "first second third";
        // Decoding replaces the invalid bytes with replacement characters, and the run of them
        // shrinks to one question mark. The literal is split because a \x escape takes in every
        // hex digit that follows: unsplit, "abc" would become part of \x80.
        QTest::newRow("bytes that were not UTF-8") << QString::fromUtf8("malformed (\xff\xfe\x80"
                                                                        "abc)")
                                                   << 80 << "malformed (?abc)";
        // Two adjacent control characters give one question mark, while the printable "[31m" after
        // them stays. The direction override and the zero-width space stand apart, so each gives
        // its own.
        QTest::newRow("control and format characters")
            << QStringLiteral("a\x01\x1b[31m\u202eb\u200bc") << 80 << "a?[31m?b?c";
        QTest::newRow("a lone half of a character") << QString(QChar(0xd83d)) + QStringLiteral("x") << 80 << "?x";
        // The emoji takes two QChars, each of which alone would be replaced as in the row above,
        // so the text has to be judged by whole code points.
        QTest::newRow("an emoji stays whole")
            << QStringLiteral("ok \U0001F600 done") << 80 << QStringLiteral("ok \U0001F600 done");
        // The limit counts the kept text only: with 4, the result is four characters plus the
        // ellipsis.
        QTest::newRow("cut") << "abcdefghij" << 4 << QStringLiteral("abcd\u2026");
        QTest::newRow("not cut at the limit") << "abcd" << 4 << "abcd";
        QTest::newRow("only spaces") << " \n\t " << 10 << "";
    }
    void readableExcerpt()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        // Qualified because inside this class the slot of the same name hides the function.
        QCOMPARE(kv::readableExcerpt(text, limit), expected);
    }

    // Below an hour the form is mm:ss; from 3600 on, unpadded hours come in front. Fractions are
    // cut off, not rounded, so a time is not shown before it is reached.
    void formatTime_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("zero") << 0.0 << "00:00";
        QTest::newRow("negative") << -5.0 << "00:00";
        QTest::newRow("below one") << 0.999 << "00:00";
        QTest::newRow("truncates") << 59.999 << "00:59";
        QTest::newRow("ten minutes") << 600.0 << "10:00";
        QTest::newRow("just under an hour") << 3599.9 << "59:59";
        QTest::newRow("one hour") << 3600.0 << "1:00:00";
        QTest::newRow("h m s") << 3661.0 << "1:01:01";
        // 90061 is 25 * 3600 + 61, so the hours run past 24 instead of starting a day count.
        QTest::newRow("hours not wrapped") << 90061.0 << "25:01:01";
        // Non-finite and out-of-range inputs must give a text, not undefined behaviour.
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "00:00";
        QTest::newRow("infinity") << inf << "00:00";
        QTest::newRow("minus infinity") << -inf << "00:00";
        // Finite values too large for int64 are held at its maximum, 9223372036854775807 seconds:
        // 2562047788015215 hours and 1807 seconds left over, which is 30:07. Infinity is treated
        // like NaN instead and gives zero.
        QTest::newRow("beyond int64") << 1e30 << "2562047788015215:30:07";
        QTest::newRow("largest double") << std::numeric_limits<double>::max() << "2562047788015215:30:07";
        QTest::newRow("far negative") << -1e30 << "00:00";
    }
    void formatTime()
    {
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        QCOMPARE(kv::formatTime(seconds), expected);
    }

    void formattedStartTime_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<QString>("expected");
        QTest::newRow("below one") << 0.4 << "00:00";
        QTest::newRow("negative") << -2.0 << "00:00";
        // Unlike formatTime, this form has no hours: 3725 seconds are 62 * 60 + 5, so 62:05 and
        // not 1:02:05.
        QTest::newRow("minutes not wrapped") << 3725.4 << "62:05";
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "00:00";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "00:00";
        // Held at the int64 maximum as well, here split into minutes with 7 seconds left over.
        QTest::newRow("beyond int64") << 1e19 << "153722867280912930:07";
    }
    void formattedStartTime()
    {
        QFETCH(double, start);
        QFETCH(QString, expected);
        QCOMPARE(segment(start, QStringLiteral("x")).formattedStartTime(), expected);
    }

    // A full text that is not empty is returned untouched, even if it is a single space. An absent
    // or empty one falls back to the segment texts joined with single spaces.
    void transcriptText_data()
    {
        QTest::addColumn<std::optional<QString>>("fullText");
        QTest::addColumn<QStringList>("segmentTexts");
        QTest::addColumn<QString>("expected");
        QTest::newRow("full text wins") << std::optional<QString>("whole") << QStringList{"a", "b"} << "whole";
        QTest::newRow("blank full text is content") << std::optional<QString>(" ") << QStringList{"a"} << " ";
        QTest::newRow("full text not trimmed") << std::optional<QString>(" x\n") << QStringList{} << " x\n";
        QTest::newRow("empty full text") << std::optional<QString>("") << QStringList{"a", "b"} << "a b";
        QTest::newRow("absent full text") << std::optional<QString>() << QStringList{"a", "b"} << "a b";
        // The empty text still takes its place in the join, so the separators on both sides of it
        // remain and "a" and "b" end up two spaces apart.
        QTest::newRow("empty segment keeps separator")
            << std::optional<QString>() << QStringList{"a", "", "b"} << "a  b";
        QTest::newRow("nothing") << std::optional<QString>() << QStringList{} << "";
    }
    void transcriptText()
    {
        QFETCH(std::optional<QString>, fullText);
        QFETCH(QStringList, segmentTexts);
        QFETCH(QString, expected);
        Transcript transcript;
        transcript.fullText = fullText;
        for (const QString &text : segmentTexts)
            transcript.segments.append(segment(0, text));
        QCOMPARE(transcript.text(), expected);
    }

    // The overview counts only if it holds more than whitespace, whereas a list counts as soon as
    // it has an entry, even an empty one.
    void summaryHasContent_data()
    {
        QTest::addColumn<QString>("overview");
        QTest::addColumn<QStringList>("keyPoints");
        QTest::addColumn<QStringList>("actionItems");
        QTest::addColumn<bool>("expected");
        QTest::newRow("overview") << "text" << QStringList{} << QStringList{} << true;
        QTest::newRow("blank overview only") << " \n\t " << QStringList{} << QStringList{} << false;
        QTest::newRow("one empty key point") << "" << QStringList{""} << QStringList{} << true;
        QTest::newRow("action item") << "" << QStringList{} << QStringList{"do"} << true;
        QTest::newRow("nothing") << "" << QStringList{} << QStringList{} << false;
    }
    void summaryHasContent()
    {
        QFETCH(QString, overview);
        QFETCH(QStringList, keyPoints);
        QFETCH(QStringList, actionItems);
        QFETCH(bool, expected);
        // Tags, category and sentiment never count.
        const Summary summary{
            QUuid::createUuid(),   QUuid::createUuid(),        overview, keyPoints, actionItems, {"tag"},
            QStringLiteral("cat"), QStringLiteral("positive"), {},       {}};
        QCOMPARE(summary.hasContent(), expected);
    }

    void chatRoleFlags()
    {
        ChatMessage message{QUuid::createUuid(),
                            ChatRole::user,
                            QStringLiteral("hi"),
                            QDateTime::currentDateTimeUtc(),
                            {}};
        QVERIFY(message.isUser());
        QVERIFY(!message.isAssistant());
        // Changing the role on the same message must switch both flags, so they have to follow the
        // current role and not the one it was created with.
        message.role = ChatRole::assistant;
        QVERIFY(!message.isUser());
        QVERIFY(message.isAssistant());
    }

    void videoContextFormatsItsTime_data()
    {
        QTest::addColumn<double>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("minutes") << 75.0 << "01:15";
        QTest::newRow("hours") << 3725.0 << "1:02:05";
    }
    void videoContextFormatsItsTime()
    {
        QFETCH(double, time);
        QFETCH(QString, expected);
        // The extra parentheses are needed: the preprocessor would otherwise split the braced list
        // at its commas into several macro arguments.
        QCOMPARE((VideoContext{QStringLiteral("t"), time, {}}.currentTimeFormatted()), expected);
    }

    void timestampShowsTimeOfDayOnly()
    {
        // The text follows the system locale, so check what holds in every locale: the
        // minutes are there, the date is not, and morning and evening differ.
        const QDate day(2031, 7, 19);
        // The time is made in local time and stored as UTC, so the formatter has to convert it
        // back. In a zone with a half-hour offset, formatting the stored value as it is would show
        // minute 35 instead of 05.
        const auto at = [&](int hour) {
            return ChatMessage{QUuid::createUuid(), ChatRole::user, {}, QDateTime(day, QTime(hour, 5)).toUTC(), {}}
                .timestampFormatted();
        };
        QVERIFY(at(9).contains(QLatin1String("05")));
        QVERIFY(!at(9).contains(QLatin1String("2031")));
        // The hours are twelve apart, so a locale with a 12-hour clock passes only if its text
        // includes the morning or evening marker.
        QVERIFY(at(9) != at(21));
    }
};

QTEST_GUILESS_MAIN(TestText)
#include "tst_text.moc"
