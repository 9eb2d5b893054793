// Times the start-up read of a large library as the application does it (the state's
// read on the database's thread, applied on the GUI thread; its player is built and the file
// opened before the timing starts), taking turns with a bare scan of the same rows and columns
// that makes each text a string and keeps it, as any reader that hands them over must (and,
// for reference, one that only touches each value where it lies). A read
// ends with the last video's details: the rows come first (listed at once), every video's
// transcript, summary, bookmarks and chat after them. The headline is the first read in a
// fresh process, as a start-up does it: each round starts this program anew for one read,
// ours and the bare scans in turn (their event lines go to /dev/null through the application's
// own handler); the time until the rows are listed is printed beside it. The warm figures
// follow apart: reads repeated in this process, each on a fresh connection. Also printed: the
// longest stall of the GUI thread during a read, and peak memory. Every read must have read
// every transcript segment of the library, or the benchmark ends without figures and with a
// non-zero exit status.
//
//   kelvarion_bench_database [projects=50] [videos per project=10] [database file to keep and reuse] [rounds=5]
//   kelvarion_bench_database --first-read app|bare|bytes FILE   (one read in this process; prints
//                                                                "first-read MS SEGMENTS PROJECTS ROWS_MS")
#include "BenchFigures.h"
#include "ProductionState.h"

#include "app/AppState.h"
#include "app/LibraryCache.h"
#include "app/PlayerViewModel.h"
#include "database/ChatRepository.h"
#include "database/Connection.h"
#include "database/DbValues.h"
#include "database/ProjectRepository.h"
#include "database/SubtitleRepository.h"
#include "database/SummaryRepository.h"
#include "database/TranscriptRepository.h"
#include "database/VideoRepository.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>

using namespace kv;

namespace {

constexpr int segmentsPerVideo = 600;
constexpr int cuesPerVideo = 600;
constexpr int messagesPerVideo = 20;

using kvbench::QuietLog; // the repositories log every summary read

void fail(const QString &what, const RepositoryError &error)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(what), qPrintable(error.description()));
    std::exit(1);
}

void buildLibrary(AppDatabase &db, int projectCount, int videosPerProject)
{
    ProjectRepository projects(db);
    VideoRepository videos(db);
    TranscriptRepository transcripts(db);
    SummaryRepository summaries(db);
    ChatRepository chat(db);
    SubtitleRepository subtitles(db);
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-100);
    const QString sentence = QStringLiteral("这是一段用于基准测试的转录文本 with some English words mixed in.");
    for (int p = 0; p < projectCount; ++p) {
        Project project;
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Project %1").arg(p);
        project.createdAt = project.updatedAt = start.addSecs(p * 3600);
        if (auto r = projects.createProject(project); !r)
            fail(QStringLiteral("project"), r.error());
        for (int v = 0; v < videosPerProject; ++v) {
            VideoItem video;
            video.id = QUuid::createUuid();
            video.title = QStringLiteral("Lecture %1.%2").arg(p).arg(v);
            video.duration = 3600;
            video.fileURL = QUrl::fromLocalFile(QStringLiteral("/videos/%1.mp4").arg(video.title));
            video.createdAt = video.updatedAt = project.createdAt.addSecs(v * 60);
            if (auto r = videos.saveVideo(video, project.id); !r)
                fail(QStringLiteral("video"), r.error());

            Transcript transcript;
            transcript.language = QStringLiteral("zh");
            transcript.createdAt = transcript.updatedAt = video.createdAt;
            SubtitleData data;
            data.createdAt = video.createdAt;
            for (int s = 0; s < segmentsPerVideo; ++s)
                transcript.segments.append({QUuid::createUuid(), s * 6.0, s * 6.0 + 5.5, sentence, 0.9, std::nullopt});
            for (int c = 0; c < cuesPerVideo; ++c)
                data.cues.append({QUuid::createUuid(), c * 6.0, c * 6.0 + 5.5, sentence, std::nullopt});
            if (auto r = transcripts.replaceTranscript(transcript, video.id); !r)
                fail(QStringLiteral("transcript"), r.error());
            if (auto r = subtitles.replaceSubtitles(data, video.id); !r)
                fail(QStringLiteral("subtitles"), r.error());

            Summary summary;
            summary.overview = sentence.repeated(10);
            summary.keyPoints = QStringList(8, sentence);
            summary.actionItems = QStringList(4, sentence);
            summary.tags = {QStringLiteral("lecture"), QStringLiteral("benchmark")};
            summary.createdAt = summary.updatedAt = video.createdAt;
            if (auto r = summaries.saveSummary(summary, video.id); !r)
                fail(QStringLiteral("summary"), r.error());
            for (int m = 0; m < messagesPerVideo; ++m) {
                ChatMessage message{QUuid::createUuid(), m % 2 ? ChatRole::assistant : ChatRole::user, sentence,
                                    video.createdAt.addSecs(m), VideoContext{video.title, m * 10.0, sentence}};
                if (auto r = chat.saveMessage(message, video.id); !r)
                    fail(QStringLiteral("chat"), r.error());
            }
        }
    }
}

