#include "transport/CurlTransport.h"

#include "transport/BodyDecoder.h"
#include "transport/CurlFailure.h"

#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <climits>
#include <unistd.h>
#include <map>

namespace kv::curl {

namespace {

// As many as a browser follows.
constexpr long maxRedirects = 50;

} // namespace

// The multi handle and the sockets and timer it asks to be watched, on the network thread.
class NetworkLoop : public QObject
{
public:
    explicit NetworkLoop(CurlTransport &transport)
        : m_transport(transport)
    {
        // libcurl and its TLS library are set up here, on the network thread with its first
        // request: that reads the TLS library's configuration, which the window's thread never
        // waits for.
        //
        // The TLS library keeps state for each thread that used it, freed by a destructor at the
        // thread's end, and by default frees every thread's state once more from an exit handler.
        // A Qt thread reports itself finished (and a quit's wait for it returns) before that
        // destructor runs, so the process's exit could free the network thread's state while
        // the thread freed it too: a double free that corrupted the allocator at some quits.
        // So the network thread gives its own state back itself before it reports finished, and
        // the library, unless something started it before, leaves its shared state to the end of
        // the process (a thread still ending past the quit's bound may use it).
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
        curl_global_init(CURL_GLOBAL_DEFAULT);
        connect(
            QThread::currentThread(), &QThread::finished, this, [] { OPENSSL_thread_stop(); }, Qt::DirectConnection);
        m_multi = curl_multi_init();
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &NetworkLoop::onSocket);
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &NetworkLoop::onTimer);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
        m_share = curl_share_init();
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    }

    CURLSH *share() const { return m_share; }

    // libcurl closes a socket (a connection it does not keep): its notifiers go with it.
    static int onClose(void *self, curl_socket_t socket)
    {
        static_cast<NetworkLoop *>(self)->forget(socket);
        return ::close(socket);
    }
    // Goes out at once, not at the next turn of the loop (over a kept connection the request is
    // written now).
    void add(CURL *easy)
    {
        curl_multi_add_handle(m_multi, easy);
        act(CURL_SOCKET_TIMEOUT, 0);
    }
    void remove(CURL *easy) { curl_multi_remove_handle(m_multi, easy); }

private:
    static int onSocket(CURL *, curl_socket_t socket, int what, void *self, void *)
    {
        static_cast<NetworkLoop *>(self)->watch(socket, what);
        return 0;
    }

    static int onTimer(CURLM *, long ms, void *self)
    {
        QTimer *timer = static_cast<NetworkLoop *>(self)->m_timer;
        if (ms < 0)
            timer->stop();
        else
            timer->start(int(std::min<long>(ms, INT_MAX)));
        return 0;
    }

    // Each socket's notifiers are kept while it is open, also while no request uses it (a kept
    // connection): libcurl stops its watch between requests, and turning the watch off and on
    // again for every request would cost the event loop more than the request. A socket no
    // longer watched keeps its read notifier until it fires, which turns it off then.
    void watch(curl_socket_t socket, int what)
    {
        if (what == CURL_POLL_REMOVE) {
            const auto found = m_sockets.find(socket);
            if (found == m_sockets.end())
                return;
            found->second.watched = false;
            found->second.write->setEnabled(false);
            return;
        }
        Watch &watched = m_sockets[socket];
        if (!watched.read) {
            watched.read = notifier(socket, QSocketNotifier::Read, CURL_CSELECT_IN);
            watched.write = notifier(socket, QSocketNotifier::Write, CURL_CSELECT_OUT);
        }
        watched.watched = true;
        watched.read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
        watched.write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
    }

    void forget(curl_socket_t socket)
    {
        const auto found = m_sockets.find(socket);
        if (found == m_sockets.end())
            return;
        // Possibly inside its own signal: disabled now, deleted once the loop is back.
        for (QSocketNotifier *notifier : {found->second.read, found->second.write}) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        m_sockets.erase(found);
    }

    QSocketNotifier *notifier(curl_socket_t socket, QSocketNotifier::Type type, int event)
    {
        auto *made = new QSocketNotifier(socket, type, this);
        made->setEnabled(false);
        connect(made, &QSocketNotifier::activated, this, [this, socket, event, made] {
            const auto found = m_sockets.find(socket);
            if (found != m_sockets.end() && !found->second.watched) {
                made->setEnabled(false); // a kept connection that the peer closed or wrote to
                return;
            }
            act(socket, event);
        });
        return made;
    }

    void act(curl_socket_t socket, int events)
    {
        int running = 0;
        curl_multi_socket_action(m_multi, socket, events, &running);
        collectFinished();
    }

    void collectFinished();

    struct Watch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
        bool watched = false; // libcurl asks for it now
    };

    CurlTransport &m_transport;
    CURLM *m_multi = nullptr;
    CURLSH *m_share = nullptr;
    QTimer *m_timer = nullptr;
    std::map<curl_socket_t, Watch> m_sockets;
};

