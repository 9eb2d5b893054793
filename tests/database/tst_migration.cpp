/*
 * Runs the start-up data migration on small test databases and checks the rows it leaves and the
 * changes it announces. Some tests call DataMigrationService directly and compare tables and log
 * lines; others hand it to a MigrationCoordinator, attach a Recorder before the start and drive
 * the launch with run(). What was recorded is compared with opening(), the part shared by good and
 * bad launches, followed by the ending of that outcome. Failures are provoked in SQL, by a trigger
 * or a dropped table. The last tests check failure values without a database.
 */
#include "TestDatabase.h"

#include "database/DataMigrationService.h"
#include "database/MigrationCoordinator.h"
#include "database/Schema.h"

#include <QThread>

using namespace kv;

// The start-up data migration and the coordinator that publishes its progress.
class TestMigration : public QObject
{
    Q_OBJECT

    // Every published change, in the order observers see it.
    struct Recorder
    {
        // One list for all three signals, so the order between status, progress and message is
        // kept too; three lists would lose it.
        QStringList seen;
        // Grows in step with seen and holds the thread each handler ran on.
        QList<QThread *> threads;
        // No context object is given to connect(), so a handler runs directly on the emitting
        // thread. The handlers refer to the recorder and to c and are not disconnected, so the
        // recorder must stay where it is and nothing may be emitted after it is gone.
        explicit Recorder(MigrationCoordinator &c)
        {
            QObject::connect(&c, &MigrationCoordinator::migrationStatusChanged, [this, &c] {
                seen << QStringLiteral("status:") + QVariant::fromValue(c.migrationStatusKind()).toString();
                threads << QThread::currentThread();
            });
            QObject::connect(&c, &MigrationCoordinator::migrationProgressChanged, [this, &c] {
                seen << QStringLiteral("progress:") + QString::number(c.migrationProgress());
                threads << QThread::currentThread();
            });
            QObject::connect(&c, &MigrationCoordinator::migrationMessageChanged, [this, &c] {
                seen << QStringLiteral("message:") + c.migrationMessage();
                threads << QThread::currentThread();
            });
        }
    };

