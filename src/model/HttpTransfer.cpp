#include "model/HttpTransfer.h"

#include "model/ServiceThread.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPromise>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

#include <cstring>
#include <memory>
#include <optional>

namespace kv {

QString QtText::text() const
{
    const QString said = QCoreApplication::translate(context, source);
    return said.contains(QLatin1String("%1")) ? said.arg(argument) : said;
}

bool QtText::operator==(const QtText &other) const
{
    return qstrcmp(context, other.context) == 0 && qstrcmp(source, other.source) == 0 && argument == other.argument;
}

namespace {

// How much of an answer the socket may hold before the exchange has read it, and how much
// the exchange reads at a time: the caps are checked every slice.
constexpr qint64 readBufferBytes = 256 * 1024;
constexpr qint64 readSliceBytes = 64 * 1024;
constexpr qint64 maxChunkLineBytes = 4 * 1024;
// As many as Qt's own HTTP layer follows.
constexpr int maxRedirects = 50;

const char *const closedEarlyText = "连接在回答传完之前被关闭";

// Qt's code for a refusal by status, as its own HTTP layer reports it.
QNetworkReply::NetworkError errorForStatus(int status)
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

// Turns the bytes on the wire into the body. Compressed bodies are inflated here rather
// than by Qt, which hands over a gzip body cut short as if it were whole: a compressed
// body is complete only when its stream ended (for gzip, after its checked trailer).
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
    Step feed(const QByteArray &raw, QByteArray &body, qint64 cap)
    {
        const bool first = m_rawBytes == 0;
        m_rawBytes += raw.size();
        if (!m_compressed) {
            if (body.size() + raw.size() > cap)
                return Step::overCap;
            body += raw;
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

    Step inflateInto(const QByteArray &raw, QByteArray &body, qint64 cap)
    {
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(raw.constData()));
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

// Reads an HTTP/1.1 answer as its bytes arrive: the head (interim answers and the chunked
// trailer counted with it, all within one cap), then the body as its framing says: a
// length, chunks, or everything up to the end of the connection.
class ResponseReader
{
public:
    enum class Step { more, done, headTooLarge, malformed };

    ResponseReader(bool bodiless, qint64 maxHeadBytes)
        : m_bodiless(bodiless)
        , m_maxHeadBytes(maxHeadBytes)
    { }

    // Consumes all of `in`, appending the body's bytes (still as encoded on the wire) to `body`.
    Step feed(QByteArrayView in, QByteArray &body)
    {
        while (!in.isEmpty() && m_stage != Stage::done) {
            if (const std::optional<Step> stop = feedStage(in, body))
                return *stop;
        }
        return m_stage == Stage::done ? Step::done : Step::more;
    }

    bool headComplete() const { return m_stage != Stage::statusLine && m_stage != Stage::fields; }
    // Whether the end of the connection completes the body (it has no other end).
    bool endsAtClose() const { return m_stage == Stage::untilClose; }
    bool started() const { return m_started; }
    int status() const { return m_status; }
    std::optional<qint64> contentLength() const { return m_length; }

    // The field's value, repeated fields joined by ", "; empty when absent.
    QByteArray header(QByteArrayView lowerName) const
    {
        QByteArray joined;
        for (const auto &[name, value] : m_fields) {
            if (name == lowerName)
                joined += (joined.isEmpty() ? "" : ", ") + value;
        }
        return joined;
    }

private:
    enum class Stage { statusLine, fields, length, chunkSize, chunkData, chunkEnd, trailer, untilClose, done };

    std::optional<Step> feedStage(QByteArrayView &in, QByteArray &body)
    {
        switch (m_stage) {
        case Stage::length:
        case Stage::chunkData:
            takeBody(in, body);
            return std::nullopt;
        case Stage::untilClose:
            body.append(in.data(), in.size());
            in = {};
            return std::nullopt;
        case Stage::done:
            return std::nullopt;
        default:
            break;
        }
        const bool headLine = m_stage == Stage::statusLine || m_stage == Stage::fields || m_stage == Stage::trailer;
        const qint64 budget = headLine ? m_maxHeadBytes - m_headBytes : maxChunkLineBytes;
        bool overBudget = false;
        const std::optional<QByteArray> line = takeLine(in, budget, overBudget);
        if (overBudget)
            return headLine ? Step::headTooLarge : Step::malformed;
        if (!line)
            return std::nullopt;
        return readLine(*line) ? std::nullopt : std::optional(Step::malformed);
    }

    // The next whole line (its line break dropped), or none while it is unfinished. A line
    // longer than `budget`, its break included, is refused before it is kept.
    std::optional<QByteArray> takeLine(QByteArrayView &in, qint64 budget, bool &overBudget)
    {
        m_started = true;
        const void *found = std::memchr(in.data(), '\n', size_t(in.size()));
        const qsizetype take = found ? static_cast<const char *>(found) - in.data() + 1 : in.size();
        if (m_pending.size() + take > budget) {
            overBudget = true;
            return std::nullopt;
        }
        m_pending.append(in.data(), take);
        in = in.sliced(take);
        if (!found)
            return std::nullopt;
        if (m_stage != Stage::chunkSize && m_stage != Stage::chunkEnd)
            m_headBytes += m_pending.size();
        QByteArray line = std::exchange(m_pending, {});
        line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        return line;
    }

    // False when the line breaks the protocol.
    bool readLine(const QByteArray &line)
    {
        switch (m_stage) {
        case Stage::statusLine:
            m_stage = Stage::fields;
            return readStatusLine(line);
        case Stage::fields:
            if (!line.isEmpty())
                return readField(line);
            return endOfHead();
        case Stage::chunkSize:
            return readChunkSize(line);
        case Stage::chunkEnd:
            m_stage = Stage::chunkSize;
            return line.isEmpty();
        case Stage::trailer:
            if (line.isEmpty())
                m_stage = Stage::done;
            return true;
        default:
            return false;
        }
    }

    bool readStatusLine(const QByteArray &line)
    {
        m_fields.clear();
        if (!line.startsWith("HTTP/1.") || line.size() < 12 || line.at(8) != ' ')
            return false;
        bool ok = false;
        m_status = line.mid(9, 3).toInt(&ok);
        return ok && m_status >= 100 && m_status <= 999 && (line.size() == 12 || line.at(12) == ' ');
    }

    bool readField(const QByteArray &line)
    {
        if ((line.front() == ' ' || line.front() == '\t') && !m_fields.isEmpty()) {
            m_fields.back().second += ' ' + line.trimmed(); // a folded line continues the field
            return true;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            m_fields.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
        return true;
    }

    bool endOfHead()
    {
        if (m_status == 101)
            return false; // never asked for
        if (m_status < 200) { // an interim answer; the real one follows
            m_stage = Stage::statusLine;
            return true;
        }
        const QByteArray length = header("content-length");
        if (!length.isEmpty()) {
            // Repeated fields must agree: two lengths would frame the body two ways.
            qint64 value = -1;
            for (const QByteArray &piece : length.split(',')) {
                bool ok = false;
                const qint64 n = piece.trimmed().toLongLong(&ok);
                if (!ok || n < 0 || (value >= 0 && n != value))
                    return false;
                value = n;
            }
            m_length = value;
        }
        if (m_bodiless || m_status == 204 || m_status == 304) {
            m_stage = Stage::done;
        } else if (header("transfer-encoding").toLower().contains("chunked")) {
            m_length.reset();
            m_stage = Stage::chunkSize;
        } else if (m_length) {
            m_left = *m_length;
            m_stage = m_left > 0 ? Stage::length : Stage::done;
        } else {
            m_stage = Stage::untilClose;
        }
        return true;
    }

    bool readChunkSize(const QByteArray &line)
    {
        const qsizetype extension = line.indexOf(';');
        const QByteArray digits = (extension < 0 ? line : line.left(extension)).trimmed();
        bool ok = false;
        const qint64 size = digits.size() <= 15 ? digits.toLongLong(&ok, 16) : -1;
        if (!ok || size < 0)
            return false;
        m_left = size;
        m_stage = size > 0 ? Stage::chunkData : Stage::trailer;
        return true;
    }

    void takeBody(QByteArrayView &in, QByteArray &body)
    {
        const qsizetype take = qsizetype(qMin<qint64>(m_left, in.size()));
        body.append(in.data(), take);
        in = in.sliced(take);
        m_left -= take;
        if (m_left == 0)
            m_stage = m_stage == Stage::chunkData ? Stage::chunkEnd : Stage::done;
    }

    const bool m_bodiless;
    const qint64 m_maxHeadBytes;
    Stage m_stage = Stage::statusLine;
    bool m_started = false;
    qint64 m_headBytes = 0;
    QByteArray m_pending;
    int m_status = 0;
    QList<QPair<QByteArray, QByteArray>> m_fields;
    std::optional<qint64> m_length;
    qint64 m_left = 0;
};

struct ExchangePlan
{
    QNetworkRequest request;
    QByteArray method;
    QByteArray body;
    TransferLimits limits;
    Redirects redirects;
    QNetworkProxy proxy;
};

// One request and its answer on a connection of its own, closed as soon as the exchange
// ends whichever way: a peer that never ends its head or body holds nothing after its
// deadline or cap, and no later request waits behind it. Lives on the network thread.
class Exchange : public QObject
{
public:
    Exchange(ExchangePlan plan, std::shared_ptr<QPromise<TransferResult>> promise)
        : m_plan(std::move(plan))
        , m_url(m_plan.request.url())
        , m_method(m_plan.method)
        , m_body(m_plan.body)
        , m_promise(std::move(promise))
    { }

    void start()
    {
        m_deadline = new QTimer(this);
        m_deadline->setSingleShot(true);
        connect(m_deadline, &QTimer::timeout, this, [this] {
            TransferResult result;
            result.failure = TransferResult::Failure::timedOut;
            result.error = QNetworkReply::OperationCanceledError;
            finish(std::move(result));
        });
        m_deadline->start(m_plan.limits.deadline);
        open();
    }

    // The caller's owner is gone: the exchange ends without a result.
    void cancel()
    {
        if (m_finished)
            return;
        m_finished = true;
        closeConnection();
        m_promise->future().cancel();
        m_promise->finish();
        deleteLater();
    }

private:
    void open()
    {
        closeConnection();
        m_reader = std::make_unique<ResponseReader>(m_method == "HEAD", m_plan.limits.maxHeaderBytes);
        m_decoder.reset();
        m_decoded.clear();
        const QString scheme = m_url.scheme().toLower();
        const bool secure = scheme == QLatin1String("https");
        if (!secure && scheme != QLatin1String("http"))
            return fail(QNetworkReply::ProtocolUnknownError,
                        QtText{"QNetworkAccessManager", "Protocol \"%1\" is unknown", scheme});
        const std::optional<QByteArray> head = requestHead();
        if (!head)
            return fail(QNetworkReply::ProtocolInvalidOperationError,
                        QtText{"QHttp", "Invalid HTTP request header", {}});
        QTcpSocket *socket = secure ? new QSslSocket(this) : new QTcpSocket(this);
        m_socket = socket;
        socket->setProxy(m_plan.proxy);
        socket->setReadBufferSize(readBufferBytes);
        const QByteArray request = *head + m_body;
        auto send = [socket, request] { socket->write(request); };
        connect(socket, &QTcpSocket::readyRead, this, &Exchange::readAvailable);
        connect(socket, &QTcpSocket::disconnected, this, &Exchange::connectionEnded);
        connect(socket, &QTcpSocket::errorOccurred, this, &Exchange::socketFailed);
        const quint16 port = quint16(m_url.port(secure ? 443 : 80));
        if (secure) {
            auto *tls = static_cast<QSslSocket *>(socket);
            connect(tls, &QSslSocket::encrypted, this, send);
            tls->connectToHostEncrypted(m_url.host(), port);
        } else {
            connect(socket, &QTcpSocket::connected, this, send);
            socket->connectToHost(m_url.host(), port);
        }
    }

    // The request's head; none when a header would break it (a line break in a value).
    std::optional<QByteArray> requestHead() const
    {
        const QNetworkRequest &request = m_plan.request;
        QByteArray target = m_url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (m_url.hasQuery())
            target += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
        QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
        if (host.contains(':'))
            host = '[' + host + ']';
        if (m_url.port() != -1)
            host += ':' + QByteArray::number(m_url.port());
        QByteArray head = m_method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        for (const QByteArray &name : request.rawHeaderList()) {
            const QByteArray value = request.rawHeader(name);
            for (const QByteArray &part : {name, value}) {
                if (part.contains('\r') || part.contains('\n') || part.contains('\0'))
                    return std::nullopt;
            }
            const QByteArray lower = name.toLower();
            if (lower != "host" && lower != "connection" && lower != "content-length")
                head += name + ": " + value + "\r\n";
        }
        if (!request.hasRawHeader("User-Agent"))
            head += "User-Agent: Mozilla/5.0\r\n";
        if (!m_body.isEmpty() || (m_method != "GET" && m_method != "HEAD"))
            head += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
        return head + "Connection: close\r\n\r\n";
    }

    // Takes what arrived in slices, the caps checked after each.
    void readAvailable()
    {
        while (!m_finished && m_socket && m_socket->bytesAvailable() > 0) {
            const QByteArray in = m_socket->read(qMin(m_socket->bytesAvailable(), readSliceBytes));
            const bool hadHead = m_reader->headComplete();
            QByteArray raw;
            const ResponseReader::Step step = m_reader->feed(in, raw);
            if (step == ResponseReader::Step::headTooLarge)
                return tooLarge();
            if (step == ResponseReader::Step::malformed)
                return fail(QNetworkReply::ProtocolFailure, QtText{"QHttp", "Invalid HTTP response", {}});
            if (!hadHead && m_reader->headComplete() && !headArrived())
                return;
            if (!takeBody(raw))
                return;
            if (step == ResponseReader::Step::done)
                return answerComplete();
        }
    }

    // False when the exchange ends (or moves on) here.
    bool headArrived()
    {
        if (m_plan.redirects == Redirects::followSafe && isRedirect(m_reader->status())
            && !m_reader->header("location").isEmpty()) {
            followRedirect();
            return false;
        }
        // A declared length above the cap ends the exchange before any of the body is read.
        if (m_reader->contentLength().value_or(0) > m_plan.limits.maxBodyBytes) {
            tooLarge();
            return false;
        }
        m_decoder = std::make_unique<BodyDecoder>(m_reader->header("content-encoding"));
        return true;
    }

    // Decodes the body as it arrives; the cap holds for the bytes on the wire and for what
    // they inflate to. False when the exchange ended.
    bool takeBody(const QByteArray &raw)
    {
        if (raw.isEmpty() || !m_decoder)
            return true;
        const qint64 cap = m_plan.limits.maxBodyBytes;
        const BodyDecoder::Step step = m_decoder->feed(raw, m_decoded, cap);
        if (step == BodyDecoder::Step::overCap || m_decoder->rawBytes() > cap) {
            tooLarge();
            return false;
        }
        if (step == BodyDecoder::Step::corrupt) {
            fail(QNetworkReply::ProtocolFailure, QtText{"QHttp", "Decompression failed: %1", m_decoder->error()});
            return false;
        }
        return true;
    }

    void answerComplete()
    {
        if (!m_decoder || !m_decoder->complete())
            return closedEarly();
        TransferResult result;
        result.status = m_reader->status();
        result.error = errorForStatus(*result.status);
        result.body = std::move(m_decoded);
        finish(std::move(result));
    }

    static bool isRedirect(int status)
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    // Follows a redirect as Qt's "no less safe" policy does: never from https to plain http.
    void followRedirect()
    {
        const QUrl target = m_url.resolved(QUrl::fromEncoded(m_reader->header("location")));
        const QString scheme = target.scheme().toLower();
        if (++m_redirects > maxRedirects)
            return fail(QNetworkReply::TooManyRedirectsError, QtText{"QHttp", "Too many redirects", {}});
        const bool secureBefore = m_url.scheme().toLower() == QLatin1String("https");
        if (!target.isValid()
            || (scheme != QLatin1String("https") && (scheme != QLatin1String("http") || secureBefore)))
            return fail(QNetworkReply::InsecureRedirectError, QtText{"QHttp", "Insecure redirect", {}});
        const int status = m_reader->status();
        if (status == 303 || ((status == 301 || status == 302) && m_method == "POST")) {
            if (m_method != "HEAD")
                m_method = "GET";
            m_body.clear();
        }
        m_url = target;
        open();
    }

    void connectionEnded()
    {
        readAvailable();
        if (m_finished)
            return;
        if (m_reader->endsAtClose())
            return answerComplete();
        if (!m_reader->started())
            return fail(QNetworkReply::RemoteHostClosedError, QtText{"QHttp", "Connection closed", {}});
        closedEarly();
    }

    void socketFailed(QAbstractSocket::SocketError error)
    {
        if (m_finished)
            return;
        switch (error) {
        case QAbstractSocket::RemoteHostClosedError:
            return connectionEnded();
        case QAbstractSocket::ConnectionRefusedError:
            return fail(QNetworkReply::ConnectionRefusedError, QtText{"QHttp", "Connection refused", {}});
        case QAbstractSocket::HostNotFoundError:
            return fail(QNetworkReply::HostNotFoundError, QtText{"QHttp", "Host %1 not found", m_url.host()});
        case QAbstractSocket::SocketTimeoutError:
            return fail(QNetworkReply::TimeoutError, m_socket->errorString());
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError:
            return fail(QNetworkReply::SslHandshakeFailedError, m_socket->errorString());
        case QAbstractSocket::ProxyConnectionRefusedError:
            return fail(QNetworkReply::ProxyConnectionRefusedError, m_socket->errorString());
        case QAbstractSocket::ProxyNotFoundError:
            return fail(QNetworkReply::ProxyNotFoundError, m_socket->errorString());
        case QAbstractSocket::ProxyConnectionClosedError:
            return fail(QNetworkReply::ProxyConnectionClosedError, m_socket->errorString());
        case QAbstractSocket::ProxyAuthenticationRequiredError:
            return fail(QNetworkReply::ProxyAuthenticationRequiredError, m_socket->errorString());
        default:
            return fail(QNetworkReply::UnknownNetworkError, m_socket->errorString());
        }
    }

    void tooLarge()
    {
        TransferResult result;
        result.failure = TransferResult::Failure::bodyTooLarge;
        result.error = QNetworkReply::OperationCanceledError;
        finish(std::move(result));
    }

    void closedEarly() { fail(QNetworkReply::RemoteHostClosedError, QString::fromUtf8(closedEarlyText)); }

    void fail(QNetworkReply::NetworkError error, const QtText &text) { fail(error, text.text(), text); }
    void fail(QNetworkReply::NetworkError error, const QString &text, std::optional<QtText> source = std::nullopt)
    {
        TransferResult result;
        result.failure = TransferResult::Failure::transport;
        result.error = error;
        result.errorText = text;
        result.errorSource = std::move(source);
        finish(std::move(result));
    }

    void finish(TransferResult result)
    {
        if (m_finished)
            return;
        m_finished = true;
        closeConnection();
        m_promise->addResult(std::move(result));
        m_promise->finish();
        deleteLater();
    }

    void closeConnection()
    {
        if (m_deadline && m_finished)
            m_deadline->stop();
        if (!m_socket)
            return;
        QTcpSocket *socket = std::exchange(m_socket, nullptr);
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }

    ExchangePlan m_plan;
    QUrl m_url;
    QByteArray m_method;
    QByteArray m_body;
    int m_redirects = 0;
    std::shared_ptr<QPromise<TransferResult>> m_promise;
    QTimer *m_deadline = nullptr;
    QTcpSocket *m_socket = nullptr;
    std::unique_ptr<ResponseReader> m_reader;
    std::unique_ptr<BodyDecoder> m_decoder;
    QByteArray m_decoded;
    bool m_finished = false;
};

} // namespace

QFuture<TransferResult> transferHttp(QNetworkAccessManager &network, QNetworkRequest request, const QByteArray &method,
                                     const QByteArray &body, const TransferLimits &limits, Redirects redirects,
                                     QObject *owner)
{
    // Asked for by name, a compressed body comes as it is on the wire, for BodyDecoder.
    if (!request.hasRawHeader("Accept-Encoding"))
        request.setRawHeader("Accept-Encoding", "gzip, deflate");
    auto promise = std::make_shared<QPromise<TransferResult>>();
    promise->start();
    QFuture<TransferResult> future = promise->future();

    auto *exchange = new Exchange({std::move(request), method, body, limits, redirects, network.proxy()}, promise);
    // The connection, its TLS, the parsing and the inflating stay off the caller's thread.
    exchange->moveToThread(&serviceThread(QStringLiteral("kelvarion-network")));
    if (owner)
        QObject::connect(owner, &QObject::destroyed, exchange, [exchange] { exchange->cancel(); });
    QMetaObject::invokeMethod(
        exchange, [exchange] { exchange->start(); }, Qt::QueuedConnection);
    return future;
}

} // namespace kv