// One read of the library exactly as the application starts it: a new state over the
// database, whose first read runs on the database's thread and is applied here, the rows
// first and then every video's details. Returns the wall time until the last details are in
// (and until the rows were listed) and the longest time the GUI thread did not get to run.
// The state's player is built first, outside the timing: it is no part of the read.
struct AppRead
{
    double wallMs = 0;
    double rowsMs = 0;
    double longestStallMs = 0;
    qint64 segments = 0;
    qsizetype projects = 0;
};

// `watchStalls` ticks the GUI thread every millisecond to find its longest stall; the ticks
// take a core's share from the read, so the headline's reads run without them.
AppRead applicationRead(AppDatabase &db, bool watchStalls)
{
    std::unique_ptr<PlayerViewModel> player = kvtest::productionPlayer(db);
    if (!db.dbQueue().waitForDone(std::chrono::minutes(1)))
        kvbench::unfinished(QStringLiteral("the stored style's read did not end")); // its read of the stored style
    AppRead result;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        result.longestStallMs = std::max(result.longestStallMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    if (watchStalls)
        ticker.start();
    auto state = std::make_unique<AppState>(db, LibraryRepositories::on(db), std::move(player));
    QObject::connect(state.get(), &AppState::isLoadedChanged, [&] { result.rowsMs = timer.nsecsElapsed() / 1e6; });
    // Every video's details, not only the rows: the segments arrive with them.
    while (!state->isComplete())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    result.wallMs = timer.nsecsElapsed() / 1e6;
    ticker.stop();
    result.projects = state->projects().size();
    for (const Project &project : state->projects())
        for (const VideoItem &video : project.videos)
            result.segments += video.transcript ? video.transcript->segments.size() : 0;
    return result;
}

// What a bare scan hands over: every text it read, as the strings a reader keeps, and a sum of
// the numbers (so no read is optimised away). Freed after the timing, as the application's
// library is.
struct Scanned
{
    qint64 segmentRows = 0;
    std::deque<QString> texts; // grows without moving what it holds
    double numbers = 0;
};

// The rows and columns the application reads, one prepared statement per table and no order
// asked: each text is made a string and kept, as a reader must to hand it over (with the
// application's own conversion, the cheapest at hand); with
// `textsKept` false, each value is only touched where it lies (the floor under any reader).
Scanned bareScan(AppDatabase &db, bool textsKept)
{
    static const char *const scans[] = {
        "SELECT * FROM projects WHERE deleted_at IS NULL",
        "SELECT * FROM videos WHERE project_id IN (SELECT id FROM projects WHERE deleted_at IS NULL)",
        "SELECT * FROM transcripts",
        "SELECT start_time, end_time, text, confidence FROM transcript_segments",
        "SELECT * FROM summaries",
        "SELECT * FROM video_timestamps",
        "SELECT * FROM chat_messages",
    };
    auto scanned = db.read([textsKept](Connection &c) {
        Scanned out;
        for (const char *sql : scans) {
            // SQLite's own calls, no wrapper between: nothing but the read and the strings.
            sqlite3_stmt *statement = nullptr;
            if (sqlite3_prepare_v2(c.raw().getHandle(), sql, -1, &statement, nullptr) != SQLITE_OK)
                throw SQLite::Exception(c.raw().getHandle());
            const int columns = sqlite3_column_count(statement);
            const bool segments = std::strstr(sql, "transcript_segments") != nullptr;
            int step = SQLITE_ROW;
            while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
                out.segmentRows += segments;
                for (int i = 0; i < columns; ++i) {
                    switch (sqlite3_column_type(statement, i)) {
                    case SQLITE_INTEGER:
                        out.numbers += double(sqlite3_column_int64(statement, i));
                        break;
                    case SQLITE_FLOAT:
                        out.numbers += sqlite3_column_double(statement, i);
                        break;
                    case SQLITE_TEXT: {
                        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, i));
                        const int bytes = sqlite3_column_bytes(statement, i);
                        if (textsKept)
                            out.texts.push_back(db::textFromUtf8(text, bytes));
                        else
                            out.numbers += text[0] + bytes;
                        break;
                    }
                    default:
                        break;
                    }
                }
            }
            sqlite3_finalize(statement);
            if (step != SQLITE_DONE)
                throw SQLite::Exception(c.raw().getHandle());
        }
        return out;
    });
    if (!scanned)
        fail(QStringLiteral("scan"), scanned.error());
    return std::move(*scanned);
}

