#include "model/HttpTransfer.h"

#include "model/Deliver.h"
#include "model/Log.h"
#include "model/ProxyRoute.h"
#include "model/ServiceThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPromise>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <curl/curl.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <map>
#include <memory>

namespace kv {

namespace {

// The words of transport failures, in the tables of both languages.
namespace texts {
constexpr const char *hostNotFound = "network.host_not_found";
constexpr const char *connectionRefused = "network.connection_refused";
constexpr const char *unreachable = "network.unreachable";
constexpr const char *timedOut = "network.timed_out";
constexpr const char *secureFailed = "network.secure_failed";
constexpr const char *certificateExpired = "network.certificate_expired";
constexpr const char *certificateNotYetValid = "network.certificate_not_yet_valid";
constexpr const char *certificateUntrusted = "network.certificate_untrusted";
constexpr const char *certificateRevoked = "network.certificate_revoked";
constexpr const char *certificateOtherHost = "network.certificate_other_host";
constexpr const char *outdatedProtocol = "network.outdated_protocol";
constexpr const char *proxyRefused = "network.proxy_refused";
constexpr const char *proxyLogin = "network.proxy_login";
constexpr const char *proxyNotFound = "network.proxy_not_found";
constexpr const char *closedEarly = "network.closed_early";
constexpr const char *invalidAnswer = "network.invalid_answer";
constexpr const char *damagedBody = "network.damaged_body";
constexpr const char *tooLarge = "network.too_large";
constexpr const char *tooManyRedirects = "network.too_many_redirects";
constexpr const char *insecureRedirect = "network.insecure_redirect";
constexpr const char *unknownProtocol = "network.unknown_protocol";
constexpr const char *invalidHeader = "network.invalid_header";
constexpr const char *failed = "network.failed";
} // namespace texts

} // namespace

QString TransportText::text(const TextLookup &lookup) const
{
    const QString said = lookup(key);
    if (!said.contains(QLatin1String("%1")))
        return said;
    return said.arg(argumentKey ? lookup(argumentKey) : argument);
}

QString TransportText::text() const
{
    return text([](const char *id) { return qtTrId(id); });
}

QString TransportText::logText() const
{
    static const TextTable chinese(QStringLiteral("zh_CN"));
    return text([](const char *id) { return chinese.text(id); });
}

bool TransportText::operator==(const TransportText &other) const
{
    return qstrcmp(key, other.key) == 0 && qstrcmp(argumentKey, other.argumentKey) == 0 && argument == other.argument;
}

namespace {

// As many as a browser follows.
constexpr long maxRedirects = 50;

// Qt's code for a refusal by status, as its own HTTP layer reports it.
QNetworkReply::NetworkError errorForStatus(long status)
{
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        break;
    }
    if (status > 500)
        return QNetworkReply::UnknownServerError;
    if (status >= 400)
        return QNetworkReply::UnknownContentError;
    return QNetworkReply::NoError;
}

// Turns the body as it arrives into the answer. libcurl hands over a gzip or deflate body
// that stops before its stream's end (no trailer, a close-delimited body cut off) as if it
// were whole: we inflate it ourselves, and a compressed body is complete only when its stream
// ended (for gzip, after its checked trailer).
class BodyDecoder
{
public:
    enum class Step { ok, overCap, corrupt };

    explicit BodyDecoder(const QByteArray &contentEncoding)
    {
        const QByteArray coding = contentEncoding.trimmed().toLower();
        m_compressed = coding == "gzip" || coding == "x-gzip" || coding == "deflate";
        m_mayBeRaw = coding == "deflate";
        // 32 + 15: zlib or gzip, told apart by the header.
        m_failed = m_compressed && !start(32 + MAX_WBITS);
    }
    ~BodyDecoder()
    {
        if (m_started)
            inflateEnd(&m_stream);
    }
    BodyDecoder(const BodyDecoder &) = delete;
    BodyDecoder &operator=(const BodyDecoder &) = delete;