// One request and its answer. Its easy handle is in the multi handle from its start until it
// ends, whichever way: at the answer's end, a cap, or its cancelling (its deadline, its
// owner's going).
class Exchange
{
public:
    Exchange(NetworkLoop &loop, quint64 id, net::TransferOrder order, net::Transport::Done done, long proxySchemes,
             bool again = false)
        : m_loop(loop)
        , m_id(id)
        , m_order(std::move(order))
        , m_done(std::move(done))
        , m_proxySchemes(proxySchemes)
        , m_again(again)
    { }
    ~Exchange() { release(); }
    Exchange(const Exchange &) = delete;
    Exchange &operator=(const Exchange &) = delete;

    net::Transport::Done takeDone() { return std::move(m_done); }
    net::TransferOrder takeOrder() { return std::move(m_order); }
    const QByteArray &proxy() const { return m_order.route.proxy; }

    // The login schemes the proxy offered, when it refused the login (or asked for one) and
    // another try with exactly those may get through: libcurl does not try again on a
    // connection the proxy closed after its refusal, and gives a login before being asked only
    // when it may use a single scheme (Basic). Zero otherwise.
    long schemesToTryAgain() const
    {
        if (m_again || !m_easy || !carriesProxyLogin())
            return 0;
        long offered = 0;
        curl_easy_getinfo(m_easy, CURLINFO_PROXYAUTH_AVAIL, &offered);
        return offered != 0 && offered != m_proxySchemes ? offered : 0;
    }

    // None when it went out; a result when it could not.
    std::optional<TransferResult> begin()
    {
        m_easy = curl_easy_init();
        if (!m_easy)
            return TransferResult::failed(NetworkError::other, {netText::failed, {}, nullptr, QStringLiteral("curl")});
        if (const CURLcode refused = configure(); refused != CURLE_OK)
            return TransferResult::failed(
                NetworkError::other, {netText::failed, {}, nullptr, QString::fromUtf8(curl_easy_strerror(refused))});
        // May end it at once (a proxy address curl cannot use): nothing of it is touched after.
        m_added = true;
        m_loop.add(m_easy);
        return std::nullopt;
    }

    // libcurl is done with it (CURLMSG_DONE).
    TransferResult resultOf(CURLcode code)
    {
        switch (m_stop) {
        case Stop::tooLarge:
            return TransferResult::failed(NetworkError::tooLarge, {netText::tooLarge});
        case Stop::malformed:
            return TransferResult::failed(NetworkError::invalidAnswer, {netText::invalidAnswer});
        case Stop::corrupt:
            return TransferResult::failed(NetworkError::damagedBody,
                                          {netText::damagedBody, {}, nullptr, m_decoder->error()});
        case Stop::unknownCoding:
            return TransferResult::failed(NetworkError::unknownCoding,
                                          {netText::unknownCoding,
                                           QString::fromLatin1(m_decoder->unknownCoding()).left(64)});
        case Stop::none:
            break;
        }
        const FailureContext context{m_easy, m_order, m_error, m_finalHead};
        if (code != CURLE_OK)
            return failureOf(code, context);
        if (m_decoder && !m_decoder->complete())
            return TransferResult::failed(NetworkError::closedEarly, {netText::closedEarly});
        long status = 0;
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
        if (status == 407)
            return TransferResult::failed(NetworkError::proxyLogin, {netText::proxyLogin});
        TransferResult result;
        result.status = int(status);
        result.body = std::move(m_body);
        return result;
    }

private:
    enum class Stop { none, tooLarge, malformed, corrupt, unknownCoding };