// Where a fresh process's event lines go: the application's handler, as at start-up, with a
// writer that flushes every write as the application's does, into /dev/null.
void writeToNull(const QByteArray &line)
{
    static FILE *null = std::fopen("/dev/null", "w");
    std::fwrite(line.constData(), 1, size_t(line.size()), null);
    std::fflush(null);
}

// One read in this fresh process; prints its time and what it read.
int firstRead(const QString &kind, const QString &file)
{
    kv::installLogHandler(&writeToNull);
    AppDatabase db(file);
    if (auto opened = db.open(); !opened)
        fail(QStringLiteral("open"), opened.error().toRepositoryError());
    if (kind == QLatin1String("app")) {
        const AppRead read = applicationRead(db, false);
        std::printf("first-read %.3f %lld %lld %.3f\n", read.wallMs, static_cast<long long>(read.segments),
                    static_cast<long long>(read.projects), read.rowsMs);
    } else {
        Scanned scanned;
        const double ms = kvbench::timeMs([&] { scanned = bareScan(db, kind == QLatin1String("bare")); });
        std::printf("first-read %.3f %lld 0 0\n", ms, static_cast<long long>(scanned.segmentRows));
    }
    std::fflush(stdout);
    return 0;
}

struct FreshRead
{
    double ms = 0;
    qint64 segments = 0;
    qint64 projects = 0;
    double rowsMs = 0;
};

// Starts this program for one read of `kind` and takes what it printed; none when it failed.
std::optional<FreshRead> freshProcessRead(const QString &kind, const QString &file)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-read"), kind, file});
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 5 || words[0] != "first-read")
        return std::nullopt;
    return FreshRead{words[1].toDouble(), words[2].toLongLong(), words[3].toLongLong(), words[4].toDouble()};
}

} // namespace