    // Appends what `raw` decodes to onto `body`, stopping as soon as the body passes `cap`.
    Step feed(QByteArrayView raw, QByteArray &body, qint64 cap)
    {
        const bool first = m_rawBytes == 0;
        m_rawBytes += raw.size();
        if (!m_compressed) {
            if (body.size() + raw.size() > cap)
                return Step::overCap;
            body.append(raw);
            return Step::ok;
        }
        if (m_failed)
            return Step::corrupt;
        if (m_ended || raw.isEmpty())
            return Step::ok; // bytes after the end of the stream are not part of the body
        Step step = inflateInto(raw, body, cap);
        // Some servers send "deflate" without the zlib wrapper; its header fails at once.
        if (step == Step::corrupt && first && m_mayBeRaw && m_stream.total_out == 0) {
            inflateEnd(&m_stream);
            m_started = false;
            m_failed = !start(-MAX_WBITS);
            step = m_failed ? Step::corrupt : inflateInto(raw, body, cap);
        }
        return step;
    }

    qint64 rawBytes() const { return m_rawBytes; }
    // A compressed body that never started is an empty body, not a cut one.
    bool complete() const { return !m_compressed || m_ended || m_rawBytes == 0; }
    QString error() const { return m_error; }

private:
    bool start(int windowBits)
    {
        m_stream = z_stream{};
        m_started = inflateInit2(&m_stream, windowBits) == Z_OK;
        return m_started;
    }

    Step inflateInto(QByteArrayView raw, QByteArray &body, qint64 cap)
    {
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(raw.data()));
        m_stream.avail_in = uInt(raw.size());
        char out[64 * 1024];
        while (m_stream.avail_in > 0 && !m_ended) {
            m_stream.next_out = reinterpret_cast<Bytef *>(out);
            m_stream.avail_out = sizeof out;
            const int status = inflate(&m_stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                m_error = QString::fromLatin1(m_stream.msg ? m_stream.msg : "inflate");
                m_failed = true;
                return Step::corrupt;
            }
            const qsizetype produced = qsizetype(sizeof out - m_stream.avail_out);
            if (body.size() + produced > cap)
                return Step::overCap;
            body.append(out, produced);
            m_ended = status == Z_STREAM_END;
            if (status == Z_BUF_ERROR && produced == 0)
                break;
        }
        return Step::ok;
    }

    z_stream m_stream{};
    bool m_compressed = false;
    bool m_mayBeRaw = false;
    bool m_started = false;
    bool m_failed = false;
    bool m_ended = false;
    qint64 m_rawBytes = 0;
    QString m_error;
};

TransferResult failure(QNetworkReply::NetworkError error, const TransportText &text,
                       TransferResult::Failure kind = TransferResult::Failure::transport)
{
    TransferResult result;
    result.failure = kind;
    result.error = error;
    result.errorText = text.text();
    result.errorSource = text;
    return result;
}

TransferResult timedOutResult()
{
    return failure(QNetworkReply::OperationCanceledError, {texts::timedOut}, TransferResult::Failure::timedOut);
}

TransferResult tooLargeResult()
{
    return failure(QNetworkReply::OperationCanceledError, {texts::tooLarge}, TransferResult::Failure::bodyTooLarge);
}

bool hasHeader(const TransferRequest &request, QByteArrayView lowerName)
{
    for (const auto &header : request.headers) {
        if (header.first.toLower() == lowerName)
            return true;
    }
    return false;
}

// What is refused before anything is sent: a scheme other than http and https, and a
// header whose line break would end it early and put the rest into the request as
// headers of its own.
std::optional<TransferResult> refusal(const TransferRequest &request)
{
    const QString scheme = request.url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return failure(QNetworkReply::ProtocolUnknownError, {texts::unknownProtocol, printableLogLine(scheme)});
    if (!request.url.isValid() || request.url.host().isEmpty())
        return failure(QNetworkReply::HostNotFoundError, {texts::hostNotFound, printableLogLine(request.url.host())});
    for (const auto &[name, value] : request.headers) {
        for (const QByteArray &part : {name, value}) {
            if (part.contains('\r') || part.contains('\n') || part.contains('\0'))
                return failure(QNetworkReply::ProtocolInvalidOperationError, {texts::invalidHeader});
        }
        if (name.isEmpty() || name.contains(':'))
            return failure(QNetworkReply::ProtocolInvalidOperationError, {texts::invalidHeader});
    }
    return std::nullopt;
}

