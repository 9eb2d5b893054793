// kelvarion_bench_keyed_requests
// 30 requests carrying a key, one after the other as chat turns are, to a loopback TLS server
// that keeps its connections: ours (the transfer every provider request takes, each awaited
// on the thread that draws the window, the server's authority trusted for it) against the curl command fetching the same 30 addresses in
// one run, which keeps its connection. A fresh server for every sample, so neither side
// starts with a connection of an earlier one. Prints the medians with min and max, the ratio
// ours / curl, and how many connections each sample opened; a request that fails ends it
// without figures.
#include "BenchFigures.h"
#include "TlsLoopbackPeer.h"
#include "model/HttpTransfer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <vector>

using namespace kv;

namespace {

constexpr int requestsPerSample = 30;
const QByteArray key = "sk-bench-0123456789abcdefghijklmnop";

QString address(const TlsLoopbackPeer &peer, int i)
{
    return peer.baseUrl() + QStringLiteral("/v1/models?turn=%1").arg(i);
}

// The requests as the chat sends them, one awaited before the next.
std::optional<double> ours(const QString &folder, std::vector<int> &connections)
{
    TlsLoopbackPeer peer;
    if (!peer.start(folder))
        return std::nullopt;
    bool allAnswered = true;
    const double ms = kvbench::timeMs([&] {
        for (int i = 0; i < requestsPerSample; ++i) {
            TransferRequest request;
            request.url = QUrl(address(peer, i));
            request.headers = {{"Authorization", "Bearer " + key}};
            request.extraTrustedCertificates = peer.certificatePem;
            const TransferResult result =
                kvbench::waitForResult(transferHttp(request, TransferLimits{}, Redirects::refuse, nullptr));
            allAnswered = allAnswered && result.isSuccess() && result.body == "ok";
        }
    });
    connections.push_back(peer.connections);
    if (!allAnswered || peer.requests != requestsPerSample)
        return std::nullopt;
    return ms;
}

// The same addresses in one run of the curl command (process start included), the server
// answering from this process meanwhile.
std::optional<double> curlCommand(const QString &folder, const QString &curl, std::vector<int> &connections)
{
    TlsLoopbackPeer peer;
    if (!peer.start(folder))
        return std::nullopt;
    QStringList arguments{QStringLiteral("-sS"), QStringLiteral("--cacert"), folder + QStringLiteral("/cert.pem"),
                          QStringLiteral("-H"), QString::fromLatin1("Authorization: Bearer " + key)};
    for (int i = 0; i < requestsPerSample; ++i)
        arguments << address(peer, i);
    QProcess process;
    QByteArray output;
    const double ms = kvbench::timeMs([&] {
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        process.start(curl, arguments);
        loop.exec();
        output = process.readAllStandardOutput();
    });
    connections.push_back(peer.connections);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0
        || output != QByteArray("ok").repeated(requestsPerSample) || peer.requests != requestsPerSample)
        return std::nullopt;
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 15;
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty() || !TlsLoopbackPeer::available())
        kvbench::unfinished(QStringLiteral("the curl command, the openssl tool or TLS is missing"));
    QTemporaryDir folder;
    std::vector<int> ourConnections, curlConnections;
    kvbench::Series a{QStringLiteral("ours: %1 keyed requests in turn").arg(requestsPerSample),
                      [&] { return ours(folder.path(), ourConnections); }};
    kvbench::Series b{QStringLiteral("curl command, the same addresses in one run"),
                      [&] { return curlCommand(folder.path(), curl, curlConnections); }};
    {
        kvbench::QuietLog quiet;
        ours(folder.path(), ourConnections); // the certificate made, the network thread up
        ourConnections.clear();
        kvbench::interleave(rounds, {&a, &b});
    }
    const auto most = [](const std::vector<int> &counts) { return *std::max_element(counts.begin(), counts.end()); };
    kvbench::Report report;
    report.line(
        QStringLiteral("%1 sequential keyed GETs to a loopback TLS server, a fresh server per sample, %2 rounds")
            .arg(requestsPerSample)
            .arg(rounds));
    report.row(a.name, a.figures());
    report.row(b.name, b.figures());
    report.ratioLine(QStringLiteral("ours / curl command"), a.figures(), b.figures());
    report.line(QStringLiteral("  connections per sample, at most: ours %1, curl command %2")
                    .arg(most(ourConnections))
                    .arg(most(curlConnections)));
    report.print();
    return 0;
}
