// kelvarion_bench_keyed_requests
// 30 requests carrying a key, one after the other as chat turns are, to a loopback TLS server
// that keeps its connections, in one process, against two bare libcurl multi loops making the
// same 30 requests with the same options that matter (HTTP/2 where offered, the key header, the
// server's authority trusted, TLS checked):
//   ours        the transfer every provider request takes: asked for on this thread, owned by
//               an object of it, the answer handed to that object (onResult);
//   bare, handed over
//               a multi loop on a thread of its own (curl_multi_poll, woken for each request),
//               each answer handed to this thread's event loop: the least a transport the
//               window may use pays, since the window's thread never waits on the network;
//   bare, here  a multi loop on this thread, which waits in it for each answer (no hand-over at
//               all: the floor).
// The server runs on a thread of its own, and every side keeps its one connection from a warm-up
// request on: what is compared is the cost of a request over a kept connection. Prints the
// medians with min and max, the ratios ours / each bare loop, and how many connections were
// opened; a request that fails ends it without figures.
#include "BenchFigures.h"
#include "TlsLoopbackPeer.h"
#include "model/Deliver.h"
#include "net/HttpTransfer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>

#include <curl/curl.h>

#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace kv;

namespace {

constexpr int requestsPerSample = 30;
const QByteArray key = "sk-bench-0123456789abcdefghijklmnop";

// The server, on a thread of its own, so that either side may wait on the calling thread.
class PeerThread
{
public:
    explicit PeerThread(const QString &folder)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this, folder] {
                m_peer = new TlsLoopbackPeer;
                m_started = m_peer->start(folder);
            },
            Qt::BlockingQueuedConnection);
    }
    ~PeerThread()
    {
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                delete m_peer;
                m_context.moveToThread(QCoreApplication::instance()->thread());
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    PeerThread(const PeerThread &) = delete;
    PeerThread &operator=(const PeerThread &) = delete;

    bool started() const { return m_started; }
    QString address(int i) const { return m_peer->baseUrl() + QStringLiteral("/v1/models?turn=%1").arg(i); }
    QByteArray certificate() const { return m_peer->certificatePem; }
    // Asked on the server's thread.
    std::pair<int, int> connectionsAndRequests()
    {
        std::pair<int, int> counts;
        QMetaObject::invokeMethod(
            &m_context,
            [this, &counts] {
                counts = {m_peer->connections, m_peer->requests};
            },
            Qt::BlockingQueuedConnection);
        return counts;
    }

private:
    QThread m_thread;
    QObject m_context;
    TlsLoopbackPeer *m_peer = nullptr;
    bool m_started = false;
};

// Ours: each request as a provider request sends it, owned by an object of this thread, its
// answer handed to that object as the services take it.
bool oursOnce(PeerThread &peer, int i)
{
    QObject owner;
    TransferRequest request;
    request.url = QUrl(peer.address(i));
    request.headers = {{"Authorization", "Bearer " + key}};
    request.extraTrustedCertificates = peer.certificate();
    QEventLoop loop;
    bool ended = false;
    bool answered = false;
    onResult(&owner, transferHttp(request, TransferLimits{}, Redirects::refuse, &owner),
             [&](const TransferResult &result) {
                 ended = true;
                 answered = result.isSuccess() && result.body == "ok";
                 loop.quit();
             });
    // An answer quick enough is in before the loop would start (a quit then would be lost).
    if (!ended)
        loop.exec();
    return answered;
}

// One easy handle for a request as both bare loops make it.
struct BareRequest
{
    QByteArray url;
    QByteArray trusted;
    curl_slist *headers = nullptr;
    QByteArray body;
    CURL *easy = nullptr;

    CURL *make()
    {
        curl_blob blob{const_cast<char *>(trusted.constData()), size_t(trusted.size()), CURL_BLOB_COPY};
        easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.constData());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(
            easy, CURLOPT_WRITEFUNCTION, +[](char *data, size_t size, size_t count, void *to) {
                static_cast<QByteArray *>(to)->append(data, qsizetype(size * count));
                return size * count;
            });
        return easy;
    }
    // Whether it was answered "ok"; the handle is gone after.
    bool finish(CURLM *multi, CURLcode code)
    {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        return code == CURLE_OK && status == 200 && body == "ok";
    }
};

// The bare loop on this thread: one multi handle kept for the whole run, driven here until the
// answer is in.
class BareLoop
{
public:
    BareLoop()
        : m_multi(curl_multi_init())
        , m_headers(curl_slist_append(nullptr, ("Authorization: Bearer " + key).constData()))
    { }
    ~BareLoop()
    {
        curl_slist_free_all(m_headers);
        curl_multi_cleanup(m_multi);
    }
    BareLoop(const BareLoop &) = delete;
    BareLoop &operator=(const BareLoop &) = delete;

    bool once(PeerThread &peer, int i)
    {
        BareRequest request{peer.address(i).toLatin1(), peer.certificate(), m_headers, {}, nullptr};
        curl_multi_add_handle(m_multi, request.make());
        int running = 1;
        while (running > 0) {
            curl_multi_perform(m_multi, &running);
            if (running > 0)
                curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
        }
        CURLcode code = CURLE_RECV_ERROR;
        int left = 0;
        while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
            if (message->msg == CURLMSG_DONE)
                code = message->data.result;
        }
        return request.finish(m_multi, code);
    }

