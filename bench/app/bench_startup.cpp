// Times process start to the first frame of the application's window and to its library on
// screen, taking turns, in one run, with two yardsticks on the same cores:
//
// - a lean Qt Quick window of the application's look (toolbar with its icons, the four
//   columns with their lists and empty texts, the study tabs' row, the CJK font and Fusion,
//   nothing else): the empty window's first frame against it;
// - a bare ApplicationWindow + SplitView that reads the same rows of the same library file as
//   the application's start-up (with plain queries, on another thread while its window loads)
//   and lists the titles: the library on screen against its first frame and its library.
//
// Every program runs pinned to the same cores (taskset, two by default). Each keeps its user
// folders across its runs (the first run is a first launch, with no caches); the library file
// is copied in anew before each run. Also printed for each program at its first frame: its
// CPU time, the shared objects it has mapped and its threads.
//
// Then the GUI thread's gaps: the application with 5,000 videos (the last library size) is
// started again with a gap recorder preloaded (kelvarion_bench_gui_gap_probe) and a GStreamer
// registry of its own that does not exist yet, as on the first start after installation; the
// longest time its GUI thread did not get back to its event loop within the 3 s after its
// first frame is printed.
//
//   kelvarion_bench_startup [rounds=5] [video counts=0,5000] [folder to keep and reuse the libraries in]
//                           [another kelvarion executable, e.g. an earlier build, to take turns with]
//   KV_BENCH_CORES=2,3 (default) names the cores every program is pinned to; "none" pins none.
//
// Frames are taken from one signal: the scene graph's render-loop log, which prints a line
// for every frame it renders. The first frame is the first such line; the library is on
// screen at the first frame rendered once the program says it has applied its library (or at
// the first frame when that came before it). The window renders on the platform in
// QT_QPA_PLATFORM (offscreen when unset). A run that shows no library, or whose gap recorder
// says nothing, ends the benchmark without figures and with a non-zero exit status; nothing
// is printed before every run has finished.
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
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <unistd.h>

using namespace kv;

namespace {

// The lines each program prints when its library is applied; the render loop's timing log
// marks every frame it renders, in both.
constexpr const char *appLibraryApplied = "✅ [AppState] 已从数据库同步";
constexpr const char *bareLibraryApplied = "library applied";
// "Frame rendered" or "frame rendered", as the render loops differ.
constexpr const char *frameRendered = "rame rendered";
// The gap recorder's lines: "gui-gap START_NS END_NS".
constexpr const char *guiGap = "gui-gap ";

constexpr int videosPerProject = 100;
constexpr int segmentsPerVideo = 30;
// How long after the first frame the GUI thread is watched.
constexpr qint64 gapWindowMs = 3000;

qint64 monotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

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

// What the process holds at about its first frame (read as soon as the line is seen).
struct Held
{
    double cpuMs = 0;
    int sharedObjects = 0;
    int threads = 0;
};

Held heldBy(qint64 pid)
{
    Held held;
    const QString proc = QStringLiteral("/proc/%1/").arg(pid);
    QFile stat(proc + QStringLiteral("stat"));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // Fields after the command name, which ends with the last ')': utime and stime are 14 and 15.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 13)
            held.cpuMs =
                double(fields[11].toLongLong() + fields[12].toLongLong()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    }
    QFile maps(proc + QStringLiteral("maps"));
    if (maps.open(QIODevice::ReadOnly)) {
        QSet<QByteArray> objects;
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const qsizetype path = line.indexOf('/');
            if (path >= 0 && line.indexOf(".so", path) >= 0)
                objects.insert(line.mid(path));
        }
        held.sharedObjects = int(objects.size());
    }
    QFile status(proc + QStringLiteral("status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Threads:"))
                held.threads = line.mid(8).trimmed().toInt();
        }
    }
    return held;
}

struct Shown
{
    double firstFrameMs = 0;
    double libraryMs = 0;
    Held atFirstFrame;
    // The longest time the GUI thread stopped within the window after the first frame, when
    // a gap recorder was watching.
    std::optional<double> longestGapMs;
};

