// Sends a request to a loopback server of its own, in the interface language named first ("en"
// or "zh-Hans"), then switches to the other language and sends another: what a user gets when
// the network module beside the executable is missing or damaged. Placed by the test beside
// whatever module layout it checks, since the module is looked for relative to the executable.
//
//   transport_probe LANGUAGE
//   first: ok                       | first: <key> | <text>
//   switched: <the first failure's text in the other language>
//   second: ok                      | second: <key> | <text>
#include "LoopbackHttpServer.h"

#include "app/LocalizationService.h"
#include "net/HttpTransfer.h"

#include <QGuiApplication>
#include <QTest>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

std::optional<kv::TransferResult> send(const LoopbackHttpServer &server)
{
    kv::TransferRequest request;
    request.url = QUrl(server.baseUrl() + QStringLiteral("/v1/models"));
    QFuture<kv::TransferResult> future =
        kv::transferHttp(request, kv::TransferLimits{std::chrono::seconds(60)}, kv::Redirects::refuse, nullptr);
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 90000))
        return std::nullopt;
    return future.result();
}

QString outcome(const kv::TransferResult &result)
{
    if (result.isSuccess())
        return QStringLiteral("ok");
    return QString::fromLatin1(result.errorSource ? result.errorSource->key : "?") + QStringLiteral(" | ")
        + result.errorText;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2)
        return 2;
    kv::LocalizationService language;
    language.setCurrentLanguageRaw(args.at(1));
    LoopbackHttpServer server;
    server.body = "{}";
    const std::optional<kv::TransferResult> first = send(server);
    if (!first)
        return 1;
    say(QStringLiteral("first: ") + outcome(*first));
    language.setCurrentLanguageRaw(args.at(1) == QLatin1String("en") ? QStringLiteral("zh-Hans")
                                                                     : QStringLiteral("en"));
    QCoreApplication::processEvents();
    if (first->errorSource)
        say(QStringLiteral("switched: ") + first->errorSource->text());
    // The application keeps running: the next request is answered the same way.
    const std::optional<kv::TransferResult> second = send(server);
    if (!second)
        return 1;
    say(QStringLiteral("second: ") + outcome(*second));
    return 0;
}
