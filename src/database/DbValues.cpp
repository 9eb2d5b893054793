#include "database/DbValues.h"

#include <QRandomGenerator>
#include <QStringDecoder>

#include <cstdio>
#include <cstring>
#include <vector>

namespace kv::db {

QUuid newId()
{
    quint32 w[4];
    QRandomGenerator::global()->fillRange(w);
    return QUuid(w[0], ushort(w[1]), ushort(((w[1] >> 16) & 0x0fff) | 0x4000), // version 4
                 uchar(((w[2] & 0x3f) | 0x80)), uchar(w[2] >> 8), // RFC 4122 variant
                 uchar(w[2] >> 16), uchar(w[2] >> 24), uchar(w[3]), uchar(w[3] >> 8), uchar(w[3] >> 16),
                 uchar(w[3] >> 24));
}

QString uuidText(const QUuid &id)
{
    // QUuid already writes lower-case hexadecimal digits.
    return id.toString(QUuid::WithoutBraces);
}

void writeUuidText(const QUuid &id, char (&out)[uuidTextLength])
{
    static constexpr char hex[] = "0123456789abcdef";
    const uchar raw[16] = {uchar(id.data1 >> 24), uchar(id.data1 >> 16), uchar(id.data1 >> 8), uchar(id.data1),
                           uchar(id.data2 >> 8),  uchar(id.data2),       uchar(id.data3 >> 8), uchar(id.data3),
                           id.data4[0],           id.data4[1],           id.data4[2],          id.data4[3],
                           id.data4[4],           id.data4[5],           id.data4[6],          id.data4[7]};
    int at = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out[at++] = '-';
        out[at++] = hex[raw[i] >> 4];
        out[at++] = hex[raw[i] & 0x0f];
    }
}

QByteArray uuidBytes(const QUuid &id)
{
    return id.toRfc4122();
}

std::optional<QUuid> parseUuid(const char *data, int size, bool isBlob)
{
    if (isBlob) {
        if (size != 16)
            return std::nullopt;
        return QUuid::fromRfc4122(QByteArrayView(data, size));
    }
    if (size != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(QLatin1StringView(data, size));
    if (id.isNull() && QLatin1StringView(data, size) != QLatin1StringView("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

QString textFromUtf8(const char *data, qsizetype size)
{
    // Decoded into room kept by the thread for the longest text so far, then copied at its
    // length. A text past the room a thread keeps is shrunk after the conversion instead.
    constexpr qsizetype roomKept = 1 << 20;
    if (size == 0 || size > roomKept) {
        QString text = QString::fromUtf8(data, size);
        text.squeeze();
        return text;
    }
    // Stateless: each text stands alone, as with QString::fromUtf8, and each invalid sequence
    // is replaced as there. Every byte order mark is converted; the leading one is dropped below.
    thread_local QStringDecoder decoder(QStringConverter::Utf8,
                                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    thread_local std::vector<QChar> room;
    const qsizetype needed = decoder.requiredSpace(size);
    if (qsizetype(room.size()) < needed)
        room.resize(size_t(needed));
    // One leading byte order mark is dropped, as QString::fromUtf8 drops it.
    const bool marked = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0;
    const QChar *end = decoder.appendToBuffer(room.data(), QByteArrayView(data, size).sliced(marked ? 3 : 0));
    return QString(room.data(), end - room.data());
}

QString dateText(const QDateTime &time)
{
    const QDateTime utc = time.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year(), d.month(), d.day(), t.hour(),
                  t.minute(), t.second(), t.msec());
    return QString::fromLatin1(buffer);
}

namespace {

// Reads `count` decimal digits at `pos`; -1 when any is not a digit.
int digits(const char *data, int size, int pos, int count)
{
    if (pos + count > size)
        return -1;
    int value = 0;
    for (int i = pos; i < pos + count; ++i) {
        if (data[i] < '0' || data[i] > '9')
            return -1;
        value = value * 10 + (data[i] - '0');
    }
    return value;
}

} // namespace

std::optional<QDateTime> parseDate(const char *data, int size)
{
    // yyyy-MM-dd[( |T)HH:mm[:ss[.SSS]]]
    const int year = digits(data, size, 0, 4);
    const int month = digits(data, size, 5, 2);
    const int day = digits(data, size, 8, 2);
    if (year < 0 || month < 0 || day < 0 || data[4] != '-' || data[7] != '-')
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    int hour = 0, minute = 0, second = 0, msec = 0;
    if (size > 10) {
        if (data[10] != ' ' && data[10] != 'T')
            return std::nullopt;
        hour = digits(data, size, 11, 2);
        minute = digits(data, size, 14, 2);
        if (hour < 0 || minute < 0 || size < 16 || data[13] != ':')
            return std::nullopt;
        if (size > 16) {
            second = digits(data, size, 17, 2);
            if (second < 0 || data[16] != ':')
                return std::nullopt;
        }
        if (size > 19) {
            if (data[19] != '.' || size < 21)
                return std::nullopt;
            // Fractions of any length; only milliseconds are kept.
            int scale = 100;
            for (int i = 20; i < size; ++i) {
                if (data[i] < '0' || data[i] > '9')
                    return std::nullopt;
                msec += (data[i] - '0') * scale;
                scale /= 10;
            }
        }
    }
    const QTime time(hour, minute, second, msec);
    if (!time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

} // namespace kv::db
