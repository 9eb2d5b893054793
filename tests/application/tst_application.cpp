// The whole application as main.cpp starts it, in a process of its own over a data folder of
// the test's: what it prints from start to quit, and what a closed window leaves behind.
#include "StoredVideo.h"
#include "TestSupport.h"

#include "database/AppDatabase.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kv;

namespace {

struct Run
{
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

// One start and quit of the probe, everything it writes under `root`.
Run runApplication(const QString &root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString folder = root + QLatin1Char('/') + QString::fromLatin1(variable);
        QDir().mkpath(folder);
        env.insert(QString::fromLatin1(variable), folder);
    }
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(KV_APPLICATION_PROBE), {});
    Run run;
    if (!probe.waitForFinished(180000)) {
        probe.kill();
        probe.waitForFinished();
        run.errors = QStringLiteral("the application did not end");
        return run;
    }
    run.exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    run.lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.errors = QString::fromUtf8(probe.readAllStandardError());
    return run;
}

QString databasePath(const QString &root)
{
    return root + QStringLiteral("/XDG_DATA_HOME/kelvarion/kelvarion.sqlite");
}

// Where each line stands in the run's output; -1 when it is missing.
QList<qsizetype> positions(const QStringList &lines, const QStringList &wanted)
{
    QList<qsizetype> found;
    for (const QString &line : wanted)
        found << lines.indexOf(line);
    return found;
}

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // A library with one clip: the start-up prints its lines in order, loads the first video,
    // and a quit with the clip loaded ends the player before the window, without complaints.
    void startsLoadsTheFirstVideoAndQuitsCleanly()
    {
        const QString root = m_dir.filePath(QStringLiteral("library"));
        const QString clip = test::makeMedia(m_dir.path(), QStringLiteral("lesson.mp4"));
        QVERIFY(!clip.isEmpty());
        QVERIFY(QDir().mkpath(QFileInfo(databasePath(root)).path()));
        {
            AppDatabase database(databasePath(root));
            QVERIFY(database.open().ok());
            QVERIFY(kvtest::storeVideo(database, QStringLiteral("线性代数"), QStringLiteral("第一课"), clip, 2));
        }

        const Run run = runApplication(root);
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        const QList<qsizetype> order =
            positions(run.lines,
                      {"🚀 [PlayerViewModel] 初始化完成:", "📂 AppState: 开始加载数据",
                       "📍 [AppState] 选择第一个视频: 第一课", "🚀 应用启动 ContentView onAppear", "📊 项目数量: 1",
                       "🎬 当前选中项目: 线性代数"});
        QVERIFY2(!order.contains(-1), qPrintable(run.lines.join(QLatin1Char('\n'))));
        QVERIFY2(std::is_sorted(order.begin(), order.end()), qPrintable(run.lines.join(QLatin1Char('\n'))));
        QVERIFY2(!run.errors.contains(QStringLiteral("CRITICAL")), qPrintable(run.errors));
    }

    // A database file that cannot be opened is handed back to the caller before anything is built.
    void anUnopenableDatabaseIsReturned()
    {
        const QString root = m_dir.filePath(QStringLiteral("unopenable"));
        QVERIFY(QDir().mkpath(databasePath(root))); // a folder where the file should be
        const Run run = runApplication(root);
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.errors.contains(databasePath(root)), qPrintable(run.errors));
        QVERIFY(!run.lines.contains(QStringLiteral("📂 AppState: 开始加载数据")));
    }
};

KV_APP_TEST_MAIN(TestApplication)
#include "tst_application.moc"
