#pragma once

#include <QFile>
#include <QString>

#include <SQLiteCpp/Database.h>

// Overwrites the root page of a table of a database file with bytes that are no page at all,
// as a failing disk would: the schema still reads, every scan of that table fails with
// "database disk image is malformed". The file's change counter moves on, so a connection
// that is open on it drops what it cached and reads the damage too. True when written.
inline bool damageTable(const QString &path, const char *table)
{
    qint64 pageSize = 0, rootPage = 0;
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        pageSize = db.execAndGet("PRAGMA page_size").getInt64();
        SQLite::Statement root(db, "SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?");
        root.bind(1, table);
        if (!root.executeStep())
            return false;
        rootPage = root.getColumn(0).getInt64();
    }
    QFile file(path);
    if (pageSize <= 0 || rootPage < 2 || !file.open(QIODevice::ReadWrite) || !file.seek((rootPage - 1) * pageSize))
        return false;
    if (file.write(QByteArray(int(pageSize), char(0xff))) != pageSize)
        return false;
    // The header's change counter: four bytes at offset 24, big-endian.
    if (!file.seek(24))
        return false;
    QByteArray counter = file.read(4);
    if (counter.size() != 4)
        return false;
    counter[3] = char(quint8(counter[3]) + 1);
    if (counter[3] == 0)
        counter[2] = char(quint8(counter[2]) + 1);
    return file.seek(24) && file.write(counter) == 4;
}
