/*
 * Exercises AppDatabase on real files: first open and migration, stored value formats,
 * constraints, access from several threads, and the refusal of files it must not alter. The
 * helpers at the top produce the files a crash or another running program leaves behind, and
 * snapshot captures a folder before and after an open so that the two can be compared byte for
 * byte. Each test works in temporary folders of its own. A test that points XDG_DATA_HOME at its
 * folder has to unset it afterwards, because the environment belongs to the whole process and
 * would steer later tests.
 */
#include "TestDatabase.h"

#include "DamagedDatabase.h"
#include "RefusedLibrary.h"

#include "database/DbValues.h"
#include "database/Schema.h"
#include "database/SettingsRecords.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimeZone>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

using namespace kv;

// Lets the enum travel inside a QVariant, which test data columns and QFETCH need for a type of
// our own. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(kv::DatabaseOpenError::Kind)

namespace {

// QFile::permissions also reports bits for the current user. Masking down to the owner, group and
// other bits keeps comparisons independent of who runs the tests.
const QFile::Permissions allModeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
    | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

// Every entry of a folder (links not followed): its kind, mode and bytes.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    const QDir dir(folder);
    // System brings in FIFOs and links whose target is missing, and Hidden brings in dot files.
    // The listing does not descend, so a subfolder counts only with its own mode.
    for (const QFileInfo &entry :
         dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // This is not the familiar Unix mode text: Qt gives each class its own hexadecimal digit,
        // so owner read and write, 0x6000, prints as 60000. It only has to differ when the mode
        // differs.
        QByteArray state = QByteArray::number(int(entry.permissions() & allModeBits), 8);
        // Asked first, because isDir and isFile follow a link and would describe its target
        // instead.
        if (entry.isSymLink()) {
            state += " link " + QFile::encodeName(entry.symLinkTarget());
        } else if (entry.isDir()) {
            state += " dir";
        } else if (entry.isFile()) {
            // A FIFO is not a regular file and so never gets here, where opening it for reading
            // would block.
            QFile file(entry.filePath());
            state += " file " + (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable"));
        } else {
            state += " other";
        }
        // Keyed by name, so a journal that appears or disappears changes the map just as altered
        // bytes do.
        entries.insert(entry.fileName(), state);
    }
    return entries;
}

// Leaves `path` as another program's WAL-mode database would be while it runs: `checkpointed`
// written into the file itself, `logged` only in the -wal beside it.
bool leaveWriteAheadLog(const QString &path, const char *checkpointed, const char *logged)
{
    // The live connection works under another name, so that path receives nothing but the two
    // copied files and no shared-memory file of the running database.
    const QString copy = path + QStringLiteral(".running");
    {
        SQLite::Database db(copy.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("PRAGMA journal_mode = WAL");
        // With a null checkpointed no SQL of the caller's is moved into the main file, and
        // whatever logged creates is found in the -wal alone.
        if (checkpointed) {
            db.exec(checkpointed);
            // TRUNCATE moves the whole log into the main file and empties it, so that the -wal
            // afterwards holds nothing but the effect of logged.
            db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        // Without this SQLite could move a long log into the main file by itself at a commit, and
        // the two copies would no longer differ as the caller asked.
        db.exec("PRAGMA wal_autocheckpoint = 0");
        db.exec(logged);
        // Copied while it is open: closing would checkpoint the log away.
        if (!QFile::copy(copy, path) || !QFile::copy(copy + QStringLiteral("-wal"), path + QStringLiteral("-wal")))
            return false;
    }
    // The block above has closed the connection by now. As the last one on that file it removed
    // its own -wal and -shm, so only the main copy is left to delete.
    return QFile::remove(copy);
}

// Makes `crashed` (and its journal) what a crash leaves in the middle of `statement` on the
// database `path`: the main file partly rewritten, the journal hot. `path` is left as it was.
bool interruptWrite(const QString &path, const char *statement, const QString &crashed)
{
    // Opened without the create flag, so path must already be a database; otherwise the
    // constructor throws. No other connection may hold a lock on it either.
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    // A one-page cache spills changed pages into the file before the commit.
    db.exec("PRAGMA cache_size = 1");
    // An explicit transaction keeps the journal on disk after the statement. In autocommit mode it
    // would be gone again before it could be copied.
    db.exec("BEGIN");
    // The statement has to change more pages than the small cache holds. One that touches a single
    // small row might spill nothing, and the copy would show no half-done write.
    db.exec(statement);
    // Both copies are taken while the transaction is open: the rollback below puts the old pages
    // back into path and deletes the journal.
    const bool copied = QFile::copy(path, crashed)
        && QFile::copy(path + QStringLiteral("-journal"), crashed + QStringLiteral("-journal"));
    db.exec("ROLLBACK");
    return copied;
}

// A hot journal of another database, as its crash leaves it, placed at `journal`. With many
// `tables`, that database's schema fills several pages, of which the journal holds only the
// first: rolled back into another file, it makes that file's pages part of the schema.
bool leaveRollbackJournal(const QString &path, const QString &journal, int tables = 0)
{
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE notes (body TEXT)");
        // Each row is 400 hexadecimal characters, so the table holds about 80,000 bytes over many
        // pages. The later UPDATE of every row is then sure to overflow the one-page cache.
        for (int i = 0; i < 200; ++i)
            db.exec("INSERT INTO notes VALUES (hex(randomblob(200)))");
        for (int i = 0; i < tables; ++i)
            db.exec(QStringLiteral("CREATE TABLE t%1 (x)").arg(i).toStdString());
    }
    const QString crashed = path + QStringLiteral(".crashed");
    if (!interruptWrite(path, "UPDATE notes SET body = 'other'", crashed))
        return false;
    // Only the journal is wanted, so the half-written main file is deleted. The rename fails if
    // something already lies at journal, since QFile::rename does not overwrite. The complete
    // database stays at path.
    return QFile::rename(crashed + QStringLiteral("-journal"), journal) && QFile::remove(crashed);
}

} // namespace

// QTest runs each private slot as a test, once per row when a slot of the same name ending in
// _data supplies rows. A failing QVERIFY or QCOMPARE returns from the function it stands in, so
// the lines after it do not run.
class TestAppDatabase : public QObject
{
    Q_OBJECT

private slots:
    void firstOpenCreatesFolderFileAndSchema()
    {
        QTemporaryDir dir;
        // Has to be set before databaseURL and before the default-constructed database is used, as
        // both take their location from it.
        qputenv("XDG_DATA_HOME", dir.path().toUtf8());
        const auto url = AppDatabase::databaseURL();
        QVERIFY(url.ok());
        QCOMPARE(*url, dir.path() + QStringLiteral("/kelvarion/kelvarion.sqlite"));

        {
            AppDatabase db; // default location, as the shared instance uses
            QVERIFY(!db.isOpen()); // nothing happens before the first access
            QVERIFY(!QFile::exists(*url));
            // No open() comes first: this read opens the file, creates the folder's database and
            // its tables, and only then counts. The 0 shows that the table exists and is empty.
            const auto projects =
                db.read([](Connection &c) { return rows::count(c, "SELECT COUNT(*) FROM projects"); });
            QVERIFY(projects.ok());
            QCOMPARE(*projects, 0);
            QVERIFY(QFile::exists(*url));

            const auto tables = db.read([](Connection &c) {
                QStringList names;
                // In a new database the rowid order of sqlite_master is the order of creation, so
                // the comparison below checks the sequence of schema::tables() as well as its
                // names. The migration table is left out because that list does not contain it.
                Query q(
                    c,
                    "SELECT name FROM sqlite_master WHERE type='table' AND name != 'schema_migrations' ORDER BY rowid");
                while (q.next())
                    names << q.text(0);
                return names;
            });
            QCOMPARE(*tables, schema::tables());
            const auto indexes = db.read([](Connection &c) {
                // The prefix keeps out the indexes SQLite makes by itself for primary keys and
                // unique columns, whose names start with sqlite_autoindex_.
                return rows::count(c, "SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name LIKE 'idx_%'");
            });
            QCOMPARE(*indexes, 9);
            QCOMPARE(*db.appliedMigrations(), QStringList{QStringLiteral("initial_setup")});
            // Stored for the second launch below, which looks for the name 'kept'.
            QVERIFY(db.write([](Connection &c) {
                          rows::execute(c,
                                        "INSERT INTO projects (id, name, description, created_at, updated_at) "
                                        "VALUES ('p', 'kept', '', 'x', 'x')");
                      }).ok());
        }

        // A second launch migrates nothing and finds the data of the first.
        AppDatabase again(*url);
        // The first database went out of scope above, so this one can see only what reached the
        // file.
        QVERIFY(again.open().ok());
        QCOMPARE(*again.appliedMigrations(), QStringList{QStringLiteral("initial_setup")});
        QCOMPARE(*again.read(
                     [](Connection &c) { return rows::count(c, "SELECT COUNT(*) FROM projects WHERE name = 'kept'"); }),
                 1);
        qunsetenv("XDG_DATA_HOME");
    }

