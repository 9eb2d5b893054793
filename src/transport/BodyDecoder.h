#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace kv::curl {

class Inflater;

// Turns the body as it arrives into the answer, undoing its content codings (gzip, deflate) in
// the reverse of the order the answer lists them ("gzip, gzip" is inflated twice). libcurl hands
// over a gzip or deflate body that stops before its stream's end (no trailer, a close-delimited
// body cut off) as if it were whole: we inflate it ourselves, and a compressed body is complete
// only when every coding's stream ended (for gzip, after its checked trailer).
class BodyDecoder
{
public:
    enum class Step { ok, overCap, corrupt };

    // `contentEncoding`: every Content-Encoding of the answer, joined by commas, in order.
    explicit BodyDecoder(const QByteArray &contentEncoding);
    ~BodyDecoder();
    BodyDecoder(const BodyDecoder &) = delete;
    BodyDecoder &operator=(const BodyDecoder &) = delete;

    // A coding we cannot undo, by its name; empty when every one is ours.
    QByteArray unknownCoding() const { return m_unknown; }

    // Appends what `raw` decodes to onto `body`, stopping as soon as the body passes `cap`.
    Step feed(QByteArrayView raw, QByteArray &body, qint64 cap);

    qint64 rawBytes() const { return m_rawBytes; }
    // A compressed body that never started is an empty body, not a cut one.
    bool complete() const;
    // zlib's words for a damaged stream, for the log.
    QString error() const { return m_error; }

private:
    Step pass(size_t stage, QByteArrayView data, QByteArray &body, qint64 cap);

    // The codings in the order they are undone: the last one applied first.
    std::vector<std::unique_ptr<Inflater>> m_stages;
    QByteArray m_unknown;
    qint64 m_rawBytes = 0;
    QString m_error;
};

} // namespace kv::curl
