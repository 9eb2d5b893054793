#pragma once

// Library files the application refuses to open, left at `path` as they would be found: another
// program's database ("foreign"), one written by a newer version ("newer", a migration this
// version does not know), and one of ours whose first page is damaged ("damaged"). True when made.

#include "database/AppDatabase.h"

#include <QFile>
#include <QString>

#include <SQLiteCpp/Database.h>

inline bool makeRefusedLibrary(const QString &path, const QString &kind)
{
    if (kind == QLatin1String("foreign")) {
        SQLite::Database notes(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        notes.exec("CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('mine')");
        return true;
    }
    {
        kv::AppDatabase ours(path);
        if (!ours.open().ok())
            return false;
    }
    if (kind == QLatin1String("newer")) {
        SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE);
        raw.exec("ALTER TABLE projects RENAME COLUMN name TO title;"
                 "INSERT INTO schema_migrations VALUES ('v2_rename_project_name')");
        return true;
    }
    if (kind != QLatin1String("damaged"))
        return kind == QLatin1String("ours");
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.seek(100) && file.write(QByteArray(3000, char(0xa5))) == 3000;
}