    // Compares the complete log of a first open, then checks the lines that differ or must stay
    // the same when the same file is opened again.
    void openingLogsTheStartUpLines()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kelvarion.sqlite"));
        // Starts with schema_migrations, which schema::tables() leaves out, so this text is
        // spelled out and not built from that list.
        const QString tables = QStringLiteral(
            R"(📋 [AppDatabase] 已创建的表: ["schema_migrations", "projects", "videos", )"
            R"("transcripts", "transcript_segments", "summaries", "chat_messages", "subtitles", )"
            R"("subtitle_cues", "video_timestamps", "app_settings", "user_preferences", "learning_analytics"])");
        {
            // Created before the database, so that it is already listening when open() writes its
            // first line.
            LogCapture log;
            AppDatabase db(path);
            QVERIFY(db.open().ok());
            QCOMPARE(log.finish(),
                     (QStringList{"🔧 [AppDatabase] 开始初始化数据库...", "📁 [AppDatabase] 数据库路径: " + path,
                                  "📄 [AppDatabase] 数据库文件已存在: false", "✅ [AppDatabase] 数据库队列创建成功",
                                  "✅ 数据库表结构初始化完成（snake_case 标准）", "✅ [AppDatabase] 数据库迁移完成",
                                  tables, "✅ [AppDatabase] 数据库初始化成功: " + path}));
        }
        LogCapture log;
        AppDatabase again(path);
        QVERIFY(again.open().ok());
        const QStringList lines = log.finish();
        // value() gives an empty string for an index past the end, so a missing line fails the
        // comparison instead of crashing the test.
        QCOMPARE(lines.value(2), QStringLiteral("📄 [AppDatabase] 数据库文件已存在: true"));
        QCOMPARE(lines.value(3),
                 QStringLiteral("📊 [AppDatabase] 现有数据库文件大小: %1 字节").arg(QFileInfo(path).size()));
        QVERIFY(!lines.contains(QStringLiteral("✅ 数据库表结构初始化完成（snake_case 标准）"))); // nothing migrated
        // The index is 6 as in the first open: the file size adds a line before it, and the schema
        // line that is now absent takes one away.
        QCOMPARE(lines.value(6), tables);
    }

    // SQLite keeps foreign key enforcement per connection, so it is asked through the
    // application's own connection. The journal mode matters to the refusal tests as well: a
    // library in delete mode has no -wal of its own, so one lying beside it came from elsewhere.
    void connectionEnforcesForeignKeysWithDefaultJournal()
    {
        TestDatabase t;
        QCOMPARE(t.column("PRAGMA foreign_keys"), QStringList{QStringLiteral("1")});
        QCOMPARE(t.column("PRAGMA journal_mode"), QStringList{QStringLiteral("delete")});
    }

    void columnDefaultsApply()
    {
        TestDatabase t;
        t.addProject(uuidText(1));
        t.addVideo(uuidText(2), uuidText(1));
        // Joined into one text, a single NULL would make the whole result NULL and show up as
        // "<null>". The form 0.0 instead of 0 shows that the columns hold reals.
        QCOMPARE(
            t.column(
                "SELECT progress || ',' || learning_progress || ',' || watch_time || ',' || current_position FROM videos"),
            QStringList{QStringLiteral("0.0,0.0,0.0,0.0")});
        // Names its columns and leaves out is_enabled, so the 1 read below can only be the
        // default.
        t.exec("INSERT INTO subtitles (id, video_id, format, language, created_at, updated_at) "
               "VALUES ('s', ?, 'srt', 'zh-CN', 'x', 'x')",
               uuidText(2));
        QCOMPARE(t.column("SELECT is_enabled FROM subtitles"), QStringList{QStringLiteral("1")});
    }

