// Times process start to the first frame of the application's window and to its library on
// screen, with libraries of 0, 500 and 2000 videos, taking turns with a bare
// ApplicationWindow + SplitView that reads the video titles of the same library file with one
// plain query and lists them. Each program keeps its user folders across its runs (the first
// run is a first launch, with no caches); the library file is copied in anew before each run.
//
//   kelvarion_bench_startup [rounds=5] [video counts=0,500,2000]
//
// The library is on screen at the first frame rendered once the library is applied (the
// scene graph's render-loop log tells frames apart). The window renders on the platform in
// QT_QPA_PLATFORM (offscreen when unset). A run that shows no library ends the benchmark
// without figures.
#include "BenchFigures.h"

#include "database/AppDatabase.h"
#include "database/Connection.h"
#include "database/ProjectRepository.h"
#include "database/SummaryRepository.h"
#include "database/TranscriptRepository.h"
#include "database/VideoRepository.h"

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

using namespace kv;

namespace {

// The lines each program prints. The application logs its first frame and the library
// applied; the render loop's timing log marks every frame it renders.
constexpr const char *appFirstFrame = "🚀 应用启动 ContentView onAppear";
constexpr const char *appLibraryApplied = "✅ [AppState] 已从数据库同步";
constexpr const char *frameRendered = "frame rendered"; // matched in lower case: render loops differ
constexpr const char *bareFirstFrame = "first frame";
constexpr const char *bareLibrary = "library on screen";

constexpr int videosPerProject = 100;
constexpr int segmentsPerVideo = 30;

[[noreturn]] void fail(const QString &what, const RepositoryError &error)
{
    kvbench::unfinished(what + QStringLiteral(": ") + error.description());
}

// A library of `videos` videos in projects of 100, each with a transcript and a summary.
void buildLibrary(const QString &file, int videos)
{
    kvbench::QuietStdout quiet;
    AppDatabase db(file);
    if (auto opened = db.open(); !opened)
        fail(QStringLiteral("open"), opened.error());
    db.writeWithoutTransaction([](Connection &c) { c.execute("PRAGMA synchronous = OFF"); });
    ProjectRepository projects(db);
    VideoRepository videoRows(db);
    TranscriptRepository transcripts(db);
    SummaryRepository summaries(db);
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-100);
    const QString sentence = QStringLiteral("这是一段用于基准测试的转录文本 with some English words mixed in.");
    for (int p = 0; p * videosPerProject < videos; ++p) {
        Project project;
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Project %1").arg(p);
        project.createdAt = project.updatedAt = start.addSecs(p * 3600);
        if (auto r = projects.createProject(project); !r)
            fail(QStringLiteral("project"), r.error());
        for (int v = 0; v < videosPerProject && p * videosPerProject + v < videos; ++v) {
            VideoItem video;
            video.id = QUuid::createUuid();
            video.title = QStringLiteral("Lecture %1.%2").arg(p).arg(v);
            video.duration = 3600;
            video.fileURL = QUrl::fromLocalFile(QStringLiteral("/videos/%1.mp4").arg(video.title));
            video.createdAt = video.updatedAt = project.createdAt.addSecs(v * 60);
            if (auto r = videoRows.saveVideo(video, project.id); !r)
                fail(QStringLiteral("video"), r.error());
            Transcript transcript;
            transcript.language = QStringLiteral("zh");
            transcript.createdAt = transcript.updatedAt = video.createdAt;
            for (int s = 0; s < segmentsPerVideo; ++s)
                transcript.segments.append({QUuid::createUuid(), s * 6.0, s * 6.0 + 5.5, sentence, 0.9, std::nullopt});
            if (auto r = transcripts.replaceTranscript(transcript, video.id); !r)
                fail(QStringLiteral("transcript"), r.error());
            Summary summary;
            summary.overview = sentence.repeated(5);
            summary.keyPoints = QStringList(4, sentence);
            summary.createdAt = summary.updatedAt = video.createdAt;
            if (auto r = summaries.saveSummary(summary, video.id); !r)
                fail(QStringLiteral("summary"), r.error());
        }
    }
    db.writeWithoutTransaction([](Connection &c) { c.execute("PRAGMA synchronous = FULL"); });
}

struct Folders
{
    QTemporaryDir root;

    explicit Folders(const QString &base)
        : root(base + QStringLiteral("/kelvarion-startup-XXXXXX"))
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
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.scenegraph.time.renderloop=true"));
        return env;
    }

    // The application's library file, a fresh copy of `library`.
    QString placeLibrary(const QString &library) const
    {
        const QString folder = root.filePath(QStringLiteral("data/kelvarion"));
        QDir().mkpath(folder);
        const QString file = folder + QStringLiteral("/kelvarion.sqlite");
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(file + QString::fromLatin1(suffix));
        if (!QFile::copy(library, file))
            kvbench::unfinished(QStringLiteral("cannot copy ") + library);
        return file;
    }
};

