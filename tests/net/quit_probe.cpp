// Sends two requests over the network thread (one answered, one whose secure handshake fails)
// and quits. Run with held_thread_end preloaded, which holds back the end of that thread.
#include "LoopbackHttpServer.h"

#include "net/HttpTransfer.h"

#include <QCoreApplication>
#include <QTest>

namespace {

bool send(const QString &url)
{
    kv::TransferRequest request;
    request.url = QUrl(url);
    QFuture<kv::TransferResult> future =
        kv::transferHttp(request, kv::TransferLimits{std::chrono::seconds(60)}, kv::Redirects::refuse, nullptr);
    return QTest::qWaitFor([&] { return future.isFinished(); }, 90000);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    LoopbackHttpServer server;
    server.body = "{}";
    const QString address = QStringLiteral("127.0.0.1:%1").arg(server.port());
    return send(QStringLiteral("http://") + address) && send(QStringLiteral("https://") + address) ? 0 : 1;
}
