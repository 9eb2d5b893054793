// Runs in a private mount namespace whose resolv.conf names a name server that never answers:
// a request to a name then waits for a lookup that does not end. Prints when each request
// ended, in milliseconds from the start, then quits with one such lookup under way and, with
// "--stuck-threads N", N service threads stuck in work that does not return.
//   A <key> <ms>   the request to the silent name, with a deadline of 1.5 s
//   B1 <ms>        a request to a loopback address started while A's lookup runs
//   B2 <ms>        another one started once A's deadline has passed (started at <ms>)
//   quitting       the application object is about to go
#include "LoopbackHttpServer.h"

#include "model/ServiceThread.h"
#include "net/HttpTransfer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QThread>
#include <QTimer>

#include <cstdio>

using namespace kv;

namespace {

QElapsedTimer clock_;

void say(const QByteArray &line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

QFuture<TransferResult> get(const QString &url, std::chrono::milliseconds deadline)
{
    TransferRequest request;
    request.url = QUrl(url);
    return transferHttp(request, TransferLimits{deadline}, Redirects::refuse, nullptr);
}

template <typename F> void whenDone(QFuture<TransferResult> future, F done)
{
    auto *watcher = new QFutureWatcher<TransferResult>(QCoreApplication::instance());
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done] {
        done(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(future);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int stuckThreads = arguments.contains(QStringLiteral("--stuck-threads"))
        ? arguments.value(arguments.indexOf(QStringLiteral("--stuck-threads")) + 1).toInt()
        : 0;
    LoopbackHttpServer server;
    server.body = "loopback";
    const QString silent = QStringLiteral("http://silent.kelvarion.test/v1/models");
    const QString loopback = server.baseUrl() + QStringLiteral("/v1/models");
    clock_.start();

    int pending = 3;
    const auto finishedOne = [&pending, stuckThreads] {
        if (--pending > 0)
            return;
        // Quit with a lookup under way (its deadline passed), and the stuck work.
        get(QStringLiteral("http://silent-too.kelvarion.test/"), std::chrono::milliseconds(200));
        for (int i = 0; i < stuckThreads; ++i)
            runOnServiceThread(QStringLiteral("kelvarion-stuck-%1").arg(i), [] { QThread::sleep(300); });
        QTimer::singleShot(1000, [] {
            say("quitting");
            QCoreApplication::quit();
        });
    };
    whenDone(get(silent, std::chrono::milliseconds(1500)), [&](const TransferResult &result) {
        say("A " + QByteArray(result.errorSource ? result.errorSource->key : "answered") + ' '
            + QByteArray::number(clock_.elapsed()));
        finishedOne();
    });
    QTimer::singleShot(300, [&] {
        whenDone(get(loopback, std::chrono::seconds(120)), [&](const TransferResult &result) {
            say("B1 " + QByteArray(result.isSuccess() ? "" : "failed ") + QByteArray::number(clock_.elapsed()));
            finishedOne();
        });
    });
    QTimer::singleShot(2000, [&] {
        const qint64 started = clock_.elapsed();
        whenDone(get(loopback, std::chrono::seconds(120)), [&, started](const TransferResult &result) {
            say("B2 " + QByteArray(result.isSuccess() ? "" : "failed ") + QByteArray::number(clock_.elapsed())
                + " started " + QByteArray::number(started));
            finishedOne();
        });
    });
    return app.exec();
}