struct Shown
{
    double firstFrameMs = 0;
    double libraryMs = 0;
};

// Starts `program` and reads its merged output line by line until the library is on screen.
// `libraryLine` marks the library applied (the application) or shown (the bare window); with
// `frameLine` set, the library is on screen at the first frame rendered after it was applied,
// or at the first frame when it was applied before that.
std::optional<Shown> run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
                         const QByteArray &firstLine, const QByteArray &libraryLine, const QByteArray &frameLine)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    std::optional<double> first, library;
    bool applied = false, framesBefore = false;
    QByteArray pending;
    // A safety net against a hung program, far above any start-up: it ends in no figure.
    while (!(first && library) && timer.elapsed() < 180000) {
        if (process.state() == QProcess::NotRunning && process.bytesAvailable() == 0)
            break;
        process.waitForReadyRead(20);
        pending += process.readAll();
        const double now = double(timer.nsecsElapsed()) / 1e6;
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.contains(firstLine) && !first) {
                first = now;
                if (applied && !framesBefore)
                    library = now;
            }
            if (line.contains(libraryLine) && !applied) {
                applied = true;
                if (frameLine.isEmpty())
                    library = now;
                else if (first && !framesBefore) // applied before any frame was rendered
                    library = first;
            }
            if (!frameLine.isEmpty() && line.toLower().contains(frameLine)) {
                if (applied && !library)
                    library = now;
                if (!applied)
                    framesBefore = true;
            }
        }
    }
    process.kill();
    process.waitForFinished(-1);
    if (!first || !library)
        return std::nullopt;
    return Shown{*first, *library};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QList<int> counts{0, 500, 2000};
    if (argc > 2) {
        counts.clear();
        for (const QString &n : QString::fromLocal8Bit(argv[2]).split(QLatin1Char(',')))
            counts.append(std::max(0, n.toInt()));
    }
    const QString kelvarion = QStringLiteral(KELVARION_EXECUTABLE);
    const QString bare = QCoreApplication::applicationDirPath() + QStringLiteral("/kelvarion_bench_bare_window");
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QDir().mkpath(cache);
    QTemporaryDir scratch(cache + QStringLiteral("/kelvarion-bench-XXXXXX"));

    std::printf("process start to the first frame and to the library on screen (ms); %d rounds, ours and the bare "
                "window in turn; the first round of each is a first launch\n",
                rounds);
    for (const int count : counts) {
        const QString library = scratch.filePath(QStringLiteral("library-%1.sqlite").arg(count));
        buildLibrary(library, count);
        Folders appFolders(cache), bareFolders(cache);
        std::vector<double> appFirst, appLibrary, bareFirstMs, bareLibraryMs;
        kvbench::Series ours{QStringLiteral("kelvarion, %1 videos").arg(count), [&]() -> std::optional<double> {
                                 appFolders.placeLibrary(library);
                                 const auto shown = run(kelvarion, {}, appFolders.environment(), appFirstFrame,
                                                        appLibraryApplied, frameRendered);
                                 if (!shown)
                                     return std::nullopt;
                                 appFirst.push_back(shown->firstFrameMs);
                                 appLibrary.push_back(shown->libraryMs);
                                 return shown->libraryMs;
                             }};
        kvbench::Series baseline{QStringLiteral("bare window, %1 videos").arg(count), [&]() -> std::optional<double> {
                                     const QString file = bareFolders.placeLibrary(library);
                                     const auto shown =
                                         run(bare, {file}, bareFolders.environment(), bareFirstFrame, bareLibrary, {});
                                     if (!shown)
                                         return std::nullopt;
                                     bareFirstMs.push_back(shown->firstFrameMs);
                                     bareLibraryMs.push_back(shown->libraryMs);
                                     return shown->libraryMs;
                                 }};
        kvbench::interleave(rounds, {&ours, &baseline});
        std::printf("%d videos (%d per project, %d transcript segments and a summary each)\n", count, videosPerProject,
                    segmentsPerVideo);
        kvbench::printRow(QStringLiteral("kelvarion, first frame"), kvbench::figuresOf(appFirst), "ms", 1);
        kvbench::printRow(QStringLiteral("bare window, first frame"), kvbench::figuresOf(bareFirstMs), "ms", 1);
        kvbench::printRow(QStringLiteral("kelvarion, library on screen"), kvbench::figuresOf(appLibrary), "ms", 1);
        kvbench::printRow(QStringLiteral("bare window, library on screen"), kvbench::figuresOf(bareLibraryMs), "ms", 1);
        std::printf("  kelvarion / bare: first frame %s, library %s\n",
                    qPrintable(kvbench::ratio(kvbench::figuresOf(appFirst), kvbench::figuresOf(bareFirstMs))),
                    qPrintable(kvbench::ratio(kvbench::figuresOf(appLibrary), kvbench::figuresOf(bareLibraryMs))));
        std::fflush(stdout);
    }
    return 0;
}
