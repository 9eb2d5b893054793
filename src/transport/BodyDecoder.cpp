#include "transport/BodyDecoder.h"

#include <zlib.h>

namespace kv::curl {

// One coding's stream, inflated as it comes.
class Inflater
{
public:
    explicit Inflater(bool mayBeRaw)
        : m_mayBeRaw(mayBeRaw)
    {
        // 32 + 15: zlib or gzip, told apart by the header.
        m_failed = !start(32 + MAX_WBITS);
    }
    ~Inflater()
    {
        if (m_started)
            inflateEnd(&m_stream);
    }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    bool ended() const { return m_ended; }
    qint64 produced() const { return m_produced; }

    // Inflates `in`, handing each piece it makes to `out`, which says whether to go on.
    template <typename Out> BodyDecoder::Step feed(QByteArrayView in, QString &error, Out &&out)
    {
        if (m_failed)
            return BodyDecoder::Step::corrupt;
        if (m_ended || in.isEmpty())
            return BodyDecoder::Step::ok; // bytes after the end of the stream are not part of the body
        const bool first = !m_fed;
        m_fed = true;
        BodyDecoder::Step step = inflateInto(in, error, out);
        // Some servers send "deflate" without the zlib wrapper; its header fails at once.
        if (step == BodyDecoder::Step::corrupt && first && m_mayBeRaw && m_stream.total_out == 0) {
            inflateEnd(&m_stream);
            m_started = false;
            m_failed = !start(-MAX_WBITS);
            step = m_failed ? BodyDecoder::Step::corrupt : inflateInto(in, error, out);
        }
        return step;
    }

private:
    bool start(int windowBits)
    {
        m_stream = z_stream{};
        m_started = inflateInit2(&m_stream, windowBits) == Z_OK;
        return m_started;
    }

    template <typename Out> BodyDecoder::Step inflateInto(QByteArrayView in, QString &error, Out &&out)
    {
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
        m_stream.avail_in = uInt(in.size());
        char buffer[64 * 1024];
        while (m_stream.avail_in > 0 && !m_ended) {
            m_stream.next_out = reinterpret_cast<Bytef *>(buffer);
            m_stream.avail_out = sizeof buffer;
            const int status = inflate(&m_stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                error = QString::fromLatin1(m_stream.msg ? m_stream.msg : "inflate");
                m_failed = true;
                return BodyDecoder::Step::corrupt;
            }
            const qsizetype made = qsizetype(sizeof buffer - m_stream.avail_out);
            m_produced += made;
            m_ended = status == Z_STREAM_END;
            if (const BodyDecoder::Step step = out(QByteArrayView(buffer, made)); step != BodyDecoder::Step::ok)
                return step;
            if (status == Z_BUF_ERROR && made == 0)
                break;
        }
        return BodyDecoder::Step::ok;
    }

    z_stream m_stream{};
    bool m_mayBeRaw = false;
    bool m_started = false;
    bool m_failed = false;
    bool m_ended = false;
    bool m_fed = false;
    qint64 m_produced = 0;
};

BodyDecoder::BodyDecoder(const QByteArray &contentEncoding)
{
    for (const QByteArray &listed : contentEncoding.split(',')) {
        const QByteArray coding = listed.trimmed().toLower();
        if (coding.isEmpty() || coding == "identity")
            continue;
        if (coding != "gzip" && coding != "x-gzip" && coding != "deflate") {
            m_unknown = listed.trimmed();
            m_stages.clear();
            return;
        }
        m_stages.insert(m_stages.begin(), std::make_unique<Inflater>(coding == "deflate"));
    }
}

BodyDecoder::~BodyDecoder() = default;

bool BodyDecoder::complete() const
{
    if (m_rawBytes == 0)
        return true;
    // Every coding's stream ended: an outer one that ended with the inner one unfinished (or
    // never begun) is cut short as well.
    for (const auto &stage : m_stages) {
        if (!stage->ended())
            return false;
    }
    return true;
}

BodyDecoder::Step BodyDecoder::feed(QByteArrayView raw, QByteArray &body, qint64 cap)
{
    m_rawBytes += raw.size();
    return pass(0, raw, body, cap);
}

BodyDecoder::Step BodyDecoder::pass(size_t stage, QByteArrayView data, QByteArray &body, qint64 cap)
{
    if (stage == m_stages.size()) {
        if (body.size() + data.size() > cap)
            return Step::overCap;
        body.append(data);
        return Step::ok;
    }
    Inflater &inflater = *m_stages[stage];
    return inflater.feed(data, m_error, [&](QByteArrayView piece) {
        // A coding inside another inflates from what the outer one made: that, too, is bounded,
        // so a compressed bomb inside another cannot keep the thread busy for long.
        if (stage + 1 < m_stages.size() && inflater.produced() > 2 * cap)
            return Step::overCap;
        return pass(stage + 1, piece, body, cap);
    });
}

} // namespace kv::curl
