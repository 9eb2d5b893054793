#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// How values are written to and read from the database file. Identifiers are
// lower-case hyphenated text (or 16 raw bytes in one column), dates are UTC text
// with milliseconds, booleans 1/0.
namespace kv::db {

// A new random (version 4) identifier. Reads hand out fresh identifiers for every
// segment and cue; the process-wide generator is much cheaper than asking the system
// for randomness each time, and identifiers need to be unique, not secret.
QUuid newId();

QString uuidText(const QUuid &id);
// The same text written into `out` (no terminating zero), for binding without an allocation.
constexpr int uuidTextLength = 36;
void writeUuidText(const QUuid &id, char (&out)[uuidTextLength]);
QByteArray uuidBytes(const QUuid &id);
// Accepts the 36-character text form (any letter case) or 16 raw bytes.
std::optional<QUuid> parseUuid(const char *data, int size, bool isBlob);

// Stored UTF-8 text as a string that takes the room of its characters and no more: Qt's
// conversion sets aside one UTF-16 unit per byte, three times what a Chinese text needs, and
// the library keeps every transcript in memory. Otherwise the same as QString::fromUtf8.
QString textFromUtf8(const char *data, qsizetype size);

// "yyyy-MM-dd HH:mm:ss.SSS" in UTC; the local zone of the value does not matter.
QString dateText(const QDateTime &time);
// Reads the form above; also accepts a 'T' separator and missing seconds or milliseconds.
std::optional<QDateTime> parseDate(const char *data, int size);

} // namespace kv::db
