/*
 * Checks how the recognizer's JSON is turned into segments, with no process or file involved. The
 * bytes first go through repairedRecognizerJson, which escapes raw control characters and mends
 * broken UTF-8, then WhisperResponse::decode checks the structure, and convertWhisperResponse
 * builds the segments and the full text. The order matters, since the parser would refuse much of
 * what the repair step mends. Two small helpers build the documents, so that a row shows just the
 * part it is about.
 */
#include "media/WhisperOutput.h"

#include <QTest>

using namespace kv;

namespace {

// The text and both offsets are pasted in as raw JSON, so the caller brings the quotes. That is
// what lets a row pass 42 or null as a text, or a quoted number as an offset. The default offsets
// are milliseconds: 0 and 5280 become 0.0 and 5.28 s.
QByteArray item(const QByteArray &text, const QByteArray &from = "0", const QByteArray &to = "5280")
{
    return R"({"timestamps": {"from": "00:00:00,000", "to": "00:00:05,280"}, "offsets": {"from": )" + from
        + R"(, "to": )" + to + R"(}, "text": )" + text + "}";
}

// Joins the items with commas and adds the required systeminfo. An empty list gives a valid
// document with an empty transcription.
QByteArray document(const QList<QByteArray> &items)
{
    QByteArray joined;
    for (const QByteArray &i : items)
        joined += (joined.isEmpty() ? "" : ",") + i;
    return R"({"systeminfo": "AVX = 1", "transcription": [)" + joined + "]}";
}

} // namespace

class TestWhisperOutput : public QObject
{
    Q_OBJECT

private slots:
    void decodesAndConverts_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<double>>("times"); // start, end per segment
        // The full text is the trimmed segment texts joined by single spaces.
        QTest::addColumn<QString>("fullText");