private:
    CURLM *m_multi;
    curl_slist *m_headers;
};

// The bare loop on a thread of its own: requests handed in under a lock (the loop woken for
// each), each answer handed to the asking thread's event loop.
class BareThread
{
public:
    BareThread()
        : m_multi(curl_multi_init())
        , m_headers(curl_slist_append(nullptr, ("Authorization: Bearer " + key).constData()))
        , m_thread([this] { run(); })
    { }
    ~BareThread()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        curl_multi_wakeup(m_multi);
        m_thread.join();
        curl_slist_free_all(m_headers);
        curl_multi_cleanup(m_multi);
    }
    BareThread(const BareThread &) = delete;
    BareThread &operator=(const BareThread &) = delete;

    bool once(PeerThread &peer, int i)
    {
        QEventLoop loop;
        bool answered = false;
        auto request = std::make_unique<Pending>();
        request->request = BareRequest{peer.address(i).toLatin1(), peer.certificate(), m_headers, {}, nullptr};
        request->done = [&loop, &answered](bool ok) {
            QMetaObject::invokeMethod(
                &loop,
                [&loop, &answered, ok] {
                    answered = ok;
                    loop.quit();
                },
                Qt::QueuedConnection);
        };
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_incoming.push_back(std::move(request));
        }
        curl_multi_wakeup(m_multi);
        loop.exec();
        return answered;
    }

private:
    struct Pending
    {
        BareRequest request;
        std::function<void(bool)> done;
    };

    void run()
    {
        std::map<CURL *, std::unique_ptr<Pending>> running;
        for (;;) {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                if (m_stop)
                    return;
                for (auto &pending : m_incoming) {
                    CURL *easy = pending->request.make();
                    curl_multi_add_handle(m_multi, easy);
                    running.emplace(easy, std::move(pending));
                }
                m_incoming.clear();
            }
            int still = 0;
            curl_multi_perform(m_multi, &still);
            int left = 0;
            while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                auto found = running.find(message->easy_handle);
                const CURLcode code = message->data.result;
                std::unique_ptr<Pending> done = std::move(found->second);
                running.erase(found);
                done->done(done->request.finish(m_multi, code));
            }
            curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
        }
    }

    CURLM *m_multi;
    curl_slist *m_headers;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Pending>> m_incoming;
    bool m_stop = false;
    std::thread m_thread;
};

template <typename F> std::optional<double> sample(F request)
{
    bool allAnswered = true;
    const double ms = kvbench::timeMs([&] {
        for (int i = 0; i < requestsPerSample; ++i)
            allAnswered = request(i) && allAnswered;
    });
    if (!allAnswered)
        return std::nullopt;
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 15;
    if (!TlsLoopbackPeer::available())
        kvbench::unfinished(QStringLiteral("the openssl tool or TLS is missing"));
    QTemporaryDir folder;
    PeerThread peer(folder.path());
    if (!peer.started())
        kvbench::unfinished(QStringLiteral("the TLS server did not start"));
    curl_global_init(CURL_GLOBAL_DEFAULT);
    BareThread handedOver;
    BareLoop here;
    kvbench::Series a{QStringLiteral("ours: %1 keyed requests in turn").arg(requestsPerSample),
                      [&] { return sample([&](int i) { return oursOnce(peer, i); }); }};
    kvbench::Series b{QStringLiteral("bare multi loop, its own thread, handed over"),
                      [&] { return sample([&](int i) { return handedOver.once(peer, i); }); }};
    kvbench::Series c{QStringLiteral("bare multi loop on this thread, waiting in it"),
                      [&] { return sample([&](int i) { return here.once(peer, i); }); }};
    {
        kvbench::QuietLog quiet;
        // Each side's connection made, the network module loaded, the network thread up.
        if (!oursOnce(peer, -1) || !handedOver.once(peer, -1) || !here.once(peer, -1))
            kvbench::unfinished(QStringLiteral("the warm-up requests failed"));
        kvbench::interleave(rounds, {&a, &b, &c});
    }
    const auto [connections, requests] = peer.connectionsAndRequests();
    if (requests != 3 * (1 + rounds * requestsPerSample))
        kvbench::unfinished(QStringLiteral("the server saw %1 requests").arg(requests));
    kvbench::Report report;
    report.line(QStringLiteral("%1 sequential keyed GETs to a loopback TLS server (its own thread), each side over "
                               "its kept connection, %2 rounds")
                    .arg(requestsPerSample)
                    .arg(rounds));
    report.row(a.name, a.figures());
    report.row(b.name, b.figures());
    report.row(c.name, c.figures());
    report.ratioLine(QStringLiteral("ours / bare loop handed over"), a.figures(), b.figures());
    report.ratioLine(QStringLiteral("ours / bare loop waiting on this thread"), a.figures(), c.figures());
    report.line(QStringLiteral("  connections opened in all: %1 (one per side)").arg(connections));
    report.print();
    return 0;
}