    CURLcode configure()
    {
        CURLcode code = CURLE_OK;
        const auto set = [this, &code](CURLoption option, auto value) {
            if (code == CURLE_OK)
                code = curl_easy_setopt(m_easy, option, value);
        };
        const TransferRequest &request = m_order.request;
        set(CURLOPT_PRIVATE, reinterpret_cast<void *>(quintptr(m_id)));
        set(CURLOPT_ERRORBUFFER, m_error);
        set(CURLOPT_NOSIGNAL, 1L);
        // A lookup past its request's end is left to finish on its own thread: removing the
        // request would otherwise wait for it here, holding every other request.
        set(CURLOPT_QUICK_EXIT, 1L);
        set(CURLOPT_URL, request.url.toEncoded().constData());
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_SHARE, m_loop.share());
        set(CURLOPT_CLOSESOCKETFUNCTION, &NetworkLoop::onClose);
        set(CURLOPT_CLOSESOCKETDATA, &m_loop);
        set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
        set(CURLOPT_TIMEOUT_MS, long(std::max<qint64>(1, m_order.deadline.remainingTime())));
        set(CURLOPT_USERAGENT, m_order.userAgent.constData());
        // Peers are checked against the system's authorities with their host name; never off.
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        set(CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        if (!request.extraTrustedCertificates.isEmpty()) {
            curl_blob trusted{const_cast<char *>(request.extraTrustedCertificates.constData()),
                              size_t(request.extraTrustedCertificates.size()), CURL_BLOB_COPY};
            set(CURLOPT_CAINFO_BLOB, &trusted);
        }
        // Set even when empty: curl then reads no variable of its own (the route did).
        set(CURLOPT_PROXY, m_order.route.proxy.constData());
        set(CURLOPT_NOPROXY, m_order.route.noProxy.constData());
        // A company's proxy may take Digest, NTLM or Negotiate only: every scheme libcurl has,
        // unless the proxy named the ones it takes before.
        set(CURLOPT_PROXYAUTH, m_proxySchemes);
        set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        if (m_order.redirects == Redirects::followSafe) {
            set(CURLOPT_FOLLOWLOCATION, 1L);
            set(CURLOPT_MAXREDIRS, maxRedirects);
            const bool secure = request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
            set(CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
        }
        // We inflate: libcurl's own decoding takes a cut stream for a whole one.
        set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
        set(CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
        set(CURLOPT_HEADERDATA, this);
        set(CURLOPT_WRITEFUNCTION, &Exchange::onBody);
        set(CURLOPT_WRITEDATA, this);
        m_headers = requestHeaders();
        set(CURLOPT_HTTPHEADER, m_headers);
        const QByteArray &method = request.method;
        if (method == "HEAD") {
            set(CURLOPT_NOBODY, 1L);
        } else if (method == "GET" && request.body.isEmpty()) {
            set(CURLOPT_HTTPGET, 1L);
        } else {
            // The body as it stands, with its length; kept by this exchange until it ends.
            set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
            set(CURLOPT_POSTFIELDS, request.body.constData());
            if (method != "POST")
                set(CURLOPT_CUSTOMREQUEST, method.constData());
        }
        return code;
    }

    // The caller's headers and what HTTP needs; none of those libcurl adds by itself.
    curl_slist *requestHeaders() const
    {
        curl_slist *list = nullptr;
        const auto append = [&list](const QByteArray &line) {
            if (curl_slist *longer = curl_slist_append(list, line.constData()))
                list = longer;
        };
        bool accept = false;
        bool contentType = false;
        for (const auto &[name, value] : m_order.request.headers) {
            const QByteArray lower = name.toLower();
            accept = accept || lower == "accept";
            contentType = contentType || lower == "content-type";
            if (lower == "host" || lower == "connection" || lower == "content-length")
                continue; // libcurl writes these as the request needs them
            // "Name;" is how libcurl sends a header with an empty value ("Name:" drops it).
            append(value.isEmpty() ? name + ';' : name + ": " + value);
        }
        if (!accept)
            append("Accept:");
        if (!contentType)
            append("Content-Type:");
        append("Expect:");
        return list;
    }

    static size_t onHeader(char *data, size_t size, size_t count, void *self)
    {
        return static_cast<Exchange *>(self)->headerLine(QByteArrayView(data, qsizetype(size * count)));
    }

    static size_t onBody(char *data, size_t size, size_t count, void *self)
    {
        return static_cast<Exchange *>(self)->bodyPart(QByteArrayView(data, qsizetype(size * count)));
    }

    // Returning anything but the line's size ends the transfer.
    size_t headerLine(QByteArrayView line)
    {
        if (line.startsWith("HTTP/")) {
            if (m_finalHead) { // the answer of a followed redirect: a head and a body of their own
                m_finalHead = false;
                m_headBytes = 0;
                m_decoder.reset();
                m_body.clear();
            }
            m_length.reset();
            m_contentEncoding.clear();
        }
        m_headBytes += line.size();
        if (m_headBytes > m_order.limits.maxHeaderBytes)
            return stop(Stop::tooLarge);
        if (m_finalHead)
            return line.size(); // a chunked body's trailer
        const QByteArray field = line.trimmed().toByteArray();
        if (field.isEmpty())
            return endOfHead() ? line.size() : 0;
        const qsizetype colon = field.indexOf(':');
        if (colon <= 0)
            return line.size();
        const QByteArray name = field.left(colon).trimmed().toLower();
        const QByteArray value = field.mid(colon + 1).trimmed();
        if (name == "content-length" && !agreesWithLength(value))
            return stop(Stop::malformed);
        // Repeated lines list their codings in the order applied, as one list would.
        if (name == "content-encoding")
            m_contentEncoding += (m_contentEncoding.isEmpty() ? "" : ", ") + value;
        return line.size();
    }

    // Repeated lengths must agree: two lengths would frame the body two ways.
    bool agreesWithLength(const QByteArray &value)
    {
        for (const QByteArray &piece : value.split(',')) {
            bool ok = false;
            const qint64 length = piece.trimmed().toLongLong(&ok);
            if (!ok || length < 0 || (m_length && *m_length != length))
                return false;
            m_length = length;
        }
        return true;
    }

    bool endOfHead()
    {
        long status = 0;
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
        const std::optional<qint64> length = std::exchange(m_length, std::nullopt);
        if (status < 200) { // an interim answer; the real one follows
            m_contentEncoding.clear();
            return true;
        }
        m_finalHead = true;
        const bool followed = m_order.redirects == Redirects::followSafe && status >= 300 && status < 400;
        // A declared length above the cap ends the exchange before any of the body is read.
        if (!followed && length.value_or(0) > m_order.limits.maxBodyBytes) {
            m_stop = Stop::tooLarge;
            return false;
        }
        m_decoder = std::make_unique<BodyDecoder>(m_contentEncoding);
        return true;
    }

    // The cap holds for the bytes on the wire and for what they inflate to.
    size_t bodyPart(QByteArrayView raw)
    {
        if (!m_decoder)
            m_decoder = std::make_unique<BodyDecoder>(m_contentEncoding);
        if (!raw.isEmpty() && !m_decoder->unknownCoding().isEmpty())
            return stop(Stop::unknownCoding);
        const qint64 cap = m_order.limits.maxBodyBytes;
        const BodyDecoder::Step step = m_decoder->feed(raw, m_body, cap);
        if (step == BodyDecoder::Step::overCap || m_decoder->rawBytes() > cap)
            return stop(Stop::tooLarge);
        if (step == BodyDecoder::Step::corrupt)
            return stop(Stop::corrupt);
        return raw.size();
    }

    size_t stop(Stop why)
    {
        m_stop = why;
        return 0;
    }

    // A login written into the proxy's address ("scheme://user:password@host").
    bool carriesProxyLogin() const
    {
        const QByteArray &proxy = m_order.route.proxy;
        const qsizetype scheme = proxy.indexOf("://");
        const qsizetype at = proxy.lastIndexOf('@');
        return at > (scheme < 0 ? 0 : scheme + 3);
    }

    // Out of the multi handle: a connection still in the middle of an answer is closed, so
    // nothing of a peer that never ends stays behind; a finished one is kept for the next request.
    void release()
    {
        if (m_added)
            m_loop.remove(m_easy);
        m_added = false;
        if (m_easy)
            curl_easy_cleanup(std::exchange(m_easy, nullptr));
        if (m_headers)
            curl_slist_free_all(std::exchange(m_headers, nullptr));
    }

    NetworkLoop &m_loop;
    const quint64 m_id;
    net::TransferOrder m_order;
    net::Transport::Done m_done;
    const long m_proxySchemes;
    const bool m_again; // the second try, with the schemes the proxy offered
    CURL *m_easy = nullptr;
    curl_slist *m_headers = nullptr;
    bool m_added = false;
    char m_error[CURL_ERROR_SIZE] = {};

    // The answer as it arrives.
    qint64 m_headBytes = 0;
    bool m_finalHead = false; // the head of the final answer has ended
    std::optional<qint64> m_length; // the answer's declared length, while its head is read
    QByteArray m_contentEncoding;
    std::unique_ptr<BodyDecoder> m_decoder;
    QByteArray m_body;
    Stop m_stop = Stop::none;

    friend class CurlTransport;
};

void NetworkLoop::collectFinished()
{
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        const CURLcode code = message->data.result;
        char *id = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &id);
        m_transport.ended(quint64(quintptr(id)), code);
    }
}

