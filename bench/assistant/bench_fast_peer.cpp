// kelvarion_bench_fast_peer
// A peer writing an endless chunked body (64 KB chunks in a tight loop, from a thread of
// its own) against a body cap of 8 MB: our transfer against a bare one that checks the same
// cap in its readyRead handler, the two taking turns, each sample in a fresh process so
// that its peak memory is its own. Prints figures only: for each, the bytes the process
// read, its peak memory growth, how long the exchange took, and the longest the thread
// that would draw the window went without running a 10 ms timer.
#include "BenchFigures.h"
#include "FastChunkedPeer.h"
#include "model/Deliver.h"
#include "net/HttpTransfer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

using namespace kv;

namespace {

constexpr qint64 cap = 8 * 1024 * 1024;

qint64 peakMemoryKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6));
    }
    return -1;
}

// The bare exchange: drains the reply on readyRead and aborts once past the cap.
void bareExchange(QNetworkAccessManager &network, const QNetworkRequest &request, const QByteArray &method,
                  const std::function<void()> &done)
{
    QNetworkReply *reply =
        method == "GET" ? network.get(request) : network.sendCustomRequest(request, method, QByteArray("{}"));
    auto body = std::make_shared<QByteArray>();
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body] {
        *body += reply->readAll();
        if (body->size() > cap)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
        reply->deleteLater();
        done();
    });
}

// One sample, in this process: prints "read peak ms gap" on one line.
int runOne(const QString &which, const QByteArray &method, bool gzip)
{
    FastChunkedPeer::Options options;
    options.gzip = gzip;
    options.maxBytesPerAnswer = 512 * 1024 * 1024; // where the bare exchange, which never stops, ends
    options.maxSeconds = 120;
    FastChunkedPeer peer(options);
    QNetworkAccessManager network;
    const qint64 peakBefore = peakMemoryKb();
    const qint64 readBefore = processBytesRead();

    QElapsedTimer clock;
    qint64 lastTick = 0, longestGap = 0;
    QTimer frame;
    QObject::connect(&frame, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    bool finished = false;
    const QNetworkRequest request(QUrl(peer.baseUrl() + QStringLiteral("/v1/chat/completions")));
    clock.start();
    frame.start(10);
    if (which == QLatin1String("ours")) {
        onResult(&network,
                 transferHttp({method, request.url(), {}, "{}"}, TransferLimits{std::chrono::seconds(120), cap},
                              Redirects::refuse, nullptr),
                 [&finished](const TransferResult &) { finished = true; });
    } else {
        bareExchange(network, request, method, [&finished] { finished = true; });
    }
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    const qint64 took = clock.elapsed();
    longestGap = std::max(longestGap, took - lastTick);
    std::printf("%lld %lld %lld %lld\n", static_cast<long long>(processBytesRead() - readBefore),
                static_cast<long long>(peakMemoryKb() - peakBefore), static_cast<long long>(took),
                static_cast<long long>(longestGap));
    return 0;
}

struct Sample
{
    double readMb, peakMb, ms, gapMs;
};

std::optional<Sample> sampleIn(const QString &which, const QByteArray &method, bool gzip)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--one"), which, QString::fromLatin1(method), gzip ? "gzip" : "plain"});
    if (!child.waitForFinished(180000) || child.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 4)
        return std::nullopt;
    return Sample{fields[0].toDouble() / 1048576, fields[1].toDouble() / 1024, fields[2].toDouble(),
                  fields[3].toDouble()};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--one"))
        return runOne(args[2], args[3].toLatin1(), args[4] == QLatin1String("gzip"));

    constexpr int rounds = 5;
    // Every case runs before anything prints: a sample that fails ends the run without figures.
    kvbench::Report report;
    report.line(QStringLiteral("endless chunked body against an 8 MB cap; ours and a bare readyRead check in turn, %1 "
                               "rounds, a fresh process per sample")
                    .arg(rounds));
    struct Case
    {
        const char *label;
        QByteArray method;
        bool gzip;
    };
    for (const Case &c : {Case{"GET", "GET", false}, Case{"POST", "POST", false}, Case{"POST, gzip", "POST", true}}) {
        std::map<QString, std::vector<Sample>> samples;
        auto series = [&](const QString &which) {
            return kvbench::Series{which, [&samples, which, c]() -> std::optional<double> {
                                       const std::optional<Sample> s = sampleIn(which, c.method, c.gzip);
                                       if (!s)
                                           return std::nullopt;
                                       samples[which].push_back(*s);
                                       return s->ms;
                                   }};
        };
        kvbench::Series ours = series(QStringLiteral("ours"));
        kvbench::Series bare = series(QStringLiteral("bare"));
        kvbench::interleave(rounds, {&ours, &bare});
        report.line(QString::fromLatin1(c.label));
        for (const QString &which : {QStringLiteral("ours"), QStringLiteral("bare")}) {
            std::vector<double> read, peak, ms, gap;
            for (const Sample &s : samples[which]) {
                read.push_back(s.readMb);
                peak.push_back(s.peakMb);
                ms.push_back(s.ms);
                gap.push_back(s.gapMs);
            }
            report.row(which + QStringLiteral(": bytes read"), kvbench::figuresOf(read), "MB", 1);
            report.row(which + QStringLiteral(": peak memory growth"), kvbench::figuresOf(peak), "MB", 1);
            report.row(which + QStringLiteral(": exchange"), kvbench::figuresOf(ms), "ms", 0);
            report.row(which + QStringLiteral(": longest wait of a 10 ms timer"), kvbench::figuresOf(gap), "ms", 0);
        }
    }
    report.print();
    return 0;
}