int main(int argc, char **argv)
{
    // The state's player is built as in the application (its engine only on a first load).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--first-read") == 0)
        return firstRead(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    const int projectCount = argc > 1 ? std::atoi(argv[1]) : 50;
    const int videosPerProject = argc > 2 ? std::atoi(argv[2]) : 10;

    // A private scratch folder under the user's cache, not bare /tmp.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QDir().mkpath(cache);
    QTemporaryDir dir(cache + QStringLiteral("/kelvarion-bench-XXXXXX"));
    kvbench::removeAtExit(dir.path());
    const QString kept = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const bool reuse = !kept.isEmpty() && QFile::exists(kept);
    AppDatabase db(kept.isEmpty() ? dir.filePath(QStringLiteral("kelvarion.sqlite")) : kept);

    QElapsedTimer buildTimer;
    buildTimer.start();
    {
        QuietLog quiet;
        if (auto opened = db.open(); !opened)
            fail(QStringLiteral("open"), opened.error().toRepositoryError());
        // Building need not survive a power cut; the timed reads use the default settings.
        db.writeWithoutTransaction([](Connection &c) { c.execute("PRAGMA synchronous = OFF"); });
        if (!reuse)
            buildLibrary(db, projectCount, videosPerProject);
        db.writeWithoutTransaction([](Connection &c) { c.execute("PRAGMA synchronous = FULL"); });
    }
    const double buildMs = buildTimer.elapsed();

    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;

    // The headline: the first read of a fresh process (a start-up with the file in the page
    // cache), ours and the bare scan in turn.
    QList<FreshRead> freshApp, freshBare, freshBytes;
    const auto freshSeries = [&](const QString &name, const QString &kind, QList<FreshRead> &into) {
        return kvbench::Series{name, [&, kind]() -> std::optional<double> {
                                   const auto read = freshProcessRead(kind, db.filePath());
                                   if (!read)
                                       return std::nullopt;
                                   into << *read;
                                   return read->ms;
                               }};
    };
    kvbench::Series freshAppSeries =
        freshSeries(QStringLiteral("application read, fresh process"), QStringLiteral("app"), freshApp);
    kvbench::Series freshBareSeries =
        freshSeries(QStringLiteral("bare scan, texts made strings, fresh process"), QStringLiteral("bare"), freshBare);
    kvbench::Series freshBytesSeries = freshSeries(QStringLiteral("bare scan, values touched only, fresh process"),
                                                   QStringLiteral("bytes"), freshBytes);
    kvbench::interleave(rounds, {&freshAppSeries, &freshBareSeries, &freshBytesSeries});

    // Warm: reads repeated in this process, each on a fresh connection, in turn.
    QList<AppRead> reads;
    kvbench::Series appSeries{QStringLiteral("application start-up read"), [&]() -> std::optional<double> {
                                  QuietLog quiet;
                                  AppDatabase fresh(db.filePath());
                                  reads << applicationRead(fresh, true);
                                  return reads.last().wallMs;
                              }};
    qint64 scannedSegments = -1;
    kvbench::Series scanSeries{QStringLiteral("bare scan, one statement per table"), [&]() -> std::optional<double> {
                                   QuietLog quiet;
                                   AppDatabase fresh(db.filePath());
                                   if (auto opened = fresh.open(); !opened)
                                       return std::nullopt;
                                   Scanned scanned;
                                   const double ms = kvbench::timeMs([&] { scanned = bareScan(fresh, true); });
                                   scannedSegments = scanned.segmentRows;
                                   return ms;
                               }};
    kvbench::interleave(rounds, {&appSeries, &scanSeries});
    // Both read every segment of the library, in every round (a library built here holds
    // as many as asked for; a kept one as many as it holds).
    const qint64 expected = reuse ? scannedSegments : qint64(projectCount) * videosPerProject * segmentsPerVideo;
    kvbench::check(scannedSegments == expected,
                   QStringLiteral("the bare scan read %1 segments of %2").arg(scannedSegments).arg(expected));
    for (const FreshRead &read : freshBare + freshBytes)
        kvbench::check(read.segments == expected,
                       QStringLiteral("a fresh bare scan read %1 segments of %2").arg(read.segments).arg(expected));
    for (const FreshRead &read : freshApp)
        kvbench::check(read.segments == expected && (reuse || read.projects == projectCount),
                       QStringLiteral("a fresh application read got %1 projects and %2 segments, not %3 and %4")
                           .arg(read.projects)
                           .arg(read.segments)
                           .arg(projectCount)
                           .arg(expected));
    for (const AppRead &read : reads)
        kvbench::check(read.segments == expected && (reuse || read.projects == projectCount),
                       QStringLiteral("the application read %1 projects and %2 segments, not %3 and %4")
                           .arg(read.projects)
                           .arg(read.segments)
                           .arg(projectCount)
                           .arg(expected));
    std::vector<double> stalls;
    for (const AppRead &read : reads)
        stalls.push_back(read.longestStallMs);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    kvbench::Report report;
    report.line(QStringLiteral("library: %1 projects x %2 videos, %3 segments, %4 cues, %5 chat messages per video")
                    .arg(projectCount)
                    .arg(videosPerProject)
                    .arg(segmentsPerVideo)
                    .arg(cuesPerVideo)
                    .arg(messagesPerVideo));
    report.line(QStringLiteral("build (repositories, one transaction per write): %1 ms").arg(buildMs, 0, 'f', 0));
    report.line(QStringLiteral("segments read back: %1 by each, every round").arg(expected));
    report.line(QStringLiteral("first read in a fresh process (as at start-up), %1 rounds in turn:").arg(rounds));
    report.row(QStringLiteral("application read to the last detail (database thread, applied here)"),
               freshAppSeries.figures(), "ms", 1);
    report.row(freshBareSeries.name, freshBareSeries.figures(), "ms", 1);
    report.ratioLine(QStringLiteral("application / bare, medians (headline)"), freshAppSeries.figures(),
                     freshBareSeries.figures());
    report.row(freshBytesSeries.name, freshBytesSeries.figures(), "ms", 1);
    report.ratioLine(QStringLiteral("application / values touched only, medians"), freshAppSeries.figures(),
                     freshBytesSeries.figures());
    std::vector<double> rowsListed;
    for (const FreshRead &read : freshApp)
        rowsListed.push_back(read.rowsMs);
    report.row(QStringLiteral("  of which: the rows listed"), kvbench::figuresOf(rowsListed), "ms", 1);
    report.line(QStringLiteral("warm: repeated in one process, fresh connection each time, %1 rounds in turn (first: "
                               "application %2 ms, bare %3 ms)")
                    .arg(rounds)
                    .arg(appSeries.samples.front(), 0, 'f', 1)
                    .arg(scanSeries.samples.front(), 0, 'f', 1));
    report.row(QStringLiteral("application read, warm"), appSeries.figures(), "ms", 1);
    report.row(QStringLiteral("bare scan, texts made strings, warm"), scanSeries.figures(), "ms", 1);
    report.ratioLine(QStringLiteral("application / bare, warm medians"), appSeries.figures(), scanSeries.figures());
    report.row(QStringLiteral("longest GUI-thread stall during a warm read"), kvbench::figuresOf(stalls), "ms", 1);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    report.line(QStringLiteral("peak memory (max RSS): a fresh process's read %1 MiB, this process (warm reads) %2 MiB")
                    .arg(children.ru_maxrss / 1024.0, 0, 'f', 1)
                    .arg(usage.ru_maxrss / 1024.0, 0, 'f', 1));
    report.print();
    return 0;
}