CurlTransport::CurlTransport()
    : m_loop(std::make_unique<NetworkLoop>(*this))
{ }

CurlTransport::~CurlTransport()
{
    m_exchanges.clear();
}

quint64 CurlTransport::start(net::TransferOrder order, Done done)
{
    const quint64 id = ++m_last;
    const auto known = m_proxySchemes.find(order.route.proxy);
    const long schemes = known == m_proxySchemes.end() ? long(CURLAUTH_ANY) : known->second;
    begin(id, std::make_unique<Exchange>(*m_loop, id, std::move(order), std::move(done), schemes));
    return m_exchanges.count(id) ? id : 0;
}

void CurlTransport::begin(quint64 id, std::unique_ptr<Exchange> exchange)
{
    // In the list before it goes out: libcurl may be done with it before begin() returns.
    Exchange *starting = exchange.get();
    m_exchanges.emplace(id, std::move(exchange));
    if (std::optional<TransferResult> refused = starting->begin()) {
        auto node = m_exchanges.extract(id);
        Done told = node.mapped()->takeDone();
        node.mapped().reset();
        told(std::move(*refused));
    }
}

void CurlTransport::cancel(quint64 exchange)
{
    m_exchanges.erase(exchange);
}

void CurlTransport::ended(quint64 exchange, CURLcode code)
{
    const auto found = m_exchanges.find(exchange);
    if (found == m_exchanges.end())
        return;
    TransferResult result = found->second->resultOf(code);
    // Out first: whatever its caller does on hearing it, the exchange is gone.
    std::unique_ptr<Exchange> ended = std::move(found->second);
    m_exchanges.erase(found);
    if (result.error == NetworkError::proxyLogin) {
        if (const long schemes = ended->schemesToTryAgain()) {
            // Once more, under the same number and deadline, offering what the proxy takes.
            m_proxySchemes[ended->proxy()] = schemes;
            auto again =
                std::make_unique<Exchange>(*m_loop, exchange, ended->takeOrder(), ended->takeDone(), schemes, true);
            ended.reset();
            return begin(exchange, std::move(again));
        }
    }
    Done told = ended->takeDone();
    ended.reset();
    told(std::move(result));
}

} // namespace kv::curl