// Starts `program` and reads its merged output line by line until its library is on screen:
// the first frame rendered after the line `libraryLine`, or the first frame when that line
// came before any frame. With `watchGaps`, it then reads on until the gap window after the
// first frame has passed.
std::optional<Shown> run(const QStringList &command, const QProcessEnvironment &env, const QByteArray &libraryLine,
                         bool watchGaps = false)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    const qint64 startNs = monotonicNs();
    timer.start();
    process.start(command.first(), command.mid(1));
    std::optional<double> first, library;
    std::optional<qint64> firstNs;
    Held held;
    bool applied = false;
    bool gapsReported = false;
    double longestGap = 0;
    QByteArray pending;
    QList<QPair<qint64, qint64>> gaps;
    const auto done = [&] {
        if (!first || !library)
            return false;
        // The recorder reports a gap once it has ended: read on a little past the window.
        return !watchGaps || monotonicNs() > *firstNs + (gapWindowMs + 500) * 1000000;
    };
    // A safety net against a hung program, far above any start-up: it ends in no figure.
    while (!done() && timer.elapsed() < 180000) {
        if (process.state() == QProcess::NotRunning && process.bytesAvailable() == 0)
            break;
        process.waitForReadyRead(20);
        pending += process.readAll();
        const qint64 nowNs = monotonicNs();
        const double now = double(nowNs - startNs) / 1e6;
        // Lines are taken by position and the buffer cut once: a slow reader would fill the
        // pipe and hold up the program's own writes, which are part of what is timed.
        qsizetype begin = 0, end;
        while ((end = pending.indexOf('\n', begin)) >= 0) {
            const QByteArrayView line(pending.constData() + begin, end - begin);
            begin = end + 1;
            if (line.contains(libraryLine) && !applied)
                applied = true;
            if (line.contains(frameRendered)) {
                if (!first) {
                    first = now;
                    firstNs = nowNs;
                    held = heldBy(process.processId());
                }
                if (applied && !library)
                    library = now;
            }
            if (line.startsWith(guiGap)) {
                const QList<QByteArray> ends = line.sliced(qstrlen(guiGap)).toByteArray().split(' ');
                if (ends.size() == 2)
                    gaps.append({ends[0].toLongLong(), ends[1].toLongLong()});
                gapsReported = true;
            }
        }
        pending.remove(0, begin);
    }
    process.kill();
    process.waitForFinished(-1);
    if (!first || !library)
        return std::nullopt;
    Shown shown{*first, *library, held, std::nullopt};
    if (watchGaps) {
        // The part of each gap inside the window after the first frame.
        const qint64 from = *firstNs, to = *firstNs + gapWindowMs * 1000000;
        for (const auto &[gapStart, gapEnd] : std::as_const(gaps)) {
            const qint64 inside = std::min(gapEnd, to) - std::max(gapStart, from);
            longestGap = std::max(longestGap, double(inside) / 1e6);
        }
        // The recorder speaks from its first tick on; a run it never spoke in was not watched
        // (it prints the start-up's own gap, before the first frame, in any case).
        if (!gapsReported)
            return std::nullopt;
        shown.longestGapMs = longestGap;
    }
    return shown;
}

// The command that runs `program` with `arguments` on the benchmark's cores.
QStringList pinned(const QString &program, const QStringList &arguments)
{
    const QString cores = qEnvironmentVariable("KV_BENCH_CORES", QStringLiteral("2,3"));
    if (cores == QLatin1String("none"))
        return QStringList{program} + arguments;
    return QStringList{QStringLiteral("taskset"), QStringLiteral("-c"), cores, program} + arguments;
}

// One program's runs at one library size: every figure of every run.
struct Runs
{
    std::vector<double> firstFrame;
    std::vector<double> library;
    std::vector<double> cpu;
    std::vector<double> sharedObjects;
    std::vector<double> threads;
    std::vector<double> longestGap;

