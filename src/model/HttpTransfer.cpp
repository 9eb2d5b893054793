#include "model/HttpTransfer.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPromise>
#include <QTimer>

#include <zlib.h>

#include <memory>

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

// The reply's error text as the source Qt's HTTP layer said it from, for the failures a
// user meets offline; none when the reply said something else.
std::optional<QtText> qtSourceOf(const QNetworkReply &reply)
{
    QtText candidate;
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
        candidate = {"QHttp", "Connection refused", {}};
        break;
    case QNetworkReply::HostNotFoundError:
        candidate = {"QHttp", "Host %1 not found", reply.url().host()};
        break;
    case QNetworkReply::RemoteHostClosedError:
        candidate = {"QHttp", "Connection closed", {}};
        break;
    default:
        return std::nullopt;
    }
    if (candidate.text() != reply.errorString())
        return std::nullopt;
    return candidate;
}

// How much of a body Qt's network thread may hold before this thread has read it.
constexpr qint64 readBufferBytes = 256 * 1024;

// Errors Qt derives from the status line alone; the exchange itself completed.
bool mirrorsHttpStatus(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::ContentReSendError)
        return false;
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || error == QNetworkReply::ProtocolInvalidOperationError
        || error == QNetworkReply::ProxyAuthenticationRequiredError
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// Qt does not always report a connection closed before the declared length arrived (a
// retried request on a fresh connection came back as a success). The declared length
// counts the bytes on the wire, compressed or not.
bool endedEarly(const QNetworkReply &reply, qint64 rawBytes)
{
    const QVariant declared = reply.header(QNetworkRequest::ContentLengthHeader);
    return declared.isValid() && rawBytes < declared.toLongLong();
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

struct TransferState
{
    QByteArray body;
    std::unique_ptr<BodyDecoder> decoder; // made with the first bytes, once the headers are final
    bool timedOut = false;
    bool tooLarge = false;
    bool corrupt = false;
};

} // namespace

QFuture<TransferResult> transferHttp(QNetworkAccessManager &network, QNetworkRequest request, const QByteArray &method,
                                     const QByteArray &body, const TransferLimits &limits, Redirects redirects,
                                     QObject *owner)
{
    if (redirects == Redirects::refuse)
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Asked for by name, a compressed body comes through as it is on the wire, for BodyDecoder.
    if (!request.hasRawHeader("Accept-Encoding"))
        request.setRawHeader("Accept-Encoding", "gzip, deflate");
    QNetworkReply *reply = method == "GET" ? network.get(request) : network.sendCustomRequest(request, method, body);
    if (owner)
        reply->setParent(owner);

    // Without a read buffer limit, Qt's network thread takes in a fast body as quickly as
    // the peer writes it and holds back readyRead while more is on its way: gigabytes
    // piled up there before any check here could run. With the limit it reads no further
    // until this thread has taken what it handed over. A request with a body starts on a
    // later turn of the event loop, and the limit set before that start is lost, so it is
    // set again once the request is under way.
    reply->setReadBufferSize(readBufferBytes);
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(readBufferBytes); }, Qt::QueuedConnection);

    auto state = std::make_shared<TransferState>();
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, state] {
        state->timedOut = true;
        reply->abort();
    });
    deadline->start(limits.deadline);

    const qint64 cap = limits.maxBodyBytes;
    auto stop = [reply, state](bool &flag) {
        flag = true;
        state->body.clear();
        reply->abort();
    };
    // A declared length above the cap ends the exchange before any of the body is read.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, state, stop, cap] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap && !state->tooLarge)
            stop(state->tooLarge);
    });
    // Drained and decoded as it arrives; the cap holds for the bytes on the wire and for
    // what they inflate to.
    auto take = [reply, state, stop, cap] {
        if (state->tooLarge || state->corrupt || state->timedOut)
            return;
        if (!state->decoder)
            state->decoder = std::make_unique<BodyDecoder>(reply->rawHeader("Content-Encoding"));
        const QByteArray raw = reply->read(reply->bytesAvailable());
        const BodyDecoder::Step step = state->decoder->feed(raw, state->body, cap);
        if (step == BodyDecoder::Step::overCap || state->decoder->rawBytes() > cap)
            stop(state->tooLarge);
        else if (step == BodyDecoder::Step::corrupt)
            stop(state->corrupt);
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);

    // The promise lives in the reply's handler: a reply destroyed with its owner drops it
    // unfinished, which cancels the future.
    auto promise = std::make_shared<QPromise<TransferResult>>();
    promise->start();
    QFuture<TransferResult> future = promise->future();
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, state, take, promise] {
        reply->deleteLater();
        if (reply->bytesAvailable() > 0)
            take();
        TransferResult result;
        result.error = reply->error();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const qint64 rawBytes = state->decoder ? state->decoder->rawBytes() : 0;
        if (state->timedOut) {
            result.failure = TransferResult::Failure::timedOut;
        } else if (state->tooLarge) {
            result.failure = TransferResult::Failure::bodyTooLarge;
        } else if (state->corrupt) {
            result.failure = TransferResult::Failure::transport;
            result.error = QNetworkReply::ProtocolFailure;
            result.errorSource = QtText{"QHttp", "Decompression failed: %1", state->decoder->error()};
            result.errorText = result.errorSource->text();
        } else if (!status.isValid() || (result.error != QNetworkReply::NoError && !mirrorsHttpStatus(result.error))) {
            result.failure = TransferResult::Failure::transport;
            result.errorText = reply->errorString();
            result.errorSource = qtSourceOf(*reply);
        } else if (endedEarly(*reply, rawBytes) || (state->decoder && !state->decoder->complete())) {
            result.failure = TransferResult::Failure::transport;
            result.error = QNetworkReply::RemoteHostClosedError;
            result.errorText = QStringLiteral("连接在回答传完之前被关闭");
        } else {
            result.status = status.toInt();
            result.body = std::move(state->body);
        }
        promise->addResult(std::move(result));
        promise->finish();
    });
    return future;
}

} // namespace kv
