/*
 * Checks the conversion between hex colour text and QColor in both directions, then the two
 * chained. Qt Test calls a slot once for each row of the table that its _data twin fills, so rows
 * share no state and a new case is usually just a new row. Text that gives no colour is expected
 * to come back as opaque white, not as an error.
 */
#include "model/Color.h"
#include "model/Subtitle.h"

#include <QTest>

using namespace kv;

namespace {

// Components as 0-255 integers, compared exactly.
QList<int> rgba(const QColor &c)
{
    return {c.red(), c.green(), c.blue(), c.alpha()};
}

// What colorFromHex is expected to answer for text it can't use. The row "white" expects it too,
// so that row alone can't tell a parsed colour from the fallback.
const QList<int> opaqueWhite{255, 255, 255, 255};

} // namespace

class TestColor : public QObject
{
    Q_OBJECT
private slots:
    void colorFromHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("white") << "#FFFFFF" << opaqueWhite;
        QTest::newRow("black") << "#000000" << QList<int>{0, 0, 0, 255};
        QTest::newRow("trailing blank") << "#FF0000 " << QList<int>{255, 0, 0, 255};
        // Alpha is the last pair, 0x80 = 128, unlike QColor's own "#AARRGGBB" names, where it
        // comes first.
        QTest::newRow("alpha last") << "#00000080" << QList<int>{0, 0, 0, 128};
        QTest::newRow("preset green") << "#003300CC" << QList<int>{0, 51, 0, 204};
        QTest::newRow("three digits doubled") << "#abc" << QList<int>{0xAA, 0xBB, 0xCC, 255};
        QTest::newRow("case-insensitive") << "#AbCdEf" << QList<int>{0xAB, 0xCD, 0xEF, 255};
        QTest::newRow("no hash") << "102030" << QList<int>{0x10, 0x20, 0x30, 255};
        // Six characters choose the form with three pairs, then the scan gives 0x12345, read as 01
        // 23 45.
        QTest::newRow("scan stops at non-digit") << "12345G" << QList<int>{0x01, 0x23, 0x45, 255};
        // Eight characters choose the form with alpha, while the value is only 0x123456: red is 00
        // and 56 lands in alpha.
        QTest::newRow("0x prefix counts as characters") << "0x123456" << QList<int>{0x00, 0x12, 0x34, 0x56};
        QTest::newRow("empty") << "" << opaqueWhite;
        QTest::newRow("lone hash") << "#" << opaqueWhite;
        QTest::newRow("not hex") << "#GGGGGG" << opaqueWhite;
        QTest::newRow("five digits") << "#12345" << opaqueWhite;
        QTest::newRow("seven digits") << "#1234567" << opaqueWhite;
        QTest::newRow("nine digits") << "#123456789" << opaqueWhite;
        QTest::newRow("blank inside") << "#FF FFFF" << opaqueWhite;
        QTest::newRow("punctuation around") << "(#ff0000)!" << QList<int>{255, 0, 0, 255};
        // Letters and marks are not trimmed, and the count is of characters as read, not
        // of UTF-16 units: a combining mark joins its base, a letter outside the basic
        // plane counts once.
        QTest::newRow("trailing mark joins its base") << QStringLiteral("#000080\u0301") << QList<int>{0, 0, 0x80, 255};
        QTest::newRow("non-BMP letter counts once") << QStringLiteral("#00000\U0001D400") << QList<int>{0, 0, 0, 255};
        QTest::newRow("trailing letter kept") << "#FF0000x" << opaqueWhite;
        QTest::newRow("very long") << QString(5000, QLatin1Char('F')) << opaqueWhite;
    }
    void colorFromHex()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, expected);
        // Without kv:: the name would find this slot, not the function under test.
        const QColor color = kv::colorFromHex(text);
        // An invalid QColor also reads as 0, 0, 0, 255, so the components alone would let it pass
        // for black.
        QCOMPARE(color.spec(), QColor::Rgb);
        QCOMPARE(rgba(color), expected);
    }

    void toHexString_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("expected");
        QTest::newRow("red") << QColor::fromRgbF(1, 0, 0) << "#ff0000";
        // 0.5 * 255 = 127.5 is cut to 127, 7f; QColor::red() would give 128 here.
        QTest::newRow("half red truncates") << QColor::fromRgbF(0.5, 0, 0) << "#7f0000";
        QTest::newRow("just under one truncates") << QColor::fromRgbF(0.999, 0, 0.2) << "#fe0033";
        QTest::newRow("orange") << QColor(255, 128, 0) << "#ff8000";
        QTest::newRow("not RGB spec") << QColor::fromHsv(240, 255, 255) << "#0000ff";
        QTest::newRow("invalid") << QColor() << "#000000";
        // Alpha is kept whenever the colour is not opaque, so saving does not make it opaque.
        QTest::newRow("half-transparent blue") << QColor(0, 0, 255, 128) << "#0000ff80";
        QTest::newRow("fully transparent") << QColor(0x12, 0x34, 0x56, 0) << "#12345600";
    }
    void toHexString()
    {
        QFETCH(QColor, color);
        QFETCH(QString, expected);
        QCOMPARE(kv::toHexString(color), expected);
    }

    void hexTextsSurviveARoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("default background") << "#00000080";
        QTest::newRow("preset") << "#003366CC";
        QTest::newRow("transparent") << "#ffffff00";
        QTest::newRow("opaque") << "#1f2937";
    }
    void hexTextsSurviveARoundTrip()
    {
        QFETCH(QString, text);
        // Holds only for texts of six or eight digits: "#abc" would come back as "#aabbcc".
        QCOMPARE(kv::toHexString(kv::colorFromHex(text)), text.toLower());
    }

    void everyEightBitColourSurvivesARoundTrip()
    {
        // Truncation must not lose a unit: 128 must come back as 80, not 7f.
        for (int v = 0; v < 256; ++v) {
            // The channels differ so that a swap shows: 128 gives "#807f4080". Only v = 255 is
            // opaque and takes the form without alpha.
            const QColor color(v, 255 - v, v / 2, v);
            QCOMPARE(rgba(kv::colorFromHex(kv::toHexString(color))), rgba(color));
        }
    }
};

QTEST_GUILESS_MAIN(TestColor)
#include "tst_color.moc"
