#include "net/HttpTransfer.h"

#include "model/Deliver.h"
#include "model/Log.h"
#include "model/ServiceThread.h"
#include "net/ProxyRule.h"
#include "net/TransportModule.h"

#include <QPromise>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace kv {

QByteArray userAgent()
{
    return QByteArrayLiteral("Kelvarion/" KV_APP_VERSION " (Linux)");
}

namespace {

using net::TransferOrder;
using net::Transport;

bool hasHeader(const TransferRequest &request, QByteArrayView lowerName)
{
    for (const auto &header : request.headers) {
        if (header.first.toLower() == lowerName)
            return true;
    }
    return false;
}

// What is refused before anything is sent: a scheme other than http and https, an address
// without a host, and a header whose line break would end it early and put the rest into the
// request as headers of its own.
std::optional<TransferResult> refusal(const TransferRequest &request)
{
    const QString scheme = request.url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return TransferResult::failed(NetworkError::unsupportedScheme, {netText::unknownProtocol, scheme});
    if (!request.url.isValid() || request.url.host().isEmpty())
        return TransferResult::failed(NetworkError::invalidAddress, {netText::invalidAddress});
    for (const auto &[name, value] : request.headers) {
        for (const QByteArray &part : {name, value}) {
            if (part.contains('\r') || part.contains('\n') || part.contains('\0'))
                return TransferResult::failed(NetworkError::invalidHeader, {netText::invalidHeader});
        }
        if (name.isEmpty() || name.contains(':'))
            return TransferResult::failed(NetworkError::invalidHeader, {netText::invalidHeader});
    }
    return std::nullopt;
}

// The result as it is handed over: in the interface language now, what came from outside (a
// coding's name, the library's words) printable on one line.
TransferResult spoken(TransferResult result)
{
    if (result.errorSource) {
        result.errorSource->argument = printableLogLine(result.errorSource->argument);
        result.errorSource->detail = printableLogLine(result.errorSource->detail);
        result.errorText = result.errorSource->text();
    }
    return result;
}

// What the network thread keeps for every request: the desktop's proxy answers.
DesktopProxies &desktopProxies()
{
    // Never destroyed: its answers serve every later request.
    static DesktopProxies *proxies = [] {
        auto *made = new DesktopProxies;
        made->moveToThread(&serviceThread(QStringLiteral("kelvarion-network")));
        return made;
    }();
    return *proxies;
}

// One request, on the network thread from its start on: it waits for its route where the
// desktop must be asked, then for its exchange, and ends once, whichever way: the answer, its
// deadline, or its owner's going.
class Job : public QObject
{
public:
    Job(TransferRequest request, const TransferLimits &limits, Redirects redirects,
        std::shared_ptr<QPromise<TransferResult>> promise)
        : m_order{std::move(request), limits, redirects, {}, userAgent(), QDeadlineTimer(limits.deadline)}
        , m_promise(std::move(promise))
    { }
    ~Job() override { release(); }

    void start()
    {
        ComponentFailure whyNot;
        m_transport = net::loadedTransport(&whyNot);
        if (!m_transport)
            return finish(TransferResult::failed(NetworkError::componentUnavailable, net::componentText(whyNot)));
        // curl's variables alone decide wherever any is set; the desktop only where none is.
        const EnvironmentLookup env = processEnvironment();
        if (environmentNamesProxies(env))
            return begin(environmentRoute(m_order.request.url, env));
        DesktopProxies &desktop = desktopProxies();
        if (const std::optional<ProxyRoute> known = desktop.known(m_order.request.url))
            return begin(*known);
        // The deadline holds while the desktop is asked; once the request is out, the transport
        // keeps it.
        m_routeWait = new QTimer(this);
        m_routeWait->setSingleShot(true);
        connect(m_routeWait, &QTimer::timeout, this,
                [this] { finish(TransferResult::failed(NetworkError::timedOut, {netText::timedOut})); });
        m_routeWait->start(std::chrono::milliseconds(std::max<qint64>(0, m_order.deadline.remainingTime())));
        m_routeTicket = desktop.ask(m_order.request.url, [this](const ProxyRoute &route) {
            m_routeTicket = 0;
            m_routeWait->stop();
            begin(route);
        });
    }

    // The owner is gone: the request leaves at once and ends without a result.
    void cancel()
    {
        if (m_finished)
            return;
        m_finished = true;
        release();
        m_promise->future().cancel();
        m_promise->finish();
        deleteLater();
    }

private:
    void begin(const ProxyRoute &route)
    {
        m_order.route = route;
        // The transport may end the exchange before it returns (a request refused at once): the job
        // then stays alive until this call is done with it.
        m_starting = true;
        const quint64 exchange =
            m_transport->start(m_order, [this](TransferResult result) { finish(std::move(result), true); });
        m_starting = false;
        if (!m_finished)
            m_exchange = exchange;
    }

    void finish(TransferResult result, bool fromTransport = false)
    {
        if (m_finished)
            return;
        m_finished = true;
        if (fromTransport)
            m_exchange = 0; // the transport is done with it
        release();
        m_promise->addResult(spoken(std::move(result)));
        m_promise->finish();
        // Told by the transport, outside any event of its own: gone at once. Otherwise it may be
        // inside its own timer's signal or a queued call to it.
        if (fromTransport && !m_starting)
            delete this;
        else
            deleteLater();
    }

    void release()
    {
        if (m_routeTicket)
            desktopProxies().forget(std::exchange(m_routeTicket, 0));
        if (m_exchange)
            m_transport->cancel(std::exchange(m_exchange, 0));
    }

    TransferOrder m_order;
    std::shared_ptr<QPromise<TransferResult>> m_promise;
    Transport *m_transport = nullptr;
    QTimer *m_routeWait = nullptr;
    quint64 m_routeTicket = 0;
    quint64 m_exchange = 0;
    bool m_finished = false;
    bool m_starting = false;
};

} // namespace

QFuture<TransferResult> transferHttp(TransferRequest request, const TransferLimits &limits, Redirects redirects,
                                     QObject *owner)
{
    auto promise = std::make_shared<QPromise<TransferResult>>();
    promise->start();
    QFuture<TransferResult> future = promise->future();
    if (const std::optional<TransferResult> refused = refusal(request)) {
        promise->addResult(spoken(*refused));
        promise->finish();
        return future;
    }
    // What we inflate; a caller may ask for less.
    if (!hasHeader(request, "accept-encoding"))
        request.headers.append(qMakePair(QByteArray("Accept-Encoding"), QByteArray("gzip, deflate")));
    auto *job = new Job(std::move(request), limits, redirects, std::move(promise));
    job->moveToThread(&serviceThread(QStringLiteral("kelvarion-network")));
    if (owner)
        QObject::connect(owner, &QObject::destroyed, job, ThreadedSlot([job] { job->cancel(); }));
    QMetaObject::invokeMethod(job, ThreadedSlot([job] { job->start(); }), Qt::QueuedConnection);
    if (!owner)
        return future;
    // On the owner's thread, where the owner is checked (on the network thread it could go
    // before the post to it lands).
    return handedTo(owner, future);
}

} // namespace kv