class Transfer;

// The process's one multi handle and the sockets and timer it asks to be watched, on the
// network thread. Connections stay in its cache between requests; TLS sessions are shared
// through its share handle, so a new connection to a known host resumes one.
class NetworkLoop : public QObject
{
public:
    static NetworkLoop &instance()
    {
        // Never destroyed: its connections and sessions serve every later request.
        static NetworkLoop *loop = [] {
            auto *made = new NetworkLoop;
            made->moveToThread(&serviceThread(QStringLiteral("kelvarion-network")));
            return made;
        }();
        return *loop;
    }

    // What follows, on the network thread only.
    CURLSH *share()
    {
        started();
        return m_share;
    }
    void add(CURL *easy) { curl_multi_add_handle(started(), easy); }
    void remove(CURL *easy) { curl_multi_remove_handle(started(), easy); }

    // Transfers waiting for the desktop's proxy answer, by a number that is all another thread
    // holds of them: the answer finds its transfer here, or nothing when it has ended meanwhile.
    quint64 awaitRoute(Transfer *transfer)
    {
        m_awaiting.emplace(++m_lastWaiting, transfer);
        return m_lastWaiting;
    }
    void forget(quint64 waiting) { m_awaiting.erase(waiting); }
    void routeAnswered(quint64 waiting, const ProxyRoute &route);

private:
    NetworkLoop()
    {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    }

    // libcurl and its TLS library are set up on the network thread, with its first request:
    // that reads the TLS library's configuration, which the window's thread never waits for.
    CURLM *started()
    {
        if (m_multi)
            return m_multi;
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_multi = curl_multi_init();
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &NetworkLoop::onSocket);
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &NetworkLoop::onTimer);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
        m_share = curl_share_init();
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        return m_multi;
    }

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

    void watch(curl_socket_t socket, int what)
    {
        if (what == CURL_POLL_REMOVE) {
            const auto found = m_sockets.find(socket);
            if (found == m_sockets.end())
                return;
            // Possibly inside its own signal: disabled now, deleted once the loop is back.
            for (QSocketNotifier *notifier : {found->second.read, found->second.write}) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
            m_sockets.erase(found);
            return;
        }
        Watch &watched = m_sockets[socket];
        if (!watched.read) {
            watched.read = notifier(socket, QSocketNotifier::Read, CURL_CSELECT_IN);
            watched.write = notifier(socket, QSocketNotifier::Write, CURL_CSELECT_OUT);
        }
        watched.read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
        watched.write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
    }

    QSocketNotifier *notifier(curl_socket_t socket, QSocketNotifier::Type type, int event)
    {
        auto *made = new QSocketNotifier(socket, type, this);
        made->setEnabled(false);
        connect(made, &QSocketNotifier::activated, this, [this, socket, event] { act(socket, event); });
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
    };

    CURLM *m_multi = nullptr;
    CURLSH *m_share = nullptr;
    QTimer *m_timer = nullptr;
    std::map<curl_socket_t, Watch> m_sockets;
    std::map<quint64, Transfer *> m_awaiting;
    quint64 m_lastWaiting = 0;
};

// One request and its answer, on the network thread from its start on. Its easy handle is
// in the multi handle from the moment its route is known until it ends, whichever way: at
// the answer's end, a cap, its deadline, or its owner's going.
class Transfer : public QObject
{
public:
    Transfer(TransferRequest request, const TransferLimits &limits, Redirects redirects,
             std::shared_ptr<QPromise<TransferResult>> promise)
        : m_request(std::move(request))
        , m_limits(limits)
        , m_redirects(redirects)
        , m_deadline(limits.deadline)
        , m_promise(std::move(promise))
    { }
    ~Transfer() override { release(); }

