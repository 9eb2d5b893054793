// Times the start-up read of a large library through the repositories against a
// bare scan of the same rows, and prints both times, their ratio and peak memory.
//
//   kelvarion_bench_database [projects=50] [videos per project=10] [database file to keep and reuse]
#include "database/ChatRepository.h"
#include "database/Connection.h"
#include "database/ProjectRepository.h"
#include "database/SubtitleRepository.h"
#include "database/SummaryRepository.h"
#include "database/TranscriptRepository.h"
#include "database/VideoRepository.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fcntl.h>

using namespace kv;

namespace {

constexpr int segmentsPerVideo = 600;
constexpr int cuesPerVideo = 600;
constexpr int messagesPerVideo = 20;

// The repositories log every summary read; keep those lines out of the figures.
class QuietStdout
{
public:
    QuietStdout()
    {
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
    }

private:
    int m_saved;
};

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

// What the application does at start-up: every live project, newest first, with its
// videos and each video's transcript, summary, bookmarks and chat.
qint64 repositoryRead(AppDatabase &db)
{
    ProjectRepository projects(db);
    VideoRepository videos(db);
    auto records = projects.fetchAllProjectRecords();
    if (!records)
        fail(QStringLiteral("projects"), records.error());
    QList<Project> library;
    qint64 segments = 0;
    for (const ProjectRecord &record : *records) {
        auto items = videos.fetchVideos(record.id);
        if (!items)
            fail(QStringLiteral("videos"), items.error());
        for (const VideoItem &video : *items)
            segments += video.transcript ? video.transcript->segments.size() : 0;
        library.append(record.toProject(*items));
    }
    return segments;
}

// The same rows, one prepared statement per table, each column touched once.
qint64 bareScan(AppDatabase &db)
{
    static const char *const scans[] = {
        "SELECT * FROM projects WHERE deleted_at IS NULL", "SELECT * FROM videos",
        "SELECT * FROM transcripts",                        "SELECT * FROM transcript_segments",
        "SELECT * FROM summaries",                          "SELECT * FROM video_timestamps",
        "SELECT * FROM chat_messages",
    };
    auto touched = db.read([](Connection &c) {
        qint64 sum = 0;
        for (const char *sql : scans) {
            SQLite::Statement statement(c.raw(), sql);
            const int columns = statement.getColumnCount();
            while (statement.executeStep()) {
                for (int i = 0; i < columns; ++i) {
                    const SQLite::Column value = statement.getColumn(i);
                    if (value.isInteger())
                        sum += value.getInt64();
                    else if (value.isFloat())
                        sum += static_cast<qint64>(value.getDouble());
                    else if (value.isText())
                        sum += value.getText()[0] + value.getBytes();
                    else
                        sum += value.getBytes();
                }
            }
        }
        return sum;
    });
    if (!touched)
        fail(QStringLiteral("scan"), touched.error());
    return *touched;
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Best wall time and best CPU time of the calling thread over several runs; the CPU
// figure is steadier on a busy machine.
struct Timing
{
    double wallMs = 1e18;
    double cpuMs = 1e18;
};

template <typename F>
Timing bestOf(int runs, F &&work)
{
    Timing best;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = threadCpuMs();
        work();
        best.cpuMs = std::min(best.cpuMs, threadCpuMs() - cpu);
        best.wallMs = std::min(best.wallMs, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int projectCount = argc > 1 ? std::atoi(argv[1]) : 50;
    const int videosPerProject = argc > 2 ? std::atoi(argv[2]) : 10;

    // A private scratch folder under the user's cache, not bare /tmp.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QDir().mkpath(cache);
    QTemporaryDir dir(cache + QStringLiteral("/kelvarion-bench-XXXXXX"));
    const QString kept = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const bool reuse = !kept.isEmpty() && QFile::exists(kept);
    AppDatabase db(kept.isEmpty() ? dir.filePath(QStringLiteral("kelvarion.sqlite")) : kept);

    QElapsedTimer buildTimer;
    buildTimer.start();
    {
        QuietStdout quiet;
        if (auto opened = db.open(); !opened)
            fail(QStringLiteral("open"), opened.error());
        // Building need not survive a power cut; the timed reads use the default settings.
        db.writeWithoutTransaction([](Connection &c) { c.execute("PRAGMA synchronous = OFF"); });
        if (!reuse)
            buildLibrary(db, projectCount, videosPerProject);
        db.writeWithoutTransaction([](Connection &c) { c.execute("PRAGMA synchronous = FULL"); });
    }
    const double buildMs = buildTimer.elapsed();

    Timing full, bare;
    qint64 segments = 0;
    {
        QuietStdout quiet;
        // Off the GUI thread, as the application runs it.
        full = QtConcurrent::run([&] { return bestOf(5, [&] { segments = repositoryRead(db); }); }).result();
        bare = bestOf(5, [&] { bareScan(db); });
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("library: %d projects x %d videos, %d segments, %d cues, %d chat messages per video\n", projectCount,
                videosPerProject, segmentsPerVideo, cuesPerVideo, messagesPerVideo);
    std::printf("build (repositories, one transaction per write): %.0f ms\n", buildMs);
    std::printf("segments read back: %lld\n", static_cast<long long>(segments));
    std::printf("start-up read through the repositories: %7.1f ms wall, %7.1f ms CPU (best of 5)\n", full.wallMs, full.cpuMs);
    std::printf("bare scan, one statement per table:     %7.1f ms wall, %7.1f ms CPU (best of 5)\n", bare.wallMs, bare.cpuMs);
    std::printf("ratio: %.2fx wall, %.2fx CPU\n", full.wallMs / bare.wallMs, full.cpuMs / bare.cpuMs);
    std::printf("peak memory (max RSS): %.1f MiB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
