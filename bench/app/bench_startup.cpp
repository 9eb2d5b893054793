// Times process start to the first frame of the application's window and to its library on
// screen, with libraries of 0, 500 and 2000 videos, taking turns with a bare
// ApplicationWindow + SplitView that reads the same rows of the same library file as the
// application's start-up (projects, videos, transcripts with their segments, summaries,
// bookmarks, chat messages; with plain queries, on another thread while its window loads) and
// lists the titles. A third program in the same turns is the application with its
// database lines switched off (QT_LOGGING_RULES), which among a few others drops the lines its
// start-up read prints for every video: the difference is what printing them costs. Each
// program keeps its user folders across its runs (the first run is a first launch, with no
// caches); the library file is copied in anew before each run.
//
//   kelvarion_bench_startup [rounds=5] [video counts=0,500,2000] [folder to keep and reuse the libraries in]
//                           [another kelvarion executable, e.g. an earlier build, to take turns with]
//
// Both programs' frames are taken from one signal: the scene graph's render-loop log, which
// prints a line for every frame it renders. The first frame is the first such line; the
// library is on screen at the first frame rendered once the program says it has applied its
// library (or at the first frame when that came before it). The window renders on the
// platform in QT_QPA_PLATFORM (offscreen when unset). A run that shows no library ends the
// benchmark without figures and with a non-zero exit status; nothing is printed before every
// library size has been run.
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
#include <functional>

using namespace kv;

namespace {

// The lines each program prints when its library is applied; the render loop's timing log
// marks every frame it renders, in both.
constexpr const char *appLibraryApplied = "✅ [AppState] 已从数据库同步";
constexpr const char *bareLibraryApplied = "library applied";
// "Frame rendered" or "frame rendered", as the render loops differ.
constexpr const char *frameRendered = "rame rendered";

constexpr int videosPerProject = 100;
constexpr int segmentsPerVideo = 30;

[[noreturn]] void fail(const QString &what, const RepositoryError &error)
{
    kvbench::unfinished(what + QStringLiteral(": ") + error.description());
}

// A library of `videos` videos in projects of 100, each with a transcript and a summary.
void buildLibrary(const QString &file, int videos)
{
    kvbench::QuietLog quiet;
    AppDatabase db(file);
    if (auto opened = db.open(); !opened)
        fail(QStringLiteral("open"), opened.error().toRepositoryError());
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

    // `rules` are added to the render loop's timing log in QT_LOGGING_RULES.
    QProcessEnvironment environment(const QString &rules = {}) const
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
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.scenegraph.time.renderloop=true") + rules);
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

// Starts `program` and reads its merged output line by line until its library is on screen:
// the first frame rendered after the line `libraryLine`, or the first frame when that line
// came before any frame.
std::optional<Shown> run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
                         const QByteArray &libraryLine)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    std::optional<double> first, library;
    bool applied = false;
    QByteArray pending;
    // A safety net against a hung program, far above any start-up: it ends in no figure.
    while (!(first && library) && timer.elapsed() < 180000) {
        if (process.state() == QProcess::NotRunning && process.bytesAvailable() == 0)
            break;
        process.waitForReadyRead(20);
        pending += process.readAll();
        const double now = double(timer.nsecsElapsed()) / 1e6;
        // Lines are taken by position and the buffer cut once: a slow reader would fill the
        // pipe and hold up the program's own writes, which are part of what is timed.
        qsizetype begin = 0, end;
        while ((end = pending.indexOf('\n', begin)) >= 0) {
            const QByteArrayView line(pending.constData() + begin, end - begin);
            begin = end + 1;
            if (line.contains(libraryLine) && !applied)
                applied = true;
            if (line.contains(frameRendered)) {
                if (!first)
                    first = now;
                if (applied && !library)
                    library = now;
            }
        }
        pending.remove(0, begin);
    }
    process.kill();
    process.waitForFinished(-1);
    if (!first || !library)
        return std::nullopt;
    return Shown{*first, *library};
}

// One program's runs at one library size: both figures of every run.
struct Runs
{
    std::vector<double> firstFrame;
    std::vector<double> library;

