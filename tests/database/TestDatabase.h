/*
 * Gives each database test a migrated file of its own, together with ready-made rows and model
 * values. Constructing TestDatabase opens the file, and its SQL helpers then go through the read
 * or write of that one AppDatabase. The add helpers store rows at once, so a project must be added
 * before its videos. The make functions only build values in memory and leave storing them to the
 * test.
 */
#pragma once

#include "database/AppDatabase.h"
#include "database/Connection.h"
#include "database/RecordIO.h"
#include "LogCapture.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A fresh database file in a temporary folder, opened and migrated, with raw SQL
// helpers for arranging rows and looking at what repositories wrote.
struct TestDatabase
{
    // Must stay declared before db: members are destroyed in reverse order, so the database closes
    // before its folder is removed.
    QTemporaryDir dir;
    // A pointer, so that a test can reset it to close the file and still copy or change what lies
    // at path().
    std::unique_ptr<kv::AppDatabase> db;

    TestDatabase()
    {
        db = std::make_unique<kv::AppDatabase>(path());
        const auto opened = db->open();
        if (!opened)
            qFatal("cannot open test database: %s", qPrintable(opened.error().description()));
    }

    QString path() const { return dir.filePath(QStringLiteral("kelvarion.sqlite")); }
    kv::AppDatabase &operator*() { return *db; }

    // Runs SQL with bound arguments; fails the test on a database error.
    template <typename... Args> void exec(const char *sql, const Args &...args)
    {
        auto result = db->write([&](kv::Connection &c) { kv::rows::execute(c, sql, args...); });
        if (!result)
            qFatal("%s: %s", sql, qPrintable(result.error().description()));
    }

    // Hands the error back instead of aborting, for statements a test expects to be refused.
    template <typename... Args> kv::RepositoryResult<void> tryExec(const char *sql, const Args &...args)
    {
        return db->write([&](kv::Connection &c) { kv::rows::execute(c, sql, args...); });
    }

    template <typename... Args> qint64 count(const char *sql, const Args &...args)
    {
        // The result is dereferenced unchecked, so the query must be one that succeeds.
        return *db->read([&](kv::Connection &c) { return kv::rows::count(c, sql, args...); });
    }

    // The first column of every row, as text (NULL as "<null>").
    template <typename... Args> QStringList column(const char *sql, const Args &...args)
    {
        return *db->read([&](kv::Connection &c) {
            kv::Query query(c, sql);
            query.bindAll(args...);
            QStringList values;
            while (query.next())
                values << (query.isNull(0) ? QStringLiteral("<null>") : query.text(0));
            return values;
        });
    }

    QString addProject(const QString &id, const QString &createdAt = QStringLiteral("2024-01-01 00:00:00.000"))
    {
        exec("INSERT INTO projects (id, name, description, created_at, updated_at) VALUES (?, 'P', '', ?, ?)", id,
             createdAt, createdAt);
        return id;
    }

    QString addVideo(const QString &id, const QString &projectId,
                     const QString &createdAt = QStringLiteral("2024-01-01 00:00:00.000"))
    {
        // Columns left out here take their schema defaults, which columnDefaultsApply depends on.
        exec("INSERT INTO videos (id, project_id, title, duration, status, audio_extraction_status, created_at, "
             "updated_at) VALUES (?, ?, 'V', 60.0, 'not_started', 'idle', ?, ?)",
             id, projectId, createdAt, createdAt);
        return id;
    }
};

inline QString uuidText(int n)
{
    // Pads n to twelve decimal digits, so text order follows number order: 7 ends in 000000000007.
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

#include "model/VideoItem.h"

inline QDateTime at(int minutes)
{
    // Counts from a fixed UTC midnight: at(90) is 01:30 on 2024-01-01.
    return QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs(minutes * 60);
}

inline kv::Project makeProject(const QString &name, int createdMinute)
{
    kv::Project p;
    p.id = QUuid::createUuid();
    p.name = name;
    p.description = QStringLiteral("about ") + name;
    p.createdAt = p.updatedAt = at(createdMinute);
    return p;
}

inline kv::VideoItem makeVideo(const QString &title, int createdMinute)
{
    kv::VideoItem v;
    v.id = QUuid::createUuid();
    v.title = title;
    v.duration = 120.5;
    v.progress = 0.25;
    v.learningProgress = 0.5;
    v.status = kv::TranscriptionStatus::notStarted;
    v.fileURL = QUrl::fromLocalFile(QStringLiteral("/videos/") + title + QStringLiteral(".mp4"));
    v.createdAt = v.updatedAt = at(createdMinute);
    v.watchTime = 30;
    v.currentPosition = 12.5;
    return v;
}

inline kv::Transcript makeTranscript(const QStringList &texts)
{
    kv::Transcript t;
    t.id = QUuid::createUuid();
    // Segment 2 runs from 2.0 to 2.9 with 0.7 as its fifth value, which passes 1.0 from index 6
    // on.
    for (int i = 0; i < texts.size(); ++i)
        t.segments.append(
            {QUuid::createUuid(), double(i), double(i) + 0.9, texts[i], 0.5 + i / 10.0, QStringLiteral("A")});
    t.language = QStringLiteral("en");
    t.confidence = 0.8;
    t.createdAt = t.updatedAt = at(5);
    return t;
}