    void start()
    {
        auto *deadline = new QTimer(this);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, this, [this] { finish(timedOutResult()); });
        deadline->start(std::chrono::milliseconds(std::max<qint64>(0, m_deadline.remainingTime())));
        if (const std::optional<ProxyRoute> named = environmentRoute(m_request.url, processEnvironment()))
            return begin(*named);
        // The desktop's answer can take a while (a PAC file, its settings service): asked on a
        // thread of its own, so that no other transfer waits for it. The deadline holds meanwhile.
        m_awaiting = NetworkLoop::instance().awaitRoute(this);
        runOnServiceThread(QStringLiteral("kelvarion-proxy"), [waiting = m_awaiting, url = m_request.url] {
            const ProxyRoute answer = desktopRoute(url, processEnvironment(), systemProxyQuery());
            NetworkLoop &loop = NetworkLoop::instance();
            QMetaObject::invokeMethod(
                &loop, [&loop, waiting, answer] { loop.routeAnswered(waiting, answer); }, Qt::QueuedConnection);
        });
    }

    // The desktop's answer has come: the request goes out now.
    void route(const ProxyRoute &route)
    {
        m_awaiting = 0; // the loop forgot it
        if (!m_finished)
            begin(route);
    }

    // The owner is gone: the request leaves the multi handle now and ends without a result.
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

    // libcurl is done with it (CURLMSG_DONE).
    void ended(CURLcode code) { finish(resultOf(code)); }