    std::function<std::optional<double>()> runner(const Folders &folders, const QString &library,
                                                  const QString &program, bool libraryArgument,
                                                  const QByteArray &libraryLine, const QString &rules = {},
                                                  std::function<void(QProcessEnvironment &)> adjust = {},
                                                  bool watchGaps = false)
    {
        return [this, &folders, library, program, libraryArgument, libraryLine, rules, adjust,
                watchGaps]() -> std::optional<double> {
            const QString file = library.isEmpty() ? QString() : folders.placeLibrary(library);
            QProcessEnvironment env = folders.environment(rules);
            if (adjust)
                adjust(env);
            const auto shown =
                run(pinned(program, libraryArgument && !file.isEmpty() ? QStringList{file} : QStringList{}), env,
                    libraryLine, watchGaps);
            if (!shown)
                return std::nullopt;
            firstFrame.push_back(shown->firstFrameMs);
            this->library.push_back(shown->libraryMs);
            cpu.push_back(shown->atFirstFrame.cpuMs);
            sharedObjects.push_back(shown->atFirstFrame.sharedObjects);
            threads.push_back(shown->atFirstFrame.threads);
            if (shown->longestGapMs)
                longestGap.push_back(*shown->longestGapMs);
            return shown->libraryMs;
        };
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QList<int> counts{0, 5000};
    if (argc > 2) {
        counts.clear();
        for (const QString &n : QString::fromLocal8Bit(argv[2]).split(QLatin1Char(',')))
            counts.append(std::max(0, n.toInt()));
    }
    const QString kelvarion = QStringLiteral(KELVARION_EXECUTABLE);
    const QString here = QCoreApplication::applicationDirPath();
    const QString bare = here + QStringLiteral("/kelvarion_bench_bare_window");
    const QString lean = here + QStringLiteral("/kelvarion_bench_lean_window");
    const QString gapProbe = QStringLiteral(KV_GUI_GAP_PROBE);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QDir().mkpath(cache);
    QTemporaryDir scratch(cache + QStringLiteral("/kelvarion-bench-XXXXXX"));
    // A kept library is reused as it is (a profile of the application can then start on it).
    const QString keep = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const QString other = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    if (!keep.isEmpty())
        QDir().mkpath(keep);
    const QString cores = qEnvironmentVariable("KV_BENCH_CORES", QStringLiteral("2,3"));

    kvbench::Report report;
    report.line(QStringLiteral("process start to the first frame and to the library on screen (ms); %1 rounds, the "
                               "programs in turn, pinned to cores %2; the first round of each is a first launch")
                    .arg(rounds)
                    .arg(cores));
    report.line(QStringLiteral("frames from the render loop's log; the lean window has the application's look and "
                               "nothing else; the bare window reads the same rows as the application (plain queries)"));
    QString lastLibrary;
    int lastCount = 0;
    for (const int count : counts) {
        const QString name = QStringLiteral("library-%1.sqlite").arg(count);
        const QString library = keep.isEmpty() ? scratch.filePath(name) : QDir(keep).filePath(name);
        if (keep.isEmpty() || !QFile::exists(library))
            buildLibrary(library, count);
        lastLibrary = library;
        lastCount = count;
        Folders appFolders(cache), quietFolders(cache), bareFolders(cache), leanFolders(cache), otherFolders(cache);
        Runs appRuns, quietRuns, bareRuns, leanRuns, otherRuns;
        kvbench::Series ours{QStringLiteral("kelvarion, %1 videos").arg(count),
                             appRuns.runner(appFolders, library, kelvarion, false, appLibraryApplied)};
        // The application with its database lines switched off, which among a few others drops
        // the lines its start-up read prints for every video: the difference is what they cost.
        kvbench::Series withoutLines{QStringLiteral("kelvarion without database lines, %1 videos").arg(count),
                                     quietRuns.runner(quietFolders, library, kelvarion, false, appLibraryApplied,
                                                      QStringLiteral(";kelvarion.database.info=false"))};
        kvbench::Series baseline{QStringLiteral("bare window, %1 videos").arg(count),
                                 bareRuns.runner(bareFolders, library, bare, true, bareLibraryApplied)};
        // The lean window shows no library: its first frame is all it has.
        kvbench::Series leanWindow{QStringLiteral("lean window"),
                                   leanRuns.runner(leanFolders, {}, lean, false, frameRendered)};
        kvbench::Series otherBuild{QStringLiteral("other kelvarion, %1 videos").arg(count),
                                   otherRuns.runner(otherFolders, library, other, false, appLibraryApplied)};
        std::vector<kvbench::Series *> series{&ours, &baseline, &withoutLines};
        if (count == 0)
            series.push_back(&leanWindow);
        if (!other.isEmpty())
            series.push_back(&otherBuild);
        kvbench::interleave(rounds, series);
        using kvbench::figuresOf;
        report.line(QStringLiteral("%1 videos (%2 per project, %3 transcript segments and a summary each)")
                        .arg(count)
                        .arg(videosPerProject)
                        .arg(segmentsPerVideo));
        const auto rows = [&report](const QString &who, const Runs &runs, bool library) {
            report.row(who + QStringLiteral(", first frame"), figuresOf(runs.firstFrame), "ms", 1);
            if (library)
                report.row(who + QStringLiteral(", library on screen"), figuresOf(runs.library), "ms", 1);
            report.row(who + QStringLiteral(", CPU to the first frame"), figuresOf(runs.cpu), "ms", 0);
            report.row(who + QStringLiteral(", shared objects at it"), figuresOf(runs.sharedObjects), "", 0);
            report.row(who + QStringLiteral(", threads at it"), figuresOf(runs.threads), "", 0);
        };
        rows(QStringLiteral("kelvarion"), appRuns, true);
        rows(QStringLiteral("bare window"), bareRuns, true);
        report.row(QStringLiteral("kelvarion without database lines, library"), figuresOf(quietRuns.library), "ms", 1);
        if (count == 0)
            rows(QStringLiteral("lean window"), leanRuns, false);
        if (!other.isEmpty())
            rows(QStringLiteral("other kelvarion"), otherRuns, true);
        if (count == 0)
            report.line(QStringLiteral("  kelvarion / lean: first frame %1, CPU %2")
                            .arg(kvbench::ratio(figuresOf(appRuns.firstFrame), figuresOf(leanRuns.firstFrame)),
                                 kvbench::ratio(figuresOf(appRuns.cpu), figuresOf(leanRuns.cpu))));
        report.line(QStringLiteral("  kelvarion / bare: first frame %1, library %2; kelvarion's library on screen / "
                                   "bare first frame %3; kelvarion / without its database lines: library %4")
                        .arg(kvbench::ratio(figuresOf(appRuns.firstFrame), figuresOf(bareRuns.firstFrame)),
                             kvbench::ratio(figuresOf(appRuns.library), figuresOf(bareRuns.library)),
                             kvbench::ratio(figuresOf(appRuns.library), figuresOf(bareRuns.firstFrame)),
                             kvbench::ratio(figuresOf(appRuns.library), figuresOf(quietRuns.library))));
        if (!other.isEmpty())
            report.line(QStringLiteral("  kelvarion / other kelvarion: first frame %1, library %2")
                            .arg(kvbench::ratio(figuresOf(appRuns.firstFrame), figuresOf(otherRuns.firstFrame)),
                                 kvbench::ratio(figuresOf(appRuns.library), figuresOf(otherRuns.library))));
    }

    // The GUI thread after the first frame, on the last library, each run with a GStreamer
    // registry that does not exist yet (a first start after installation): the recorder's
    // ticks take a little of a core, so these runs are apart from the timed ones above.
    Folders gapFolders(cache), otherGapFolders(cache);
    Runs gapRuns, otherGapRuns;
    int registries = 0;
    const auto freshRegistry = [&gapProbe, &registries, &cache](QProcessEnvironment &env) {
        env.insert(QStringLiteral("LD_PRELOAD"), gapProbe);
        env.insert(QStringLiteral("GST_REGISTRY"),
                   QStringLiteral("%1/kelvarion-bench-gst-%2-%3.bin").arg(cache).arg(getpid()).arg(++registries));
    };
    kvbench::Series gaps{QStringLiteral("kelvarion with the gap recorder, %1 videos").arg(lastCount),
                         gapRuns.runner(gapFolders, lastLibrary, kelvarion, false, appLibraryApplied, {}, freshRegistry,
                                        true)};
    kvbench::Series otherGaps{QStringLiteral("other kelvarion with the gap recorder, %1 videos").arg(lastCount),
                              otherGapRuns.runner(otherGapFolders, lastLibrary, other, false, appLibraryApplied, {},
                                                  freshRegistry, true)};
    std::vector<kvbench::Series *> gapSeries{&gaps};
    if (!other.isEmpty())
        gapSeries.push_back(&otherGaps);
    kvbench::interleave(rounds, gapSeries);
    for (int n = 1; n <= registries; ++n)
        QFile::remove(QStringLiteral("%1/kelvarion-bench-gst-%2-%3.bin").arg(cache).arg(getpid()).arg(n));
    report.line(QStringLiteral("the GUI thread's longest stop within %1 s after the first frame, %2 videos, a fresh "
                               "GStreamer registry each run (ms)")
                    .arg(gapWindowMs / 1000)
                    .arg(lastCount));
    report.row(QStringLiteral("kelvarion, longest GUI gap"), kvbench::figuresOf(gapRuns.longestGap), "ms", 1);
    if (!other.isEmpty())
        report.row(QStringLiteral("other kelvarion, longest GUI gap"), kvbench::figuresOf(otherGapRuns.longestGap),
                   "ms", 1);
    report.print();
    return 0;
}
