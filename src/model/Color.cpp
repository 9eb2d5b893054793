/*
 * Parses a hex colour text in three steps: trim the ends, scan the leading hex digits into one
 * number, then let the character count of the trimmed text decide how that number splits into
 * channels. A text without a leading hex digit, or of another length, gives opaque white.
 */
#include "model/Color.h"
#include "model/Text.h"

#include <QList>

namespace kv {

namespace {

bool isAlphanumeric(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// Trims whole code points so that letters outside the basic plane count as letters.
QString trimNonAlphanumeric(const QString &text)
{
    const QList<uint> points = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = points.size();
    while (begin < end && !isAlphanumeric(points[begin]))
        ++begin;
    // The bound on begin matters when nothing is alphanumeric: both ends meet, the result is empty
    // and scanHex finds no digit.
    while (end > begin && !isAlphanumeric(points[end - 1]))
        --end;
    const QList<uint> kept = points.mid(begin, end - begin);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(kept.constData()), kept.size());
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Reads an optional 0x/0X prefix and hex digits from the start; none when no digit.
std::optional<quint64> scanHex(const QString &text)
{
    qsizetype i = 0;
    // The prefix is skipped only if a hex digit follows it; otherwise the leading 0 is itself read
    // as the number.
    if (text.size() > 2 && text[0] == QLatin1Char('0') && (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X'))
        && hexDigit(text[2]) >= 0)
        i = 2;
    quint64 value = 0;
    const qsizetype first = i;
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            break;
        value = (value << 4) | quint64(digit);
    }
    if (i == first)
        return std::nullopt;
    return value;
}

} // namespace

QColor colorFromHex(const QString &hex)
{
    const QColor white(255, 255, 255, 255);
    const QString trimmed = trimNonAlphanumeric(hex);
    const std::optional<quint64> scanned = scanHex(trimmed);
    if (!scanned)
        return white;
    const quint64 v = *scanned;
    switch (characterCount(trimmed)) {
    case 3:
        // Multiplying by 17 doubles a hex digit: 8 becomes 136, which is 0x88, and F becomes 255.
        return QColor(int((v >> 8) & 0xF) * 17, int((v >> 4) & 0xF) * 17, int(v & 0xF) * 17, 255);
    case 6:
        return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF), 255);
    case 8:
        // For "#FF000080" red is 255 and alpha 128.
        return QColor(int((v >> 24) & 0xFF), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
    default:
        return white;
    }
}

} // namespace kv
