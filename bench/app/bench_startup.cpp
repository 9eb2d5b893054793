// Times process start to first frame of the application's window against a bare
// ApplicationWindow with a SplitView, in the same run: each started with fresh user
// folders (first launch: no caches) and again with the same folders (warm), with an empty
// library and, when a library file is given, with that library.
//
//   kelvarion_bench_startup [library.sqlite (e.g. the 50x10 file kept by kelvarion_bench_database)] [runs=5]
//
// The window renders on the platform in QT_QPA_PLATFORM (offscreen when unset).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// The line each program prints at its first frame.
constexpr const char *appFirstFrame = "🚀 应用启动 ContentView onAppear";
constexpr const char *bareFirstFrame = "first frame";

struct Folders
{
    QTemporaryDir root;

    Folders(const QString &base) : root(base + QStringLiteral("/kelvarion-startup-XXXXXX"))
    {
        for (const char *sub : {"home", "data", "config", "cache", "runtime"})
            QDir().mkpath(root.filePath(QString::fromLatin1(sub)));
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_MEDIA_BACKEND"), QStringLiteral("gstreamer"));
        return env;
    }

    void placeLibrary(const QString &library) const
    {
        const QString folder = root.filePath(QStringLiteral("data/kelvarion"));
        QDir().mkpath(folder);
        QFile::remove(folder + QStringLiteral("/kelvarion.sqlite"));
        if (!library.isEmpty() && !QFile::copy(library, folder + QStringLiteral("/kelvarion.sqlite"))) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(library));
            std::exit(1);
        }
    }
};

// Milliseconds from starting the program to its first-frame line; -1 when it never came.
double timeToFirstFrame(const QString &program, const QProcessEnvironment &env, const QByteArray &line)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QByteArray seen;
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    double result = -1;
    while (timer.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(50);
        seen += process.readAllStandardOutput();
        if (seen.contains(line)) {
            result = timer.nsecsElapsed() / 1e6;
            break;
        }
    }
    process.kill();
    process.waitForFinished(5000);
    return result;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

struct Figures
{
    double fresh = -1;
    QList<double> warm;
};

Figures measure(const QString &program, const QByteArray &line, const QString &cacheBase, const QString &library,
                int runs)
{
    Figures figures;
    Folders folders(cacheBase);
    folders.placeLibrary(library);
    figures.fresh = timeToFirstFrame(program, folders.environment(), line);
    for (int i = 0; i < runs; ++i) {
        folders.placeLibrary(library); // the same library each time; caches stay
        figures.warm << timeToFirstFrame(program, folders.environment(), line);
    }
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString library = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const QString dir = QCoreApplication::applicationDirPath();
    const QString kelvarion = QStringLiteral(KELVARION_EXECUTABLE);
    const QString bare = dir + QStringLiteral("/kelvarion_bench_bare_window");
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QDir().mkpath(cache);

    QList<std::pair<QString, QString>> libraries{{QStringLiteral("empty library"), QString()}};
    if (!library.isEmpty())
        libraries.append({QStringLiteral("library ") + QFileInfo(library).fileName(), library});

    const Figures bareFigures = measure(bare, bareFirstFrame, cache, QString(), runs);
    std::printf("process start to first frame (ms; fresh = first launch with empty caches, warm = median of %d)\n",
                runs);
    std::printf("  %-40s fresh %7.1f   warm %7.1f\n", "bare ApplicationWindow + SplitView", bareFigures.fresh,
                median(bareFigures.warm));
    for (const auto &[name, file] : libraries) {
        const Figures figures = measure(kelvarion, appFirstFrame, cache, file, runs);
        std::printf("  %-40s fresh %7.1f   warm %7.1f   (%.2fx / %.2fx the bare window)\n",
                    qPrintable(QStringLiteral("kelvarion, ") + name), figures.fresh, median(figures.warm),
                    figures.fresh / bareFigures.fresh, median(figures.warm) / median(bareFigures.warm));
    }
    return 0;
}