    void keysAreUnique_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("app_settings") << QStringLiteral("app_settings");
        QTest::newRow("user_preferences") << QStringLiteral("user_preferences");
    }

    // The two rows share the key 'k' but have different ids, so it is the uniqueness of key and
    // not the primary key that refuses the second.
    void keysAreUnique()
    {
        QFETCH(QString, table);
        TestDatabase t;
        // A table name cannot be bound as a parameter and is therefore put into the text. The byte
        // array must outlive both calls, which receive only a pointer into it.
        const QByteArray insert =
            QStringLiteral("INSERT INTO %1 (id, key, value, updated_at) VALUES (?, 'k', 'v', 'x')").arg(table).toUtf8();
        QVERIFY(t.tryExec(insert.constData(), QStringLiteral("a")).ok());
        const auto second = t.tryExec(insert.constData(), QStringLiteral("b"));
        QVERIFY(!second.ok());
        QVERIFY(second.error().isConstraintViolation());
        // One row is left: the refused insert neither replaced the first nor added a second.
        QCOMPARE(t.count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table).toUtf8().constData()), 1);
    }

    void deletingAProjectCascadesToEveryDescendant()
    {
        TestDatabase t;
        // Builds two complete families with ids apart by tens: project 1 has video 11, transcript
        // 21 and subtitle 31, project 2 has 12, 22 and 32. After one project is deleted, 0 rows in
        // a table would mean too much went, and 2 too little.
        for (int p = 1; p <= 2; ++p) {
            const QString project = t.addProject(uuidText(p));
            const QString video = t.addVideo(uuidText(10 + p), project);
            const QString tr = uuidText(20 + p), sub = uuidText(30 + p);
            // These inserts name no columns, so their values follow the table definition in number
            // and order and have to change along with it.
            t.exec("INSERT INTO transcripts VALUES (?, ?, 'text', 'en', NULL, 'x', 'x')", tr, video);
            // Segments hang on the transcript, as cues hang on the subtitles, so the delete has to
            // reach one level below the video too.
            t.exec("INSERT INTO transcript_segments VALUES (?, ?, 0, 1, 'a', NULL, 0)", uuidText(40 + p), tr);
            t.exec("INSERT INTO summaries VALUES (?, ?, 'overview', '{}', 'completed', 'x', 'x')", uuidText(50 + p),
                   video);
            t.exec("INSERT INTO chat_messages VALUES (?, ?, 'hi', 1, 'x', 1, NULL)", uuidText(60 + p), video);
            t.exec("INSERT INTO subtitles VALUES (?, ?, 'srt', 'zh-CN', 1, NULL, 'x', 'x')", sub, video);
            t.exec("INSERT INTO subtitle_cues VALUES (?, ?, 0, 1, 'a', 0)", uuidText(70 + p), sub);
            t.exec("INSERT INTO video_timestamps VALUES (?, ?, 5, 'b', NULL, 'x')", uuidText(80 + p), video);
            t.exec("INSERT INTO learning_analytics VALUES (?, ?, 'play', 'x', NULL)", uuidText(90 + p), video);
        }
        t.exec("DELETE FROM projects WHERE id = ?", uuidText(1));
        for (const QString &table : schema::tables()) {
            // The two settings tables belong to no project and got no rows here, so the expected
            // count of 1 does not apply to them.
            if (table == QLatin1String("app_settings") || table == QLatin1String("user_preferences"))
                continue;
            const QByteArray sql = QStringLiteral("SELECT COUNT(*) FROM %1").arg(table).toUtf8();
            QVERIFY2(t.count(sql.constData()) == 1, qPrintable(table)); // only the other project's row is left
        }
    }

    void childWithoutParentIsRejected_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::newRow("summary") << QByteArray(
            "INSERT INTO summaries VALUES ('s', ?, 'overview', '{}', 'completed', 'x', 'x')");
        QTest::newRow("chat") << QByteArray("INSERT INTO chat_messages VALUES ('c', ?, 'hi', 1, 'x', 1, NULL)");
    }

    void childWithoutParentIsRejected()
    {
        QFETCH(QByteArray, sql);
        TestDatabase t;
        // The database is freshly made and holds no videos, so id 99 names no parent; the other
        // values are in order, which leaves the foreign key as the one reason to refuse.
        const auto result = t.tryExec(sql.constData(), uuidText(99));
        QVERIFY(!result.ok());
        QVERIFY(result.error().isForeignKeyViolation());
        QVERIFY(result.error().description().startsWith(QStringLiteral("数据库错误: ")));
    }

    void datesAreStoredAsUtcText_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("stored");
        // A fixed offset of 28,800 seconds, so the results depend neither on the machine's time
        // zone nor on its zone data.
        const QTimeZone east8(8 * 3600);
        QTest::newRow("08:30 at +08:00") << QDateTime(QDate(2024, 3, 5), QTime(8, 30, 0, 250), east8)
                                         << QStringLiteral("2024-03-05 00:30:00.250");
        // Crosses a month boundary in a leap year: 06:00 on March 1st less eight hours is 22:00 on
        // February 29th.
        QTest::newRow("06:00 at +08:00 is the day before")
            << QDateTime(QDate(2024, 3, 1), QTime(6, 0), east8) << QStringLiteral("2024-02-29 22:00:00.000");
        QTest::newRow("UTC") << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC)
                             << QStringLiteral("1999-12-31 23:59:59.999");
    }

    void datesAreStoredAsUtcText()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, stored);
        TestDatabase t;
        t.exec("INSERT INTO projects (id, name, description, created_at, updated_at) VALUES ('p', 'n', '', ?, ?)", time,
               time);
        // Checks the stored text itself. The round trip further down would also succeed with
        // another format, as long as writing and reading agreed on it.
        QCOMPARE(t.column("SELECT created_at FROM projects"), QStringList{stored});
        const auto back = (*t).read([](Connection &c) {
            Query q(c, "SELECT created_at FROM projects");
            q.next();
            return q.date(0);
        });
        // QDateTime compares moments in time, so the UTC value read back equals the original at
        // +08:00 although their offsets differ.
        QCOMPARE(*back, time);
    }

    void dateTextParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: rejected
        QTest::newRow("stored form") << "2024-05-06 07:08:09.123"
                                     << QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 123), Qt::UTC);
        QTest::newRow("T separator") << "2024-05-06T07:08:09.123"
                                     << QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 123), Qt::UTC);
        QTest::newRow("no millis") << "2024-05-06 07:08:09" << QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
        QTest::newRow("minutes only") << "2024-05-06 07:08" << QDateTime(QDate(2024, 5, 6), QTime(7, 8), Qt::UTC);
        QTest::newRow("date only") << "2024-05-06" << QDateTime(QDate(2024, 5, 6), QTime(0, 0), Qt::UTC);
        // Well formed, but there is no such day: the parser has to check the calendar and not just
        // the digits. The default QDateTime is invalid and so marks the row as one to reject.
        QTest::newRow("February 30th") << "2024-02-30 00:00:00.000" << QDateTime();
        // ISO 8601 knows 24:00 as the end of a day, but it is refused here.
        QTest::newRow("hour 24") << "2024-02-03 24:00:00.000" << QDateTime();
        QTest::newRow("letters") << "yesterday" << QDateTime();
        QTest::newRow("empty") << "" << QDateTime();
        QTest::newRow("trailing garbage") << "2024-05-06 07:08:09.12x" << QDateTime();
    }

    void dateTextParsing()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        // The samples are plain ASCII, so one byte stands for one character. The length is passed
        // along, and the empty sample arrives as length 0.
        const QByteArray bytes = text.toLatin1();
        const auto parsed = db::parseDate(bytes.constData(), int(bytes.size()));
        // Compares acceptance first, so a text wrongly accepted fails just like one wrongly
        // rejected. The value is looked at only when there is one.
        QCOMPARE(parsed.has_value(), expected.isValid());
        if (parsed)
            QCOMPARE(*parsed, expected);
    }

    void storedTextsDecodeAsQtDoesInTheRoomTheyNeed_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        const QByteArray chinese = QByteArrayLiteral("这是一段用于测试的转录文本。");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("plain") << QByteArrayLiteral("plain words");
        QTest::newRow("chinese") << chinese;
        QTest::newRow("mixed") << QByteArrayLiteral("转录 with English 文本");
        // Four bytes in UTF-8 that become two UTF-16 units, a surrogate pair.
        QTest::newRow("outside the basic plane") << QByteArrayLiteral("\xF0\x9F\x98\x80 smile");
        QTest::newRow("leading byte order mark") << QByteArrayLiteral("\xEF\xBB\xBFtext");
        QTest::newRow("two byte order marks") << QByteArrayLiteral("\xEF\xBB\xBF\xEF\xBB\xBFtext");
        // The literal is split because a hexadecimal escape takes in every hexadecimal digit that
        // follows: without the break, the b would be read as part of the last escape. The same
        // goes for the invalid byte below.
        QTest::newRow("byte order mark inside") << QByteArrayLiteral("a\xEF\xBB\xBF"
                                                                     "b");
        QTest::newRow("byte order mark alone") << QByteArrayLiteral("\xEF\xBB\xBF");
        QTest::newRow("invalid byte") << QByteArrayLiteral("a\xFF"
                                                           "b");
        QTest::newRow("lone continuation") << QByteArrayLiteral("\x80x");
        // Two bytes of a character that needs three, with nothing after them, so a decoder that
        // trusts the first byte would read past the end.
        QTest::newRow("cut short at the end") << QByteArrayLiteral("end\xE4\xB8");
        // An encoding of a slash in two bytes where one is enough; UTF-8 forbids it, so it must
        // not decode to a slash.
        QTest::newRow("overlong") << QByteArrayLiteral("\xC0\xAF");
        // The length is given because the constructor would otherwise stop at the zero byte and
        // keep only the a.
        QTest::newRow("embedded zero") << QByteArray("a\0b", 3);
        QTest::newRow("long transcript") << chinese.repeated(5000);
        // The sentence is 14 characters in 42 bytes, so this row has 1,260,000 bytes that decode
        // to 420,000 units, against 210,000 bytes in the row before.
        QTest::newRow("longer than the room kept") << chinese.repeated(30000);
    }

    void storedTextsDecodeAsQtDoesInTheRoomTheyNeed()
    {
        QFETCH(QByteArray, utf8);
        // Qt's own decoder sets the expected result, also for malformed input, so no replacement
        // rules are written down here.
        const QString expected = QString::fromUtf8(utf8);
        // Also after a longer text: what that left in the thread's room must not show.
        const QByteArray longer = QByteArray("x").repeated(utf8.size() + 100);
        for (const QByteArray &before : {QByteArray(), longer}) {
            // The result is dropped on purpose; the call matters only for what it leaves in the
            // room the thread keeps.
            db::textFromUtf8(before.constData(), before.size());
            // For the 42-byte Chinese sentence this yields 14 units. A string that kept a unit per
            // byte would have room for 42 and miss the limit of 22 below.
            const QString text = db::textFromUtf8(utf8.constData(), utf8.size());
            QCOMPARE(text, expected);
            // Compared separately because a null and an empty QString count as equal.
            QCOMPARE(text.isNull(), expected.isNull());
            // Held for every video: no room past its characters (Qt sets aside a unit per byte).
            QVERIFY2(text.capacity() <= text.size() + 8,
                     qPrintable(QStringLiteral("%1 units of room for %2").arg(text.capacity()).arg(text.size())));
        }
        // And so a column reads back.
        TestDatabase t;
        (*t).write([&](Connection &c) {
            // Bound as a blob and cast in SQL, so the exact bytes reach the text column, including
            // invalid sequences and the embedded zero.
            Query q(c, "INSERT INTO app_settings VALUES ('s', 'k', CAST(? AS TEXT), 'x')");
            q.bindBlob(1, utf8);
            q.run();
        });
        const auto read = (*t).read([](Connection &c) {
            Query q(c, "SELECT value FROM app_settings");
            q.next();
            return q.text(0);
        });
        QCOMPARE(*read, expected);
        QVERIFY(read->capacity() <= read->size() + 8);
    }

    void identifiersAreLowerCaseTextButPreferenceIdsAreBlobs()
    {
        TestDatabase t;
        const QUuid id = QUuid::createUuid();
        t.exec("INSERT INTO projects (id, name, description, created_at, updated_at) VALUES (?, 'n', '', 'x', 'x')",
               id);
        const QString stored = t.column("SELECT id FROM projects").value(0);
        // 32 hexadecimal digits and four hyphens, so the text is stored without braces.
        QCOMPARE(stored.size(), 36);
        QCOMPARE(stored, stored.toLower());
        // SQLite compares text by case unless told otherwise, so an id in upper case finds no row.
        // This is why the form written must be the same everywhere.
        QCOMPARE(t.count("SELECT COUNT(*) FROM projects WHERE id = ?", id.toString(QUuid::WithoutBraces).toUpper()), 0);

        const auto preference = UserPreferenceRecord::make(QStringLiteral("autoSaveInterval"), 30);
        QVERIFY((*t).write([&](Connection &c) { rows::insert(c, preference); }).ok());
        // The length of a blob counts bytes: the id is kept as its 16 raw bytes and not as 36
        // characters of text.
        QCOMPARE(t.column("SELECT typeof(id) || ':' || length(id) FROM user_preferences"),
                 QStringList{QStringLiteral("blob:16")});
        // Reads through the record type, so the blob has to turn back into the same identifier.
        const auto back = (*t).read([](Connection &c) {
            return rows::fetch<UserPreferenceRecord>(c, rows::selectSql<UserPreferenceRecord>(""));
        });
        QCOMPARE(back->at(0).id, preference.id);
    }

    void failedWriteLeavesNothing()
    {
        TestDatabase t;
        const auto result = (*t).write([](Connection &c) {
            rows::execute(
                c,
                "INSERT INTO projects (id, name, description, created_at, updated_at) VALUES ('p', 'n', '', 'x', 'x')");
            // Thrown after an insert that succeeded, so the transaction already holds a row. The
            // exception must not leave write(): it comes back as the result's error, with the row
            // rolled back.
            throw DatabaseFailure(RepositoryError::validationError(QStringLiteral("stop")));
        });
        QVERIFY(!result.ok());
        QCOMPARE(result.error().description(), QStringLiteral("验证错误: stop"));
        QCOMPARE(t.count("SELECT COUNT(*) FROM projects"), 0);
    }

    void nestedAccessFailsInsteadOfHanging()
    {
        TestDatabase t;
        AppDatabase &db = *t;
        // The inner read starts while the outer one still occupies the database. Accesses run one
        // at a time, so waiting for its turn would mean waiting for itself; it has to return an
        // error at once, and the outer read still succeeds.
        const auto outer = db.read([&](Connection &) { return db.read([](Connection &) { return 1; }).ok(); });
        QVERIFY(outer.ok());
        QVERIFY(!*outer);
    }

    // The end of the process does not wait for ever on work blocked on the file (a mount that
    // went away, here a pipe nobody writes to): after its grace the database leaves that work
    // to the end of the process, with the connection it may still use.
    void workBlockedOnTheFileIsLeftAtTheEnd()
    {
        QTemporaryDir dir;
        const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("blocked")));
        QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
        auto db = std::make_unique<AppDatabase>(dir.filePath(QStringLiteral("kelvarion.sqlite")));
        QVERIFY(db->open().ok());
        // Shared with the queued work by value, so the flag still exists if that work wakes up
        // after this function has returned.
        auto opened = std::make_shared<std::atomic<bool>>(false);
        db->dbQueue().run([fifo, opened] {
            QFile pipe(QFile::decodeName(fifo));
            (void)pipe.open(QIODevice::ReadOnly); // blocks until a writer comes
            *opened = true;
        });
        // Only reports that the work is still running when the 50 milliseconds are over; finish()
        // below is the call that gives up on it.
        QVERIFY(!db->dbQueue().waitForDone(std::chrono::milliseconds(50)));
        QVERIFY(!db->dbQueue().finish(std::chrono::milliseconds(50)));
        QVERIFY(!db->dbQueue().finish(DatabaseQueue::quitGrace)); // left already: not waited for again
        db.reset(); // returns, the work still blocked
        QVERIFY(!*opened);

        // Lets the blocked work go on: opening the write end completes its open, and closing it
        // again gives the reader end of file. Without a waiting reader this open would itself
        // block.
        const int writer = ::open(fifo.constData(), O_WRONLY | O_CLOEXEC);
        QVERIFY(writer >= 0);
        ::close(writer);
        // Polled, since the work sets the flag on its own thread some time after the pipe opens.
        QTRY_VERIFY(opened->load());
    }

    void callersOnSeveralThreadsAreSerialized()
    {
        TestDatabase t;
        t.exec("INSERT INTO app_settings VALUES ('c', 'counter', '0', 'x')");
        // Counts the callbacks running at the moment. fetch_add returns the value before adding,
        // so anything but 0 means that another one was still inside.
        std::atomic<int> inside{0};
        std::atomic<bool> overlapped{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            // The threads record trouble in atomics and leave the checks to the test's own thread:
            // a QVERIFY in here would only return from this lambda.
            threads.emplace_back([&] {
                for (int n = 0; n < 25; ++n) {
                    (*t).write([&](Connection &c) {
                        if (inside.fetch_add(1) != 0)
                            overlapped = true;
                        // Read, yield, write back: lost updates show any interleaving.
                        const qint64 value =
                            rows::count(c, "SELECT CAST(value AS INTEGER) FROM app_settings WHERE key = 'counter'");
                        std::this_thread::yield();
                        rows::execute(c, "UPDATE app_settings SET value = ? WHERE key = 'counter'",
                                      QString::number(value + 1));
                        inside.fetch_sub(1);
                    });
                }
            });
        }
        // All are joined before the first check, because destroying a thread that is still
        // joinable ends the process.
        for (auto &thread : threads)
            thread.join();
        QVERIFY(!overlapped);
        // Eight threads with 25 increments each make 200. Two overlapping callbacks could read the
        // same value and lose one.
        QCOMPARE(t.column("SELECT value FROM app_settings"), QStringList{QStringLiteral("200")});
    }

    void unusableFileEndsTheProcessNamingIt_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("database path is a folder") << "folder";
        QTest::newRow("data folder is a file") << "file";
        // SQLite would open it read-only without a word, and every save would fail later.
        QTest::newRow("database file is read-only") << "read-only";
    }

    // Runs the start-up in a process of its own, because what is tested is how that process ends:
    // its exit code and its last line of output.
    void unusableFileEndsTheProcessNamingIt()
    {
        QFETCH(QString, obstacle);
        QTemporaryDir dir;
        const QString database = dir.filePath(QStringLiteral("kelvarion/kelvarion.sqlite"));
        QString expectedName = database;
        // KV_OPEN_PROBE has to be defined as a string literal that names the program to run.
        QStringList command{QStringLiteral(KV_OPEN_PROBE)};
        if (obstacle == QLatin1String("file")) {
            // A plain file where the data folder should be. The folder cannot be made, so the
            // message is expected to name this path and not the database's.
            QFile blocker(dir.filePath(QStringLiteral("kelvarion")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            expectedName = dir.filePath(QStringLiteral("kelvarion"));
        } else if (obstacle == QLatin1String("folder")) {
            // Creates the database path itself as a directory, together with its parent.
            QVERIFY(QDir().mkpath(database));
        } else {
            // The library is made by a normal open first, so that its permissions are the only
            // obstacle. The temporary database is gone at the end of the statement, before the
            // mode changes.
            QVERIFY(AppDatabase(database).open().ok());
            QVERIFY(QFile::setPermissions(database, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            // Permission bits do not hold back root: run the application as an ordinary user then.
            const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
            // QTemporaryDir makes its folder for the owner alone, so another user could not even
            // reach the database inside without this.
            QVERIFY(QFile::setPermissions(dir.path(), everyone));
            QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("kelvarion")), everyone));
            if (geteuid() == 0)
                command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                                      QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")}
                    + command;
        }
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path());
        probe.setProcessEnvironment(env);
        // The list is passed by reference and has lost its first entry by the time start() runs,
        // so the program does not show up among its own arguments.
        probe.start(command.takeFirst(), command);
        QVERIFY(probe.waitForFinished(30000));
        // A crash or an abort would also end the process, but not with a normal exit; the failure
        // has to be an orderly one.
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), EXIT_FAILURE);
        const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'));
        QVERIFY(lines.filter(QStringLiteral("❌ [AppDatabase] 数据库初始化失败: ")).size() == 1);
        // The process's own last word, one line naming the file.
        const QStringList stop = lines.filter(QRegularExpression(QStringLiteral("^❌ 数据库初始化失败: ")));
        QCOMPARE(stop.size(), 1);
        QVERIFY2(stop.first().contains(expectedName), qPrintable(stop.first()));
        if (obstacle == QLatin1String("read-only"))
            QVERIFY2(stop.first().contains(QStringLiteral("只读")), qPrintable(stop.first()));
    }

    // The library is the user's own: its folder and file are closed to everyone else.
    void privateFilesAreForTheirOwnerOnly()
    {
        QTemporaryDir dir;
        qputenv("XDG_DATA_HOME", dir.path().toUtf8());
        const auto url = AppDatabase::databaseURL();
        qunsetenv("XDG_DATA_HOME");
        QVERIFY(url.ok());
        const auto owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        const auto mask = owner | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::WriteOther | QFile::ExeOther;
        // Checked before any AppDatabase exists: asking for the location is enough to create the
        // folder, already closed to others.
        QCOMPARE(QFile::permissions(QFileInfo(*url).absolutePath()) & mask, owner);
        {
            AppDatabase db(*url);
            QVERIFY(db.open().ok());
        }
        QCOMPARE(QFile::permissions(*url) & mask, QFile::ReadOwner | QFile::WriteOwner);

        // A file left readable by an earlier version is closed at the next open; an owner's
        // read-only choice is kept (and refused).
        QVERIFY(
            QFile::setPermissions(*url, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        {
            AppDatabase db(*url);
            QVERIFY(db.open().ok());
        }
        QCOMPARE(QFile::permissions(*url) & mask, QFile::ReadOwner | QFile::WriteOwner);

        // A database file given by path in a folder that is not the application's leaves that
        // folder as it is (a shared folder such as /tmp must stay open to others).
        QTemporaryDir shared;
        const auto open = owner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(shared.path(), open));
        {
            AppDatabase db(shared.filePath(QStringLiteral("elsewhere.sqlite")));
            QVERIFY(db.open().ok());
        }
        QCOMPARE(QFile::permissions(shared.path()) & mask, open);
        QCOMPARE(QFile::permissions(shared.filePath(QStringLiteral("elsewhere.sqlite"))) & mask,
                 QFile::ReadOwner | QFile::WriteOwner);
        // A folder made for it is private.
        {
            // The folder "made" does not exist yet, unlike the shared one around it, so it is
            // created by this open.
            AppDatabase db(shared.filePath(QStringLiteral("made/here.sqlite")));
            QVERIFY(db.open().ok());
        }
        QCOMPARE(QFile::permissions(shared.filePath(QStringLiteral("made"))) & mask, owner);
    }

    // A library refused (another program's, a newer version's, damaged) leaves the data folder
    // the user made exactly as it was, its mode included; only an accepted one closes it.
    void aRefusedLibraryLeavesItsDataFolderAsItWas_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("another program's") << "foreign" << false;
        QTest::newRow("a newer version's") << "newer" << false;
        QTest::newRow("damaged") << "damaged" << false;
        QTest::newRow("ours") << "ours" << true;
    }

    void aRefusedLibraryLeavesItsDataFolderAsItWas()
    {
        QFETCH(QString, library);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("kelvarion"));
        const QString path = folder + QStringLiteral("/kelvarion.sqlite");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(makeRefusedLibrary(path, library));
        // Group access is the part to watch: it has to survive a refusal and has to go when the
        // library is accepted.
        const auto shared = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;
        QVERIFY(QFile::setPermissions(folder, shared));
        // Taken after the mode was set, so it is the very state that open() finds.
        const auto before = snapshot(folder);

        qputenv("XDG_DATA_HOME", dir.path().toUtf8());
        {
            AppDatabase db;
            QCOMPARE(db.open().ok(), accepted);
        }
        qunsetenv("XDG_DATA_HOME");
        if (accepted) {
            QCOMPARE(QFile::permissions(folder) & allModeBits, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else {
            // The snapshot lists what lies in the folder but not the folder's own mode, which is
            // therefore compared separately.
            QCOMPARE(QFile::permissions(folder) & allModeBits, shared);
            QCOMPARE(snapshot(folder), before);
        }
    }

    // A data folder that is a link to a shared folder: the library is made there, or refused
    // there, and the shared folder keeps its mode either way; only a folder made here is closed.
    void aLinkedDataFolderKeepsItsMode_data()
    {
        QTest::addColumn<bool>("foreign");
        QTest::newRow("a new library in it") << false;
        QTest::newRow("another program's file in it") << true;
    }

    void aLinkedDataFolderKeepsItsMode()
    {
        QFETCH(bool, foreign);
        QTemporaryDir dir;
        const QString shared = dir.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(shared) && QDir().mkpath(dir.filePath(QStringLiteral("data"))));
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther;
        // Open to everyone for reading, so any tightening through the link would show.
        QVERIFY(QFile::setPermissions(shared, open));
        if (foreign) {
            SQLite::Database notes(QDir(shared).filePath(QStringLiteral("kelvarion.sqlite")).toStdString(),
                                   SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            notes.exec("CREATE TABLE notes (body TEXT)");
        }
        const QString folder = dir.filePath(QStringLiteral("data/kelvarion"));
        // The first argument is the target and the second the new link, so the data folder itself
        // is the link and the database path leads through it into the shared folder.
        QVERIFY(QFile::link(shared, folder));
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        {
            AppDatabase db;
            const auto opened = db.open();
            QCOMPARE(opened.ok(), !foreign);
            if (foreign)
                QCOMPARE(opened.error().kind(), DatabaseOpenError::Kind::foreign);
        }
        qunsetenv("XDG_DATA_HOME");
        QCOMPARE(QFile::permissions(shared) & allModeBits, open);
        // The link must not have been replaced by a real folder of the same name.
        QVERIFY(QFileInfo(folder).isSymLink());
    }

    // Another program holds the file's lock: an open that may wait only a moment is refused as
    // locked and changes nothing; once the lock goes it opens, and then waits out a short hold
    // as every access does.
    void aLockedFileIsRefusedForNowAndOpensLater()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kelvarion.sqlite"));
        {
            AppDatabase made(path);
            QVERIFY(made.open().ok());
        }
        // A raw connection in the same process plays the other program.
        auto other = std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE);
        // Takes the lock at once and not at the first write. In delete mode it also keeps readers
        // out, so the open cannot even look at the schema.
        other->exec("BEGIN EXCLUSIVE");
        // Taken while the lock is held, so both snapshots see the file in the same situation.
        const auto before = snapshot(dir.path());
        AppDatabase db(path);
        const auto held = db.open(std::chrono::milliseconds(200));
        QVERIFY(!held.ok());
        QCOMPARE(held.error().kind(), DatabaseOpenError::Kind::locked);
        QVERIFY(!db.isOpen());
        QCOMPARE(snapshot(dir.path()), before);
        other->exec("COMMIT");
        // The same object that was refused is used again: a refusal for a lock is not remembered.
        QVERIFY(db.open(std::chrono::milliseconds(200)).ok());

        other->exec("BEGIN EXCLUSIVE");
        // The lock lasts a second while the write below waits. From here until the join the raw
        // connection belongs to this thread alone.
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            other->exec("COMMIT");
        });
        const auto written =
            db.write([](Connection &c) { rows::execute(c, "INSERT INTO app_settings VALUES ('a', 'k', 'v', 'x')"); });
        // Joined before the result is checked, since a failing check returns and would destroy a
        // joinable thread.
        release.join();
        QVERIFY2(written.ok(), qPrintable(written.ok() ? QString() : written.error().description()));
    }

    // Files that are not this version's own are refused, naming the file (and what lies beside
    // it), and left exactly as they were with everything beside them: no table, no migration
    // row, no journal mode, no journal written or removed, no mode changed.
    void filesThatAreNotOursAreLeftUntouched_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<DatabaseOpenError::Kind>("kind");
        QTest::addColumn<QString>("reason"); // a part of it
        using Kind = DatabaseOpenError::Kind;
        QTest::newRow("another program's database") << "other" << Kind::foreign << "schema_migrations";
        QTest::newRow("another program's projects table") << "projects" << Kind::foreign << "schema_migrations";
        QTest::newRow("our tables without a migration record") << "unrecorded" << Kind::foreign << "多出的表";
        QTest::newRow("a table added by someone else") << "extra" << Kind::foreign << "多出的表: notes";
        QTest::newRow("a column renamed") << "renamed" << Kind::foreign << "projects";
        QTest::newRow("a newer version") << "newer" << Kind::newer << "v2_rename_project_name";
        // Our tables and something we never make: a trigger would run inside our writes.
        QTest::newRow("our tables with another program's trigger")
            << "trigger" << Kind::foreign << "trigger audit ON projects";
        QTest::newRow("our tables with another program's view") << "our view" << Kind::foreign << "view mine";
        QTest::newRow("our tables with another program's index") << "index" << Kind::foreign << "index by_name";
        QTest::newRow("our tables with a user_version") << "our user_version" << Kind::foreign << "user_version 为 7";
        QTest::newRow("our tables with an application_id")
            << "our application_id" << Kind::foreign << "application_id 为 1234";
        // The reasons of this row and the next are SQLite's own words, so they show that its error
        // text is passed on in the message.
        QTest::newRow("random bytes") << "random" << Kind::unreadable << "not a database";
        QTest::newRow("truncated") << "truncated" << Kind::unreadable << "malformed";
        // Without a table, still another program's: nothing of ours may be written into it.
        QTest::newRow("only a view") << "view" << Kind::foreign << "view mine";
        QTest::newRow("only a user_version") << "user_version" << Kind::foreign << "user_version 为 7";
        QTest::newRow("only an application_id") << "application_id" << Kind::foreign << "application_id 为 1234";
        // SQLite would read the log, and closing the refused connection would checkpoint it
        // into the file and delete it.
        QTest::newRow("another program's database in WAL mode")
            << "foreign wal" << Kind::foreign << "kelvarion.sqlite-wal 也未改动";
        QTest::newRow("another program's new database, all in its log")
            << "foreign wal only" << Kind::strayJournal << "kelvarion.sqlite-wal";
        // The library is ours, the log beside it is not: this application never writes one.
        QTest::newRow("our 200-video library with another database's -wal")
            << "stray wal" << Kind::strayJournal << "kelvarion.sqlite-wal";
        // Rolled back, another database's journal would make another file of ours.
        QTest::newRow("our library with another database's -journal")
            << "stray journal" << Kind::strayJournal << "kelvarion.sqlite-journal";
        // Its schema garbled by our own pages: SQLite's words about it run to many lines.
        QTest::newRow("our library with another database's -journal that garbles its schema")
            << "garbling journal" << Kind::strayJournal << "回滚后它不再是本应用的数据库";
        // A name read from the file is quoted as one short printable line.
        QTest::newRow("a table of someone else's named with control characters")
            << "control name" << Kind::foreign << "多出的表: evil ?[2J name";
        QTest::newRow("another program's database with a -journal")
            << "foreign journal" << Kind::foreign << "kelvarion.sqlite-journal 也未改动";
        // An empty file would take the journal for a void one and delete it.
        QTest::newRow("no file, only a -journal") << "journal alone" << Kind::strayJournal << "数据库文件不存在";
        QTest::newRow("an empty file with a -wal") << "empty with wal" << Kind::strayJournal << "kelvarion.sqlite-wal";
    }

    void filesThatAreNotOursAreLeftUntouched()
    {
        QFETCH(QString, fixture);
        QFETCH(DatabaseOpenError::Kind, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kelvarion.sqlite"));
        // The connection is closed when the lambda returns, so no lock or journal of the
        // preparation is left.
        const auto sql = [&](const char *statements) {
            SQLite::Database raw(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            raw.exec(statements);
        };
        // Makes a real library through the application itself. Every project carries a
        // 200-character description, so 300 of them come to more than 60,000 bytes, enough pages
        // for the truncated and stray journal fixtures.
        const auto ours = [&](int projects) {
            AppDatabase db(path);
            QVERIFY(db.open().ok());
            QVERIFY(db.write([&](Connection &c) {
                          for (int i = 0; i < projects; ++i)
                              rows::execute(c,
                                            "INSERT INTO projects (id, name, description, created_at, updated_at) "
                                            "VALUES (?, 'P', ?, 'x', 'x')",
                                            uuidText(i), QString(200, QLatin1Char('d')));
                      }).ok());
        };
        // The other database is built in a subfolder, so that its files do not lie beside the
        // library except for the one that is moved or copied there on purpose.
        const QString other = dir.filePath(QStringLiteral("other/other.sqlite"));
        QVERIFY(QDir().mkpath(QFileInfo(other).path()));
        if (fixture == QLatin1String("other")) {
            sql("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes (body) VALUES ('mine')");
        } else if (fixture == QLatin1String("projects")) {
            sql("CREATE TABLE projects (id TEXT PRIMARY KEY, title TEXT); INSERT INTO projects VALUES ('1', 'mine')");
        } else if (fixture == QLatin1String("unrecorded")) {
            ours(1);
            // The tables stay exactly ours; only the record that says who made them is gone.
            sql("DELETE FROM schema_migrations");
        } else if (fixture == QLatin1String("extra")) {
            ours(1);
            sql("CREATE TABLE notes (body TEXT)");
        } else if (fixture == QLatin1String("renamed")) {
            ours(1);
            sql("ALTER TABLE projects RENAME COLUMN name TO title");
        } else if (fixture == QLatin1String("newer")) {
            ours(1);
            // The same renamed column as in the fixture above, but now with a migration on record
            // that this version does not know. That record turns the refusal from foreign to
            // newer.
            sql("ALTER TABLE projects RENAME COLUMN name TO title;"
                "INSERT INTO schema_migrations VALUES ('v2_rename_project_name')");
        } else if (fixture == QLatin1String("trigger")) {
            ours(1);
            // The trigger needs its table while it is being created. Dropping that table
            // afterwards leaves the trigger in place, as it belongs to projects, so the trigger is
            // the only thing added.
            sql("CREATE TABLE audit_log (what TEXT);"
                "CREATE TRIGGER audit AFTER INSERT ON projects BEGIN INSERT INTO audit_log VALUES (new.name); END;"
                "DROP TABLE audit_log");
        } else if (fixture == QLatin1String("our view")) {
            ours(1);
            sql("CREATE VIEW mine AS SELECT name FROM projects");
        } else if (fixture == QLatin1String("index")) {
            ours(1);
            sql("CREATE INDEX by_name ON projects(name)");
        } else if (fixture == QLatin1String("our user_version")) {
            ours(1);
            sql("PRAGMA user_version = 7");
        } else if (fixture == QLatin1String("our application_id")) {
            ours(1);
            sql("PRAGMA application_id = 1234");
        } else if (fixture == QLatin1String("random")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A fixed seed, so every run writes the same bytes.
            QRandomGenerator bytes(20);
            for (int i = 0; i < 16384; ++i)
                file.write(QByteArray::number(bytes.generate(), 36));
        } else if (fixture == QLatin1String("truncated")) {
            ours(300);
            QFile file(path);
            // The first pages survive, so the file still looks like a database, while its header
            // records twice as many pages as are left.
            QVERIFY(file.resize(file.size() / 2));
        } else if (fixture == QLatin1String("view")) {
            sql("CREATE VIEW mine AS SELECT 1 AS one");
        } else if (fixture == QLatin1String("user_version")) {
            sql("PRAGMA user_version = 7");
        } else if (fixture == QLatin1String("application_id")) {
            sql("PRAGMA application_id = 1234");
        } else if (fixture == QLatin1String("foreign wal")) {
            // The table is in the main file and the row only in the log, so a checkpoint at
            // closing would change the one and remove the other.
            QVERIFY(
                leaveWriteAheadLog(path, "CREATE TABLE notes (body TEXT)", "INSERT INTO notes VALUES ('in the log')"));
        } else if (fixture == QLatin1String("foreign wal only")) {
            QVERIFY(leaveWriteAheadLog(path, nullptr, "CREATE TABLE notes (body TEXT)"));
        } else if (fixture == QLatin1String("stray wal")) {
            TestDatabase built;
            built.addProject(uuidText(1));
            for (int i = 0; i < 200; ++i)
                built.addVideo(uuidText(100 + i), uuidText(1));
            // Closes the library so that the copy is a finished file with nothing pending. The
            // folder stays, since only the database is reset.
            built.db.reset();
            QVERIFY(QFile::copy(built.path(), path));
            QVERIFY(leaveWriteAheadLog(other, nullptr, "CREATE TABLE notes (body TEXT)"));
            // Only the log is brought over; the main file it belongs to is thrown away with its
            // folder.
            QVERIFY(QFile::copy(other + QStringLiteral("-wal"), path + QStringLiteral("-wal")));
        } else if (fixture == QLatin1String("stray journal")) {
            ours(300);
            QVERIFY(leaveRollbackJournal(other, path + QStringLiteral("-journal")));
        } else if (fixture == QLatin1String("garbling journal")) {
            ours(300);
            // Counts from 1 to 300 and adds a preference row for each, so the library has further
            // pages of plain data. The journal's schema, spread over 200 tables, points at page
            // numbers that hold such data in this file.
            sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                "INSERT INTO user_preferences SELECT randomblob(16), 'k' || i, hex(randomblob(50)), 'x' FROM n");
            QVERIFY(leaveRollbackJournal(other, path + QStringLiteral("-journal"), 200));
        } else if (fixture == QLatin1String("control name")) {
            ours(1);
            // The name holds a newline, an escape character and a tab. The expected reason shows
            // the newline and tab as spaces and the escape as a question mark. The thousand x
            // characters would push the message past its limit of 400 if it were not shortened.
            sql(QStringLiteral("CREATE TABLE \"evil\n\x1b[2J\tname%1\" (x)")
                    .arg(QString(1000, QLatin1Char('x')))
                    .toUtf8()
                    .constData());
        } else if (fixture == QLatin1String("foreign journal")) {
            // Leaves the other program's complete database at path, so here the main file and the
            // journal belong together and the file is refused for being foreign.
            QVERIFY(leaveRollbackJournal(path, dir.filePath(QStringLiteral("journal.copy"))));
            QVERIFY(QFile::rename(dir.filePath(QStringLiteral("journal.copy")), path + QStringLiteral("-journal")));
        } else if (fixture == QLatin1String("journal alone")) {
            // Nothing is created at path, so the journal stands alone.
            QVERIFY(leaveRollbackJournal(other, path + QStringLiteral("-journal")));
        } else {
            // Opening for writing creates an empty file, which the temporary QFile closes again at
            // once.
            QVERIFY(QFile(path).open(QIODevice::WriteOnly));
            QVERIFY(leaveWriteAheadLog(other, nullptr, "CREATE TABLE notes (body TEXT)"));
            QVERIFY(QFile::copy(other + QStringLiteral("-wal"), path + QStringLiteral("-wal")));
        }
        // Removed before the snapshot, so the folder holds just the file under test and what lies
        // beside it.
        QVERIFY(QDir(QFileInfo(other).path()).removeRecursively());
        // Readable by others, as another program may have left it: a refusal keeps that too.
        if (QFile::exists(path))
            QVERIFY(QFile::setPermissions(path,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        // Comes after all the preparation, the change of mode included, and is compared only after
        // both the open and a later write have been refused.
        const auto before = snapshot(dir.path());
        QVERIFY(!before.isEmpty());

        AppDatabase db(path);
        const auto opened = db.open();
        QVERIFY(!opened.ok());
        QCOMPARE(opened.error().kind(), kind);
        QCOMPARE(opened.error().filePath(), path);
        QVERIFY2(opened.error().message().contains(reason), qPrintable(opened.error().message()));
        QVERIFY(opened.error().description().contains(path));
        // Whatever SQLite or the file said, the reason is a line or two of printable text.
        const QString said = opened.error().message();
        QVERIFY2(said.size() < 400, qPrintable(said));
        // Half of a surrogate pair is not printable by itself, so surrogates are let through
        // explicitly. The replacement character would mean that undecodable bytes had reached the
        // message.
        QVERIFY2(std::all_of(said.cbegin(), said.cend(),
                             [](QChar c) {
                                 return c != QChar::ReplacementCharacter && (c.isPrint() || c.isSurrogate());
                             }),
                 qPrintable(said));
        QVERIFY(!db.isOpen());
        // A later access is refused the same way; it writes nothing either.
        QVERIFY(!db.write([](Connection &c) { rows::execute(c, "CREATE TABLE t (x)"); }).ok());
        // Covers the refused open and the refused write together; the write could otherwise have
        // opened the file again on its own.
        QCOMPARE(snapshot(dir.path()), before);
    }

    // A library left mid-write by a crash (its journal is hot) is ours: the write is rolled
    // back and the library reads as it was before it.
    void ourInterruptedWriteIsRolledBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kelvarion.sqlite"));
        QStringList names;
        {
            TestDatabase built;
            // The 300 long rows fill enough pages for the update below to spill into the file
            // before its commit.
            for (int i = 0; i < 300; ++i)
                built.exec("INSERT INTO projects (id, name, description, created_at, updated_at) "
                           "VALUES (?, ?, ?, 'x', 'x')",
                           uuidText(i), QStringLiteral("P%1").arg(i), QString(200, QLatin1Char('d')));
            // The expected names, read while the library is still whole.
            names = built.column("SELECT name FROM projects ORDER BY id");
            // Closes the application's connection before interruptWrite opens the same file. The
            // file stays until the block ends, when its temporary folder is removed.
            built.db.reset();
            // The crash's files: the main file partly rewritten, the journal holding the originals.
            QVERIFY(interruptWrite(built.path(), "UPDATE projects SET name = 'half written', description = ''", path));
        }
        // Confirms the starting point: without a journal there would be nothing to roll back and
        // the test would prove nothing.
        QVERIFY(QFile::exists(path + QStringLiteral("-journal")));
        AppDatabase db(path);
        const auto opened = db.open();
        QVERIFY2(opened.ok(), qPrintable(opened.ok() ? QString() : opened.error().description()));
        const auto read = db.read([](Connection &c) {
            QStringList names;
            Query q(c, "SELECT name FROM projects ORDER BY id");
            while (q.next())
                names << q.text(0);
            return names;
        });
        // The same order as the list read before the crash, so a single row left as 'half written'
        // makes them differ.
        QCOMPARE(*read, names);
        // In delete mode the journal is removed once it has been rolled back.
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    }

    // Paths that are no library file are refused as they stand: a directory is not closed,
    // a FIFO is not opened (that would block), a link to a missing file creates nothing.
    void pathsThatAreNoFileAreLeftAsTheyAre_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a directory") << "directory"
                                     << "目录";
        QTest::newRow("a FIFO") << "fifo"
                                << "不是普通文件";
        QTest::newRow("a link to nothing") << "dangling"
                                           << "不存在";
    }

    void pathsThatAreNoFileAreLeftAsTheyAre()
    {
        QFETCH(QString, obstacle);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kelvarion.sqlite"));
        const QString missing = dir.filePath(QStringLiteral("elsewhere/missing.sqlite"));
        if (obstacle == QLatin1String("directory"))
            QVERIFY(QDir().mkpath(path));
        else if (obstacle == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        else
            QVERIFY(QFile::link(missing, path));
        // Setting a mode follows links, and the dangling one leads to no file whose mode could be
        // set.
        if (obstacle != QLatin1String("dangling"))
            QVERIFY(QFile::setPermissions(path,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                              | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        const auto before = snapshot(dir.path());
        AppDatabase db(path);
        const auto opened = db.open();
        QVERIFY(!opened.ok());
        QCOMPARE(opened.error().kind(), DatabaseOpenError::Kind::cannotOpen);
        QVERIFY2(opened.error().message().contains(reason), qPrintable(opened.error().message()));
        QCOMPARE(snapshot(dir.path()), before);
        // Opening a link with permission to create would make the file it points to, so the target
        // is checked as well as the folder.
        QVERIFY(!QFile::exists(missing));
    }

    // A library reached through a link opens; the privacy step never reaches through a link
    // to a file elsewhere, whose mode is the choice of whoever put it there.
    void aLinkedLibraryOpensAndKeepsItsMode()
    {
        QTemporaryDir dir;
        const QString real = dir.filePath(QStringLiteral("elsewhere/library.sqlite"));
        QVERIFY(QDir().mkpath(QFileInfo(real).path()));
        {
            AppDatabase built(real);
            QVERIFY(built.open().ok());
        }
        const auto shared = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        QVERIFY(QFile::setPermissions(real, shared));
        const QString link = dir.filePath(QStringLiteral("data/kelvarion.sqlite"));
        QVERIFY(QDir().mkpath(QFileInfo(link).path()));
        QVERIFY(QFile::link(real, link));
        {
            AppDatabase db(link);
            QVERIFY(db.open().ok());
            QVERIFY(db.write([](Connection &c) {
                          rows::execute(c, "INSERT INTO app_settings VALUES ('a', 'k', 'v', 'x')");
                      }).ok());
        }
        // Compared before the library is opened by its real path, because an open that does not go
        // through a link closes a readable file to others.
        QCOMPARE(QFile::permissions(real) & allModeBits, shared);
        QVERIFY(QFileInfo(link).isSymLink());
        AppDatabase direct(real);
        // Read through the real path, so the row shows that the write went into the linked file
        // and not into a new one beside the link.
        QCOMPARE(*direct.read([](Connection &c) { return rows::count(c, "SELECT COUNT(*) FROM app_settings"); }), 1);

        // Another program's file behind a link is refused the same way, mode and bytes kept.
        const QString foreign = dir.filePath(QStringLiteral("elsewhere/notes.sqlite"));
        {
            SQLite::Database notes(foreign.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            notes.exec("CREATE TABLE notes (body TEXT)");
        }
        QVERIFY(QFile::setPermissions(foreign, shared));
        const QString foreignLink = dir.filePath(QStringLiteral("other-data/kelvarion.sqlite"));
        QVERIFY(QDir().mkpath(QFileInfo(foreignLink).path()));
        QVERIFY(QFile::link(foreign, foreignLink));
        // The folder of the target is captured, because the link's own folder would show only the
        // link and not a change to the file behind it.
        const auto before = snapshot(QFileInfo(foreign).path());
        AppDatabase refused(foreignLink);
        const auto opened = refused.open();
        QVERIFY(!opened.ok());
        QCOMPARE(opened.error().kind(), DatabaseOpenError::Kind::foreign);
        QCOMPARE(snapshot(QFileInfo(foreign).path()), before);
    }

    // A name that is not a column is an error, never read back as its own text.
    void unknownDoubleQuotedNamesAreErrors()
    {
        TestDatabase t;
        t.addProject(uuidText(1));
        const auto read = (*t).read([](Connection &c) {
            // SQLite can take an unknown name in double quotes as a text value, which would return
            // the word title here. The projects table calls its column name; title belongs to
            // videos.
            Query q(c, R"(SELECT "title" FROM projects)");
            q.next();
            return q.text(0);
        });
        QVERIFY(!read.ok());
        QVERIFY2(read.error().message().contains(QStringLiteral("no such column")), qPrintable(read.error().message()));
    }

    // Two starts on one new file at the same moment: the second reads the first's migration
    // record inside its own write transaction, so neither creates the tables twice.
    void simultaneousFirstStartsMigrateOnce()
    {
        // Whether the two opens really overlap depends on timing, so the race is run again on a
        // new file each round.
        for (int round = 0; round < 25; ++round) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("kelvarion.sqlite"));
            AppDatabase starts[2] = {AppDatabase(path), AppDatabase(path)};
            DatabaseOpenResult opened[2];
            std::atomic<bool> go{false};
            std::vector<std::thread> threads;
            for (int i = 0; i < 2; ++i) {
                threads.emplace_back([&, i] {
                    // Both threads spin here until go is set, so that the time a thread needs to
                    // start does not keep the opens apart.
                    while (!go) { }
                    // Each thread writes only its own element, and the elements are read after the
                    // join, so no lock is needed.
                    opened[i] = starts[i].open();
                });
            }
            go = true;
            for (auto &thread : threads)
                thread.join();
            for (const auto &result : opened)
                QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().description()));
            // One entry is left by one migration. A second attempt to create the tables would also
            // have failed one of the opens above.
            QCOMPARE(*starts[0].appliedMigrations(), QStringList{QStringLiteral("initial_setup")});
        }
    }

    // A read that finds the file damaged stops every later write to it in that session; reads
    // of what is still whole go on.
    void aDamagedFileIsNotWrittenAgain()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kelvarion.sqlite"));
        {
            TestDatabase built;
            built.addProject(uuidText(1));
            for (int i = 0; i < 203; ++i)
                built.addVideo(uuidText(100 + i), uuidText(1));
            // The file is complete although its database is still open, because every insert was
            // committed by its own write.
            QVERIFY(QFile::copy(built.path(), path));
        }
        // Done before the file is opened, so the session itself has to find the damage.
        QVERIFY(damageTable(path, "videos"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The bytes after the damage was done are what must still be there at the end.
        const QByteArray damaged = file.readAll();
        file.close();

        AppDatabase db(path);
        QVERIFY(db.open().ok()); // the schema itself still reads
        // Opening does not read the rows of videos, so nothing is known to be damaged until the
        // count below reaches them.
        QVERIFY(!db.damage());
        // COUNT(title), not COUNT(*): the count of rows alone could come from an index.
        const auto videos = db.read([](Connection &c) { return rows::count(c, "SELECT COUNT(title) FROM videos"); });
        QVERIFY(!videos.ok());
        QVERIFY2(videos.error().message().contains(QStringLiteral("malformed")), qPrintable(videos.error().message()));
        QVERIFY(db.damage());
        const auto written =
            db.write([](Connection &c) { rows::execute(c, "INSERT INTO app_settings VALUES ('a', 'k', 'v', 'x')"); });
        QVERIFY(!written.ok());
        // The write fails with the words of the earlier read: it is refused for the damage already
        // found, although app_settings itself was not touched.
        QCOMPARE(written.error().message(), videos.error().message());
        QCOMPARE(*db.read([](Connection &c) { return rows::count(c, "SELECT COUNT(*) FROM projects"); }), 1);
        // The file was closed above, so this open starts reading from the beginning again.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), damaged);
        // A write that had begun to change pages would have created a journal, so the refusal
        // comes before that.
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    }
};

// Supplies a main() with a QCoreApplication and no graphical parts, so the tests need no display.
// The moc file is included after it because the class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(TestAppDatabase)
#include "tst_appdatabase.moc"