private:
    enum class Stop { none, tooLarge, malformed, corrupt };

    void begin(const ProxyRoute &route)
    {
        m_route = route;
        CURLSH *const share = NetworkLoop::instance().share(); // libcurl set up first
        m_easy = curl_easy_init();
        if (!m_easy)
            return finish(failure(QNetworkReply::UnknownNetworkError, {texts::failed, QStringLiteral("curl")}));
        if (const CURLcode refused = configure(share); refused != CURLE_OK)
            return finish(failure(QNetworkReply::UnknownNetworkError,
                                  {texts::failed, QString::fromUtf8(curl_easy_strerror(refused))}));
        NetworkLoop::instance().add(m_easy);
        m_added = true;
    }

    CURLcode configure(CURLSH *share)
    {
        CURLcode code = CURLE_OK;
        const auto set = [this, &code](CURLoption option, auto value) {
            if (code == CURLE_OK)
                code = curl_easy_setopt(m_easy, option, value);
        };
        set(CURLOPT_PRIVATE, this);
        set(CURLOPT_ERRORBUFFER, m_error);
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_URL, m_request.url.toEncoded().constData());
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_SHARE, share);
        set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
        set(CURLOPT_TIMEOUT_MS, long(std::max<qint64>(1, m_deadline.remainingTime())));
        // Peers are checked against the system's authorities with their host name; never off.
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        set(CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        if (!m_request.extraTrustedCertificates.isEmpty()) {
            curl_blob trusted{const_cast<char *>(m_request.extraTrustedCertificates.constData()),
                              size_t(m_request.extraTrustedCertificates.size()), CURL_BLOB_COPY};
            set(CURLOPT_CAINFO_BLOB, &trusted);
        }
        set(CURLOPT_PROXY, m_route.proxy.constData());
        set(CURLOPT_NOPROXY, m_route.noProxy.constData());
        set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        if (m_redirects == Redirects::followSafe) {
            set(CURLOPT_FOLLOWLOCATION, 1L);
            set(CURLOPT_MAXREDIRS, maxRedirects);
            const bool secure = m_request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
            set(CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
        }
        // We inflate: libcurl's own decoding takes a cut stream for a whole one.
        set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
        set(CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        set(CURLOPT_HEADERDATA, this);
        set(CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        set(CURLOPT_WRITEDATA, this);
        m_headers = requestHeaders();
        set(CURLOPT_HTTPHEADER, m_headers);
        const QByteArray &method = m_request.method;
        if (method == "HEAD") {
            set(CURLOPT_NOBODY, 1L);
        } else if (method == "GET" && m_request.body.isEmpty()) {
            set(CURLOPT_HTTPGET, 1L);
        } else {
            // The body as it stands, with its length; kept by this transfer until it ends.
            set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_request.body.size()));
            set(CURLOPT_POSTFIELDS, m_request.body.constData());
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
        for (const auto &[name, value] : m_request.headers) {
            const QByteArray lower = name.toLower();
            if (lower == "host" || lower == "connection" || lower == "content-length")
                continue; // libcurl writes these as the request needs them
            // "Name;" is how libcurl sends a header with an empty value ("Name:" drops it).
            append(value.isEmpty() ? name + ';' : name + ": " + value);
        }
        if (!hasHeader(m_request, "accept"))
            append("Accept:");
        if (!hasHeader(m_request, "content-type"))
            append("Content-Type:");
        append("Expect:");
        return list;
    }

    static size_t onHeader(char *data, size_t size, size_t count, void *self)
    {
        return static_cast<Transfer *>(self)->headerLine(QByteArrayView(data, qsizetype(size * count)));
    }

    static size_t onBody(char *data, size_t size, size_t count, void *self)
    {
        return static_cast<Transfer *>(self)->bodyPart(QByteArrayView(data, qsizetype(size * count)));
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
        if (m_headBytes > m_limits.maxHeaderBytes)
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
        const bool followed = m_redirects == Redirects::followSafe && status >= 300 && status < 400;
        // A declared length above the cap ends the exchange before any of the body is read.
        if (!followed && length.value_or(0) > m_limits.maxBodyBytes) {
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
        const qint64 cap = m_limits.maxBodyBytes;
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

    TransferResult resultOf(CURLcode code)
    {
        switch (m_stop) {
        case Stop::tooLarge:
            return tooLargeResult();
        case Stop::malformed:
            return failure(QNetworkReply::ProtocolFailure, {texts::invalidAnswer});
        case Stop::corrupt:
            return failure(QNetworkReply::ProtocolFailure, {texts::damagedBody, printableLogLine(m_decoder->error())});
        case Stop::none:
            break;
        }
        if (code != CURLE_OK)
            return failureOf(code);
        if (m_decoder && !m_decoder->complete())
            return closedEarlyResult();
        long status = 0;
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
        if (status == 407)
            return failure(QNetworkReply::ProxyAuthenticationRequiredError, {texts::proxyLogin});
        TransferResult result;
        result.status = int(status);
        result.error = errorForStatus(status);
        result.body = std::move(m_body);
        return result;
    }

    TransferResult failureOf(CURLcode code) const
    {
        const QString detail = printableLogLine(QString::fromUtf8(m_error[0] ? m_error : curl_easy_strerror(code)));
        long connectStatus = 0;
        curl_easy_getinfo(m_easy, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
        switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return timedOutResult();
        case CURLE_COULDNT_RESOLVE_HOST:
            return failure(QNetworkReply::HostNotFoundError,
                           {texts::hostNotFound, printableLogLine(m_request.url.host())});
        case CURLE_COULDNT_RESOLVE_PROXY:
            return failure(QNetworkReply::ProxyNotFoundError, {texts::proxyNotFound, printableLogLine(proxyHost())});
        case CURLE_COULDNT_CONNECT:
            return notConnected();
        case CURLE_PROXY:
            return proxyFailure();
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_USE_SSL_FAILED:
            return failure(QNetworkReply::SslHandshakeFailedError, secureFailure(code, detail));
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            if (connectStatus == 407)
                return failure(QNetworkReply::ProxyAuthenticationRequiredError, {texts::proxyLogin});
            if (connectStatus != 0 && (connectStatus < 200 || connectStatus > 299))
                return failure(QNetworkReply::ProxyConnectionRefusedError, {texts::proxyRefused});
            if (detail.contains(QLatin1String("chunked-encoding")))
                return failure(QNetworkReply::ProtocolFailure, {texts::invalidAnswer});
            return closedEarlyResult();
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_BAD_CONTENT_ENCODING:
            return failure(QNetworkReply::ProtocolFailure, {texts::invalidAnswer});
        case CURLE_UNSUPPORTED_PROTOCOL:
            if (detail.contains(QLatin1String("HTTP/0.9")))
                return failure(QNetworkReply::ProtocolFailure, {texts::invalidAnswer});
            // The only other way here: a redirect to a scheme this request may not follow.
            return failure(QNetworkReply::InsecureRedirectError, {texts::insecureRedirect});
        case CURLE_TOO_MANY_REDIRECTS:
            return failure(QNetworkReply::TooManyRedirectsError, {texts::tooManyRedirects});
        case CURLE_OUT_OF_MEMORY:
            // A head line longer than libcurl keeps (100 KB) ends here, before it reaches us.
            if (!m_finalHead)
                return tooLargeResult();
            break;
        default:
            break;
        }
        return failure(QNetworkReply::UnknownNetworkError, {texts::failed, detail});
    }

    TransferResult notConnected() const
    {
        if (proxied())
            return failure(QNetworkReply::ProxyConnectionRefusedError, {texts::proxyRefused});
        long error = 0;
        curl_easy_getinfo(m_easy, CURLINFO_OS_ERRNO, &error);
        if (error == ECONNREFUSED)
            return failure(QNetworkReply::ConnectionRefusedError, {texts::connectionRefused});
        return failure(QNetworkReply::TemporaryNetworkFailureError,
                       {texts::unreachable, printableLogLine(m_request.url.host())});
    }

    // A SOCKS proxy's refusal: of its login, or of the connection.
    TransferResult proxyFailure() const
    {
        long why = CURLPX_OK;
        curl_easy_getinfo(m_easy, CURLINFO_PROXY_ERROR, &why);
        switch (why) {
        case CURLPX_NO_AUTH:
        case CURLPX_USER_REJECTED:
        case CURLPX_IDENTD:
        case CURLPX_IDENTD_DIFFER:
        case CURLPX_LONG_USER:
        case CURLPX_LONG_PASSWD:
        case CURLPX_SEND_AUTH:
        case CURLPX_RECV_AUTH:
            return failure(QNetworkReply::ProxyAuthenticationRequiredError, {texts::proxyLogin});
        case CURLPX_RESOLVE_HOST:
            return failure(QNetworkReply::HostNotFoundError,
                           {texts::hostNotFound, printableLogLine(m_request.url.host())});
        // What the proxy says of the host behind it.
        case CURLPX_REPLY_CONNECTION_REFUSED:
            return failure(QNetworkReply::ConnectionRefusedError, {texts::connectionRefused});
        case CURLPX_REPLY_HOST_UNREACHABLE:
        case CURLPX_REPLY_NETWORK_UNREACHABLE:
            return failure(QNetworkReply::TemporaryNetworkFailureError,
                           {texts::unreachable, printableLogLine(m_request.url.host())});
        default:
            return failure(QNetworkReply::ProxyConnectionRefusedError, {texts::proxyRefused});
        }
    }

    // The reason in our words where we know it, else in libcurl's.
    TransportText secureFailure(CURLcode code, const QString &detail) const
    {
        long verified = 0;
        curl_easy_getinfo(m_easy, CURLINFO_SSL_VERIFYRESULT, &verified);
        // OpenSSL's verification results (X509_V_ERR_*).
        switch (verified) {
        case 9:
            return {texts::secureFailed, {}, texts::certificateNotYetValid};
        case 10:
            return {texts::secureFailed, {}, texts::certificateExpired};
        case 2:
        case 18:
        case 19:
        case 20:
        case 21:
        case 27:
            return {texts::secureFailed, {}, texts::certificateUntrusted};
        case 23:
            return {texts::secureFailed, {}, texts::certificateRevoked};
        case 62:
            return {texts::secureFailed, {}, texts::certificateOtherHost};
        default:
            break;
        }
        // libcurl checks the host name itself, after OpenSSL found the chain good.
        if (code == CURLE_PEER_FAILED_VERIFICATION && detail.contains(QLatin1String("target host name")))
            return {texts::secureFailed, {}, texts::certificateOtherHost};
        if (detail.contains(QLatin1String("protocol version")) || detail.contains(QLatin1String("unsupported protocol"))
            || detail.contains(QLatin1String("no protocols available")))
            return {texts::secureFailed, {}, texts::outdatedProtocol};
        return {texts::secureFailed, detail};
    }

    static TransferResult closedEarlyResult()
    {
        return failure(QNetworkReply::RemoteHostClosedError, {texts::closedEarly});
    }

    // Whether the request went through a proxy, for the words of a failed connection.
    bool proxied() const { return !m_route.proxy.isEmpty() && !bypassesProxy(m_request.url.host(), m_route.noProxy); }

    QString proxyHost() const
    {
        const QByteArray proxy = m_route.proxy.contains("://") ? m_route.proxy : "http://" + m_route.proxy;
        return QUrl::fromEncoded(proxy).host();
    }

    void finish(TransferResult result)
    {
        if (m_finished)
            return;
        m_finished = true;
        release();
        m_promise->addResult(std::move(result));
        m_promise->finish();
        deleteLater();
    }

    // Out of the multi handle: a connection still in the middle of an answer is closed, so
    // nothing of a peer that never ends stays behind; a finished one is kept for the next request.
    void release()
    {
        if (m_awaiting)
            NetworkLoop::instance().forget(std::exchange(m_awaiting, 0));
        if (m_added)
            NetworkLoop::instance().remove(m_easy);
        m_added = false;
        if (m_easy)
            curl_easy_cleanup(std::exchange(m_easy, nullptr));
        if (m_headers)
            curl_slist_free_all(std::exchange(m_headers, nullptr));
    }

    const TransferRequest m_request;
    const TransferLimits m_limits;
    const Redirects m_redirects;
    const QDeadlineTimer m_deadline;
    std::shared_ptr<QPromise<TransferResult>> m_promise;
    ProxyRoute m_route;
    CURL *m_easy = nullptr;
    curl_slist *m_headers = nullptr;
    quint64 m_awaiting = 0; // the number under which it waits for the desktop's proxy answer
    bool m_added = false;
    bool m_finished = false;
    char m_error[CURL_ERROR_SIZE] = {};

    // The answer as it arrives.
    qint64 m_headBytes = 0;
    bool m_finalHead = false; // the head of the final answer has ended
    std::optional<qint64> m_length; // the answer's declared length, while its head is read
    QByteArray m_contentEncoding;
    std::unique_ptr<BodyDecoder> m_decoder;
    QByteArray m_body;
    Stop m_stop = Stop::none;
};

void NetworkLoop::routeAnswered(quint64 waiting, const ProxyRoute &route)
{
    const auto found = m_awaiting.find(waiting);
    if (found == m_awaiting.end())
        return; // ended meanwhile: cancelled, or past its deadline
    Transfer *transfer = found->second;
    m_awaiting.erase(found);
    transfer->route(route);
}

void NetworkLoop::collectFinished()
{
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        const CURLcode code = message->data.result;
        char *transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        reinterpret_cast<Transfer *>(transfer)->ended(code);
    }
}

} // namespace

QFuture<TransferResult> transferHttp(TransferRequest request, const TransferLimits &limits, Redirects redirects,
                                     QObject *owner)
{
    auto promise = std::make_shared<QPromise<TransferResult>>();
    promise->start();
    QFuture<TransferResult> future = promise->future();
    if (const std::optional<TransferResult> refused = refusal(request)) {
        promise->addResult(*refused);
        promise->finish();
        return future;
    }
    // What we inflate; a caller may ask for less.
    if (!hasHeader(request, "accept-encoding"))
        request.headers.append(qMakePair(QByteArray("Accept-Encoding"), QByteArray("gzip, deflate")));
    auto *transfer = new Transfer(std::move(request), limits, redirects, std::move(promise));
    transfer->moveToThread(NetworkLoop::instance().thread());
    if (owner)
        QObject::connect(owner, &QObject::destroyed, transfer, [transfer] { transfer->cancel(); });
    QMetaObject::invokeMethod(
        transfer, [transfer] { transfer->start(); }, Qt::QueuedConnection);
    if (!owner)
        return future;
    // On the owner's thread, where a caller's continuation with the owner as its context checks
    // it: checked here on the network thread, it could go before the post to it lands.
    return handedTo(owner, future);
}

} // namespace kv