        // In the raw string the line break is still the two characters of a JSON escape. The
        // parser decodes it, and trimming then removes it along with the leading space.
        QTest::newRow("two words between a space and a line break")
            << document({item(R"(" hello world\n")")}) << QStringList{QStringLiteral("hello world")}
            << QList<double>{0.0, 5.28} << QStringLiteral("hello world");
        // Dropping the blank segment would shift the times of those after it. It still takes part
        // in the join, which is why two spaces stand between "one" and "two".
        QTest::newRow("empty text keeps its segment")
            << document(
                   {item(R"("one")", "0", "1000"), item(R"("   ")", "1000", "2000"), item(R"("two")", "2000", "3000")})
            << QStringList{QStringLiteral("one"), QString(), QStringLiteral("two")} << QList<double>{0, 1, 1, 2, 2, 3}
            << QStringLiteral("one  two");
        QTest::newRow("no items") << document({}) << QStringList() << QList<double>() << QString();
        // The times come from the offsets, 1500 and 2500 giving 1.5 and 2.5; the timestamps "a"
        // and "b" are required but not interpreted. An id that is no valid identifier does no harm
        // either.
        QTest::newRow("extra keys anywhere are ignored")
            << QByteArray(R"({"systeminfo": "x", "model": {"a": 1}, "params": [], "transcription": [
                 {"id": "not-a-uuid", "tokens": [1, 2], "timestamps": {"from": "a", "to": "b", "x": 1},
                  "offsets": {"from": 1500, "to": 2500, "y": "z"}, "text": " ok"}]})")
            << QStringList{QStringLiteral("ok")} << QList<double>{1.5, 2.5} << QStringLiteral("ok");
        // JSON forbids raw control characters in strings, so these reach the parser as escapes.
        // Trimming takes the last space and stops at the 0x01, which is not white space, so the
        // carriage return before it survives too.
        QTest::newRow("raw tab and line break inside a text")
            << document({item("\" hello\tworld\nagain\r\x01 \"")})
            << QStringList{QStringLiteral("hello\tworld\nagain\r\x01")} << QList<double>{0.0, 5.28}
            << QStringLiteral("hello\tworld\nagain\r\x01");
        // Existing escapes pass through the repair step untouched and are decoded once, by the
        // parser. Escaping their backslashes again would show them literally in the text.
        QTest::newRow("escaped sequences stay")
            << document({item(R"("say \"hi\"\\ \u4f60")")}) << QStringList{QStringLiteral("say \"hi\"\\ 你")}
            << QList<double>{0.0, 5.28} << QStringLiteral("say \"hi\"\\ 你");
        QTest::newRow("Chinese text") << document({item(QStringLiteral("\" 你好，世界。 \"").toUtf8())})
                                      << QStringList{QStringLiteral("你好，世界。")} << QList<double>{0.0, 5.28}
                                      << QStringLiteral("你好，世界。");
        // The character 你 is the bytes E4 BD A0. The first text ends with E4 BD and the second
        // begins with A0, so that byte moves back to the first; the times of both stay as they
        // were.
        QTest::newRow("a character split between two segments is joined at the end of the first")
            << document({item("\" \xe5\xa5\xbd\xe4\xbd\"", "0", "1000"),
                         item("\"\xa0\xe4\xb8\x96\xe7\x95\x8c\"", "1000", "2000")})
            << QStringList{QStringLiteral("好你"), QStringLiteral("世界")} << QList<double>{0, 1, 1, 2}
            << QStringLiteral("好你 世界");
        // Here one byte is in the first text and the other two are the whole second text. The
        // second is left empty but keeps its place and its times, so the full text again has two
        // spaces.
        QTest::newRow("a segment that is only the second half of a character")
            << document({item("\"\xe5\xa5\xbd\xe4\"", "0", "1000"), item("\"\xbd\xa0\"", "1000", "1000"),
                         item("\"\xe4\xb8\x96\"", "1000", "2000")})
            << QStringList{QStringLiteral("好你"), QString(), QStringLiteral("世")} << QList<double>{0, 1, 1, 1, 1, 2}
            << QStringLiteral("好你  世");
        // EF BF BD is the valid encoding of U+FFFD and must be told apart from damage. The lone FF
        // and the unfinished E4 BD are removed without putting a replacement character in their
        // place.
        QTest::newRow("a genuine replacement character stays, broken bytes go")
            << document({item("\"a\xef\xbf\xbd b\xff\xe4\xbd c\"")}) << QStringList{QStringLiteral("a\uFFFD b c")}
            << QList<double>{0.0, 5.28} << QStringLiteral("a\uFFFD b c");
        // E4 must be followed by a continuation byte, but the next text starts with another E4.
        // Neither can be completed, so both go and the letters around them stay.
        QTest::newRow("halves that do not make a character are both dropped")
            << document({item("\"x\xe4\"", "0", "1000"), item("\"\xe4y\"", "1000", "2000")})
            << QStringList{QStringLiteral("x"), QStringLiteral("y")} << QList<double>{0, 1, 1, 2}
            << QStringLiteral("x y");
        // The start of 61.0 lies after the end of 60.5, and neither is swapped nor clamped:
        // conversion reports what the recognizer said.
        QTest::newRow("times past the audio and backwards are kept")
            << document({item(R"("a")", "61000", "60500")}) << QStringList{QStringLiteral("a")}
            << QList<double>{61.0, 60.5} << QStringLiteral("a");
    }

    void decodesAndConverts()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, texts);
        QFETCH(QList<double>, times);
        QFETCH(QString, fullText);
        // Every row goes through the repair step, so rows with intact text also show that it
        // changes nothing there.
        const auto decoded = WhisperResponse::decode(repairedRecognizerJson(json));
        QVERIFY2(decoded.ok(), decoded.ok() ? "" : qPrintable(decoded.error()));
        const TranscriptionOutput output = convertWhisperResponse(decoded.value());
        // Checked before the loop, which uses the indexes of the expected texts on the segments.
        QCOMPARE(output.segments.size(), texts.size());
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const TranscriptSegment &s = output.segments.at(i);
            QCOMPARE(s.text, texts.at(i));
            // Segment i has its start at 2 * i and its end right after it, so segment 1 uses
            // entries 2 and 3.
            QCOMPARE(s.startTime, times.at(2 * i));
            QCOMPARE(s.endTime, times.at(2 * i + 1));
            // None of the documents carries a confidence; conversion gives each segment the same
            // value.
            QCOMPARE(s.confidence, std::optional<double>(0.95));
            QVERIFY(!s.speaker);
            QVERIFY(!s.id.isNull());
        }
        QCOMPARE(output.text, fullText);
    }

    // Each row breaks one requirement and keeps the rest valid, so a refusal can be traced to that
    // requirement.
    void refusesMalformedDocuments_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not JSON") << QByteArray("{\"systeminfo\": ");
        QTest::newRow("not an object") << QByteArray("[]");
        QTest::newRow("no systeminfo") << QByteArray(R"({"transcription": []})");
        QTest::newRow("no transcription") << QByteArray(R"({"systeminfo": "x"})");
        QTest::newRow("systeminfo not a string") << QByteArray(R"({"systeminfo": 1, "transcription": []})");
        QTest::newRow("transcription not a list") << QByteArray(R"({"systeminfo": "x", "transcription": {}})");
        QTest::newRow("item not an object") << QByteArray(R"({"systeminfo": "x", "transcription": [1]})");
        QTest::newRow("no timestamps") << document({R"({"offsets": {"from": 0, "to": 1}, "text": "a"})"});
        QTest::newRow("no offsets") << document({R"({"timestamps": {"from": "a", "to": "b"}, "text": "a"})"});
        QTest::newRow("no text") << document(
            {R"({"timestamps": {"from": "a", "to": "b"}, "offsets": {"from": 0, "to": 1}})"});
        QTest::newRow("no timestamps.to")
            << document({R"({"timestamps": {"from": "a"}, "offsets": {"from": 0, "to": 1}, "text": "a"})"});
        QTest::newRow("no offsets.from") << document(
            {R"({"timestamps": {"from": "a", "to": "b"}, "offsets": {"to": 1}, "text": "a"})"});
        QTest::newRow("offset as string") << document({item(R"("a")", R"("0")")});
        // Offsets have to be whole milliseconds; 1.5 is refused and not rounded.
        QTest::newRow("offset with a fraction") << document({item(R"("a")", "0", "1.5")});
        QTest::newRow("text not a string") << document({item("42")});
        // The timestamps must be strings although the times are taken from the offsets.
        QTest::newRow("timestamp not a string")
            << document({R"({"timestamps": {"from": 0, "to": "b"}, "offsets": {"from": 0, "to": 1}, "text": "a"})"});
        // One unusable item fails the whole document, so a caller does not get a transcript with a
        // silent gap.
        QTest::newRow("one bad item spoils the rest") << document({item(R"("good")"), item("null")});
    }

    void refusesMalformedDocuments()
    {
        QFETCH(QByteArray, json);
        const auto decoded = WhisperResponse::decode(repairedRecognizerJson(json));
        QVERIFY(!decoded.ok());
        // A refusal has to come with a reason, because an empty one would leave nothing to show or
        // log.
        QVERIFY(!decoded.error().isEmpty());
    }

    void controlCharactersOutsideStringsAreLeftToTheParser()
    {
        const QByteArray json = "{\n\t\"systeminfo\": \"a\\\"\tb\",\r\n\"transcription\": []\n}";
        QCOMPARE(repairedRecognizerJson(json),
                 QByteArray("{\n\t\"systeminfo\": \"a\\\"\\u0009b\",\r\n\"transcription\": []\n}"));
    }

    void everyDecodingGivesNewIdentifiers()
    {
        // The document names an id on purpose, and the same bytes are decoded twice. The text
        // needs no repair, so decode gets it directly.
        const QByteArray json = document(
            {R"({"id": "11111111-1111-1111-1111-111111111111", "timestamps": {"from": "a", "to": "b"}, "offsets": {"from": 0, "to": 1}, "text": "a"})"});
        const auto first = convertWhisperResponse(WhisperResponse::decode(json).value());
        const auto second = convertWhisperResponse(WhisperResponse::decode(json).value());
        // Identifiers are made anew each time, so transcribing the same audio again cannot produce
        // segments that clash with stored ones.
        QVERIFY(first.segments.first().id != second.segments.first().id);
        QVERIFY(first.segments.first().id != QUuid(QStringLiteral("11111111-1111-1111-1111-111111111111")));
    }
};

// No window is needed, and the moc include below belongs to the Q_OBJECT class defined in this
// source file.
QTEST_GUILESS_MAIN(TestWhisperOutput)
#include "tst_whisper_output.moc"