    // Turns the event loop while waiting, because changes posted to this thread could not arrive
    // if it blocked on the future. Each pass handles pending events for at most about 10 ms and
    // then looks at the future again. Returns true for a successful launch.
    static bool run(MigrationCoordinator &coordinator)
    {
        QFuture<bool> done = coordinator.performAppLaunchMigration();
        while (!done.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents(); // let the last deferred pair land
        return done.result();
    }

    // Seven entries, ending at 0.4 with the migration check. From here a good launch goes on to
    // 0.8 and a bad one to status:failed; databaseErrorIsReportedAndTouchesNothing() also uses the
    // length to cut the list.
    static QStringList opening()
    {
        return {"status:inProgress",        "progress:0",   "message:正在初始化数据库...", "progress:0.2",
                "message:数据库初始化完成", "progress:0.4", "message:正在检查数据迁移..."};
    }

    // Rows go in from parent to child: project 1, video 2 in it, transcript 3 of that video. The
    // text 'kept' is what a failure test looks for afterwards.
    static void addLibrary(TestDatabase &t)
    {
        t.addProject(uuidText(1));
        t.addVideo(uuidText(2), uuidText(1));
        t.exec("INSERT INTO transcripts VALUES (?, ?, 'kept', 'en', NULL, 'x', 'x')", uuidText(3), uuidText(2));
    }

private slots:
    void freshDatabaseGetsSettingsAndPreferences()
    {
        TestDatabase t;
        DataMigrationService service(*t);
        LogCapture log;
        // The result is an optional failure, so the negation stands for success.
        QVERIFY(!service.performMigration());
        QCOMPARE(log.finish(),
                 (QStringList{"🔄 开始数据迁移...", "📦 检测到首次运行，跳过默认项目创建，等待用户自行创建项目",
                              "✅ 创建默认设置完成", "✅ 用户偏好迁移完成", "📊 数据库验证结果:", "  - 项目: 0",
                              "  - 视频: 0", "  - 转录: 0", "  - 摘要: 0", "  - 聊天消息: 0", "  - 应用设置: 1",
                              "  - 用户偏好: 4", "ℹ️ 尚无项目数据，等待用户创建", "✅ 数据库验证通过",
                              "✅ 数据迁移完成"}));
        QCOMPARE(t.column("SELECT key FROM app_settings"), QStringList{"app_settings"});
        QCOMPARE(t.column("SELECT value FROM app_settings"),
                 QStringList{QString::fromUtf8(AppSettings::defaults().toJsonText())});
        // Rowid order is the order of writing. Values are JSON text, which is why the theme has
        // quotes and the number has none.
        QCOMPARE(t.column("SELECT key || '=' || value FROM user_preferences ORDER BY rowid"),
                 (QStringList{"showLeftPanels=true", "showRightPanel=true", "selectedTheme=\"system\"",
                              "autoSaveInterval=30"}));
        QCOMPARE(t.count("SELECT COUNT(*) FROM projects"), 0);
    }

    // The two tables are treated differently: an existing settings row stays as it is, while
    // preference rows keep their ids but get default values and a new time, so "dark" turns back
    // into "system".
    void secondLaunchKeepsSettingsAndResetsPreferenceValues()
    {
        TestDatabase t;
        DataMigrationService service(*t);
        QVERIFY(!service.performMigration());
        t.exec("UPDATE app_settings SET value = '{}'"); // unreadable settings still count as existing
        t.exec(
            "UPDATE user_preferences SET value = '\"dark\"', updated_at = '2000-01-01 00:00:00.000' WHERE key = 'selectedTheme'");
        const QStringList ids = t.column("SELECT hex(id) FROM user_preferences ORDER BY rowid");
        const QStringList settingsRow = t.column("SELECT id || value || updated_at FROM app_settings");

        LogCapture log;
        QVERIFY(!service.performMigration());
        QVERIFY(log.finish().contains(QStringLiteral("✅ 已有设置，跳过设置迁移")));
        QCOMPARE(t.column("SELECT id || value || updated_at FROM app_settings"), settingsRow);
        QCOMPARE(t.column("SELECT hex(id) FROM user_preferences ORDER BY rowid"), ids);
        QCOMPARE(t.column("SELECT value FROM user_preferences WHERE key = 'selectedTheme'"), QStringList{"\"system\""});
        QCOMPARE(t.count("SELECT COUNT(*) FROM user_preferences WHERE updated_at LIKE '2000%'"), 0);
    }

    // The tables exist but no migration has run, so the settings row is absent, and that alone
    // fails validation.
    void validationWithoutSettingsFails()
    {
        TestDatabase t;
        const auto failure = DataMigrationService(*t).validateDatabase();
        QVERIFY(failure);
        QVERIFY(std::holds_alternative<MigrationError>(*failure));
        QCOMPARE(describe(*failure), QStringLiteral("迁移验证失败: 数据库中没有应用设置"));
    }

    void coordinatorPublishesInOrderOnSuccess()
    {
        TestDatabase t;
        DataMigrationService service(*t);
        MigrationCoordinator coordinator(service, (*t).dbQueue());
        QCOMPARE(coordinator.migrationStatusKind(), MigrationStatus::Kind::notStarted);
        // Must be connected before run(), or the first changes would be missed.
        Recorder recorder(coordinator);
        LogCapture log;
        QVERIFY(run(coordinator));
        const QStringList lines = log.finish();
        QCOMPARE(lines.first(), QStringLiteral("🚀 应用启动：开始数据迁移检查"));
        QCOMPARE(lines.mid(lines.size() - 3),
                 (QStringList{"ℹ️ 数据完整性检查：当前没有项目数据，等待用户创建",
                              "✅ 数据完整性验证通过", "✅ 应用启动：数据迁移成功完成"}));
        QCOMPARE(recorder.seen,
                 (opening()
                  + QStringList{"progress:0.8", "message:数据迁移完成", "progress:0.9", "message:正在验证数据完整性...",
                                "status:completed", "progress:1", "message:应用启动完成"}));
        // With direct handlers this shows that the signals themselves are emitted on the calling
        // thread.
        for (QThread *thread : recorder.threads)
            QCOMPARE(thread, QThread::currentThread());
        QCOMPARE(t.count("SELECT COUNT(*) FROM user_preferences"), 4);

        // A second run ends the same way on the migrated file.
        recorder.seen.clear();
        QVERIFY(run(coordinator));
        QCOMPARE(recorder.seen.last(), QStringLiteral("message:应用启动完成"));
    }

    // The migration fails its own validation because the trigger has removed the settings. The
    // coordinator then puts the defaults back between status:failed and the final reason, and the
    // library rows must come through this.
    void migrationErrorRestoresDefaultsAndKeepsTheLibrary()
    {
        TestDatabase t;
        addLibrary(t);
        // Something removes the settings row while preferences are written.
        t.exec("CREATE TRIGGER lose_settings AFTER INSERT ON user_preferences BEGIN DELETE FROM app_settings; END");
        DataMigrationService service(*t);
        MigrationCoordinator coordinator(service, (*t).dbQueue());
        Recorder recorder(coordinator);
        QVERIFY(!run(coordinator));
        QCOMPARE(recorder.seen,
                 (opening()
                  + QStringList{"status:failed", "message:默认设置已恢复", "progress:0",
                                "message:迁移失败: 迁移验证失败: 数据库中没有应用设置"}));
        // Failed statuses compare equal whatever their error, so this checks the kind and the next
        // line the type of error.
        QCOMPARE(coordinator.migrationStatus(), (MigrationStatus{MigrationStatus::Kind::failed, std::nullopt}));
        QVERIFY(std::holds_alternative<MigrationError>(*coordinator.migrationStatus().error));
        QCOMPARE(t.count("SELECT COUNT(*) FROM app_settings WHERE key = 'app_settings'"), 1);
        QCOMPARE(t.count("SELECT COUNT(*) FROM user_preferences"), 4);
        QCOMPARE(t.column("SELECT full_text FROM transcripts"), QStringList{"kept"});
        QCOMPARE(t.count("SELECT COUNT(*) FROM videos"), 1);
    }

    void databaseErrorIsReportedAndTouchesNothing()
    {
        TestDatabase t;
        addLibrary(t);
        t.exec("DROP TABLE user_preferences");
        DataMigrationService service(*t);
        MigrationCoordinator coordinator(service, (*t).dbQueue());
        Recorder recorder(coordinator);
        QVERIFY(!run(coordinator));
        // Skips the seven opening entries and looks at what follows. Unlike a MigrationError, this
        // failure brings no message about restored defaults.
        const QStringList tail = recorder.seen.mid(opening().size());
        QCOMPARE(tail.size(), 4);
        QCOMPARE(tail[0], QStringLiteral("status:failed"));
        QVERIFY(tail[1].startsWith(QStringLiteral("message:应用启动遇到问题：数据库错误: ")));
        QVERIFY(tail[1].contains(QStringLiteral("user_preferences")));
        QCOMPARE(tail[2], QStringLiteral("progress:0"));
        QVERIFY(tail[3].startsWith(QStringLiteral("message:迁移失败: 数据库错误: ")));
        QVERIFY(std::holds_alternative<RepositoryError>(*coordinator.migrationStatus().error));
        QCOMPARE(t.count("SELECT COUNT(*) FROM transcripts"), 1);
    }

    // Equality looks at the kind alone: a and b differ in error type and text.
    void failedStatusesCompareEqual()
    {
        const MigrationStatus a{MigrationStatus::Kind::failed,
                                MigrationError{MigrationError::Kind::validationFailed, "a"}};
        const MigrationStatus b{MigrationStatus::Kind::failed, RepositoryError::databaseError("b")};
        QCOMPARE(a, b);
        QVERIFY(!(a == MigrationStatus{MigrationStatus::Kind::completed, std::nullopt}));
    }

    // Log lines name the failure's kind as the code spells it, next to its user-facing text.
    void failuresNameTheirKind_data()
    {
        QTest::addColumn<MigrationFailure>("failure");
        QTest::addColumn<QString>("kindName");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("debugText");
        using K = MigrationError::Kind;
        // The parameters turn literals and errors into the declared column types; streaming them
        // directly would give cells of another type, which QTest rejects.
        const auto row = [](const char *name, MigrationFailure failure, QString kindName, QString description,
                            QString debug) { QTest::newRow(name) << failure << kindName << description << debug; };
        row("validation", MigrationError{K::validationFailed, "v"}, "validationFailed", "迁移验证失败: v",
            "MigrationError.validationFailed(\"v\")");
        row("migration", MigrationError{K::migrationFailed, "m"}, "migrationFailed", "数据迁移失败: m",
            "MigrationError.migrationFailed(\"m\")");
        row("backup", MigrationError{K::backupFailed, "b"}, "backupFailed", "数据备份失败: b",
            "MigrationError.backupFailed(\"b\")");
        row("restore", MigrationError{K::restoreFailed, "r"}, "restoreFailed", "数据恢复失败: r",
            "MigrationError.restoreFailed(\"r\")");
        // The code 5 appears in none of the texts.
        row("database", RepositoryError::databaseError("locked", 5), "databaseError", "数据库错误: locked",
            "RepositoryError(\"locked\")");
        row("not found", RepositoryError::notFound("视频"), "notFound", "未找到视频", "RepositoryError(\"视频\")");
        row("validation of a row", RepositoryError::validationError("x"), "validationError", "验证错误: x",
            "RepositoryError(\"x\")");
        row("unknown", RepositoryError::unknown("?"), "unknown", "未知错误: ?", "RepositoryError(\"?\")");
        // Has no kind of its own and counts as databaseError.
        row("unreadable row", RepositoryError::unreadableRow("NULL name"), "databaseError", "数据库错误: NULL name",
            "RepositoryError(\"NULL name\")");
    }

    void failuresNameTheirKind()
    {
        QFETCH(MigrationFailure, failure);
        QFETCH(QString, kindName);
        QFETCH(QString, description);
        QFETCH(QString, debugText);
        QCOMPARE(std::visit([](const auto &error) { return error.kindName(); }, failure), kindName);
        QCOMPARE(describe(failure), description);
        // Qualified because the fetched variable debugText hides the function.
        QCOMPARE(kv::debugText(failure), debugText);
    }
};

QTEST_GUILESS_MAIN(TestMigration)
#include "tst_migration.moc"