    std::function<std::optional<double>()> runner(const Folders &folders, const QString &library,
                                                  const QString &program, bool libraryArgument,
                                                  const QByteArray &libraryLine, const QString &rules = {})
    {
        return [this, &folders, library, program, libraryArgument, libraryLine, rules]() -> std::optional<double> {
            const QString file = folders.placeLibrary(library);
            const auto shown = run(program, libraryArgument ? QStringList{file} : QStringList{},
                                   folders.environment(rules), libraryLine);
            if (!shown)
                return std::nullopt;
            firstFrame.push_back(shown->firstFrameMs);
            this->library.push_back(shown->libraryMs);
            return shown->libraryMs;
        };
    }
};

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
    // A kept library is reused as it is (a profile of the application can then start on it).
    const QString keep = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const QString other = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    if (!keep.isEmpty())
        QDir().mkpath(keep);

    kvbench::Report report;
    report.line(QStringLiteral("process start to the first frame and to the library on screen (ms); %1 rounds, the "
                               "programs in turn; the first round of each is a first launch")
                    .arg(rounds));
    report.line(QStringLiteral("frames from the render loop's log in both; the bare window reads the same rows as the "
                               "application (with plain queries)"));
    for (const int count : counts) {
        const QString name = QStringLiteral("library-%1.sqlite").arg(count);
        const QString library = keep.isEmpty() ? scratch.filePath(name) : QDir(keep).filePath(name);
        if (keep.isEmpty() || !QFile::exists(library))
            buildLibrary(library, count);
        Folders appFolders(cache), quietFolders(cache), bareFolders(cache), otherFolders(cache);
        Runs appRuns, quietRuns, bareRuns, otherRuns;
        kvbench::Series ours{QStringLiteral("kelvarion, %1 videos").arg(count),
                             appRuns.runner(appFolders, library, kelvarion, false, appLibraryApplied)};
        kvbench::Series withoutLines{QStringLiteral("kelvarion without database lines, %1 videos").arg(count),
                                     quietRuns.runner(quietFolders, library, kelvarion, false, appLibraryApplied,
                                                      QStringLiteral(";kelvarion.database.info=false"))};
        kvbench::Series baseline{QStringLiteral("bare window, %1 videos").arg(count),
                                 bareRuns.runner(bareFolders, library, bare, true, bareLibraryApplied)};
        kvbench::Series otherBuild{QStringLiteral("other kelvarion, %1 videos").arg(count),
                                   otherRuns.runner(otherFolders, library, other, false, appLibraryApplied)};
        std::vector<kvbench::Series *> series{&ours, &baseline, &withoutLines};
        if (!other.isEmpty())
            series.push_back(&otherBuild);
        kvbench::interleave(rounds, series);
        using kvbench::figuresOf;
        report.line(QStringLiteral("%1 videos (%2 per project, %3 transcript segments and a summary each)")
                        .arg(count)
                        .arg(videosPerProject)
                        .arg(segmentsPerVideo));
        report.row(QStringLiteral("kelvarion, first frame"), figuresOf(appRuns.firstFrame), "ms", 1);
        report.row(QStringLiteral("bare window, first frame"), figuresOf(bareRuns.firstFrame), "ms", 1);
        report.row(QStringLiteral("kelvarion, library on screen"), figuresOf(appRuns.library), "ms", 1);
        report.row(QStringLiteral("bare window, library on screen"), figuresOf(bareRuns.library), "ms", 1);
        report.row(QStringLiteral("kelvarion without database lines, library"), figuresOf(quietRuns.library), "ms", 1);
        if (!other.isEmpty()) {
            report.row(QStringLiteral("other kelvarion, first frame"), figuresOf(otherRuns.firstFrame), "ms", 1);
            report.row(QStringLiteral("other kelvarion, library on screen"), figuresOf(otherRuns.library), "ms", 1);
            report.line(QStringLiteral("  kelvarion / other kelvarion: first frame %1, library %2; other / bare: first "
                                       "frame %3, library %4")
                            .arg(kvbench::ratio(figuresOf(appRuns.firstFrame), figuresOf(otherRuns.firstFrame)),
                                 kvbench::ratio(figuresOf(appRuns.library), figuresOf(otherRuns.library)),
                                 kvbench::ratio(figuresOf(otherRuns.firstFrame), figuresOf(bareRuns.firstFrame)),
                                 kvbench::ratio(figuresOf(otherRuns.library), figuresOf(bareRuns.firstFrame))));
        }
        report.line(QStringLiteral("  kelvarion / bare: first frame %1, library %2; kelvarion's library on screen / "
                                   "bare first frame %3; kelvarion / without its database lines: library %4")
                        .arg(kvbench::ratio(figuresOf(appRuns.firstFrame), figuresOf(bareRuns.firstFrame)),
                             kvbench::ratio(figuresOf(appRuns.library), figuresOf(bareRuns.library)),
                             kvbench::ratio(figuresOf(appRuns.library), figuresOf(bareRuns.firstFrame)),
                             kvbench::ratio(figuresOf(appRuns.library), figuresOf(quietRuns.library))));
    }
    report.print();
    return 0;
}
