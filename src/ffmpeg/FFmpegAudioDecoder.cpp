#include "media/FFmpegModule.h"
#include "ffmpeg/MediaInput.h"
#include "media/WavFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <optional>

#include <sys/stat.h>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "samples are written in host order");

namespace kv {

namespace {

struct CodecFreer
{
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct SwrFreer
{
    void operator()(SwrContext *c) const { swr_free(&c); }
};
struct PacketFreer
{
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct FrameFreer
{
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};

using FormatPtr = ffmpeg::InputPtr;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

QString ffmpegError(int code)
{
    return ffmpeg::errorText(code);
}

AudioDecodeError failure(AudioDecodeError::Kind kind, QString message)
{
    return AudioDecodeError{kind, std::move(message)};
}

// What tells a regular file that was written to, cut or replaced since it was opened.
struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const FileStamp &o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec
            && modified.tv_nsec == o.modified.tv_nsec;
    }
};

// None for anything but a regular file: a pipe changes as it is fed.
std::optional<FileStamp> stampOf(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// Resampler plus the output buffer; rebuilt if the decoded format changes mid-stream.
class Resampler
{
public:
    bool matches(const AVFrame *frame) const
    {
        return m_swr && frame->format == m_format && frame->sample_rate == m_rate
            && av_channel_layout_compare(&frame->ch_layout, &m_frameLayout) == 0;
    }

    QString configure(const AVFrame *frame)
    {
        m_swr.reset();
        av_channel_layout_uninit(&m_layout);
        av_channel_layout_uninit(&m_frameLayout);
        // Compared against later frames as the decoder gives it: an unspecified layout is
        // replaced by the default one below, and that copy would never match again.
        av_channel_layout_copy(&m_frameLayout, &frame->ch_layout);
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&m_layout, frame->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&m_layout, &frame->ch_layout);
        m_format = frame->format;
        m_rate = frame->sample_rate;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        SwrContext *swr = nullptr;
        int rc = swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_S16, wav::kSampleRate, &m_layout,
                                     AVSampleFormat(m_format), m_rate, 0, nullptr);
        m_swr.reset(swr);
        if (rc >= 0)
            rc = swr_init(swr);
        return rc < 0 ? ffmpegError(rc) : QString();
    }

    // Converts one frame (or drains the resampler when `frame` is null) and hands the
    // produced bytes to `sink`.
    template <typename Sink> bool convert(const AVFrame *frame, Sink &&sink)
    {
        if (!m_swr)
            return true;
        for (;;) {
            const int inSamples = frame ? frame->nb_samples : 0;
            const int capacity = swr_get_out_samples(m_swr.get(), inSamples) + 32;
            if (m_buffer.size() < capacity * wav::kBytesPerSample)
                m_buffer.resize(capacity * wav::kBytesPerSample);
            auto *out = reinterpret_cast<uint8_t *>(m_buffer.data());
            const int produced =
                swr_convert(m_swr.get(), &out, capacity,
                            frame ? const_cast<const uint8_t **>(frame->extended_data) : nullptr, inSamples);
            if (produced < 0)
                return false;
            if (produced > 0 && !sink(m_buffer.constData(), qint64(produced) * wav::kBytesPerSample))
                return false;
            if (frame || produced == 0)
                return true;
        }
    }

    // Output samples the resampler still holds: they come out before the next frame's.
    qint64 pendingSamples() const { return m_swr ? swr_get_delay(m_swr.get(), wav::kSampleRate) : 0; }

    ~Resampler()
    {
        av_channel_layout_uninit(&m_layout);
        av_channel_layout_uninit(&m_frameLayout);
    }

private:
    SwrPtr m_swr;
    AVChannelLayout m_layout{};
    AVChannelLayout m_frameLayout{};
    int m_format = -1;
    int m_rate = 0;
    QByteArray m_buffer;
};

// Timing differences below this (0.1 s, as the ffmpeg tool's own resampler tolerates)
// are encoder rounding, not silence or overlap.
constexpr qint64 kPlacementToleranceSamples = wav::kSampleRate / 10;

// Where a container allows timestamp discontinuities, a step back of more than 0.1 s or ahead
// of more than 10 s is a join of two recordings, not a gap (the ffmpeg tool's own limits).
constexpr int64_t kBackwardJumpMicros = AV_TIME_BASE / 10;
constexpr int64_t kForwardJumpMicros = 10LL * AV_TIME_BASE;

// A decoded stream may end a little before the length its container declares (encoder
// padding, a damaged last packet); ending further short than this means data is missing.
double allowedShortfallSeconds(double declaredSeconds)
{
    return std::max(2.0, declaredSeconds * 0.05);
}

// Shifts the timestamps of a stream whose container allows discontinuities so that a restart
// or a jump continues where the previous packet ended.
class DiscontinuityJoiner
{
public:
    DiscontinuityJoiner(bool enabled, AVRational timeBase)
        : m_enabled(enabled)
        , m_backward(av_rescale_q(kBackwardJumpMicros, AV_TIME_BASE_Q, timeBase))
        , m_forward(av_rescale_q(kForwardJumpMicros, AV_TIME_BASE_Q, timeBase))
    { }

    void apply(AVPacket *packet)
    {
        const int64_t ts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        if (!m_enabled || ts == AV_NOPTS_VALUE)
            return;
        if (m_expected != AV_NOPTS_VALUE) {
            const int64_t delta = ts + m_shift - m_expected;
            if (delta < -m_backward || delta > m_forward)
                m_shift -= delta;
        }
        m_expected = ts + m_shift + std::max<int64_t>(packet->duration, 0);
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts += m_shift;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts += m_shift;
    }

private:
    bool m_enabled;
    int64_t m_backward;
    int64_t m_forward;
    int64_t m_shift = 0;
    int64_t m_expected = AV_NOPTS_VALUE;
};

} // namespace

// The decoder the module hands out: every FFmpeg handle is owned here and released on
// every path.
class FFmpegAudioDecoder final : public AudioDecoder
{
public:
    struct Handles;
    explicit FFmpegAudioDecoder(std::unique_ptr<Handles> handles);
    ~FFmpegAudioDecoder() override;
    double durationSeconds() const override;
    std::optional<double> declaredEndSeconds() const override;
    Result<qint64, AudioDecodeError> decodeToWav(const QString &wavPath, const std::function<bool()> &shouldStop,
                                                 std::atomic<double> *progress) override;

private:
    Result<qint64, AudioDecodeError> decodeStream(const QString &wavPath, const std::function<bool()> &shouldStop,
                                                  std::atomic<double> *progress);
    std::unique_ptr<Handles> d;
};

struct FFmpegAudioDecoder::Handles
{
    FormatPtr format;
    CodecPtr codec;
    int streamIndex = -1;
    QString path;
    std::optional<FileStamp> stamp; // taken before the file was opened
};

FFmpegAudioDecoder::FFmpegAudioDecoder(std::unique_ptr<Handles> handles)
    : d(std::move(handles))
{ }
FFmpegAudioDecoder::~FFmpegAudioDecoder() = default;

Result<std::unique_ptr<AudioDecoder>, AudioDecodeError> ffmpeg::openDecoder(const QString &path)
{
    using Kind = AudioDecodeError::Kind;
    using Handles = FFmpegAudioDecoder::Handles;
    auto h = std::make_unique<Handles>();
    h->path = path;
    h->stamp = stampOf(path);
    ffmpeg::OpenedInput input = ffmpeg::openInput(path);
    if (!input.context)
        return failure(ffmpeg::isUnrecognisedContent(input.errorCode) ? Kind::notMedia : Kind::openFailed,
                       ffmpegError(input.errorCode));
    h->format = std::move(input.context);
    AVFormatContext *raw = h->format.get();
    int rc = 0;

    const AVCodec *decoder = nullptr;
    rc = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (rc == AVERROR_STREAM_NOT_FOUND)
        return failure(Kind::noAudioTrack, QString());
    if (rc < 0 || !decoder)
        return failure(Kind::decodeFailed, rc < 0 ? ffmpegError(rc) : QStringLiteral("找不到音频解码器"));
    h->streamIndex = rc;
    // Only the audio packets matter; the demuxer can skip everything else.
    for (unsigned i = 0; i < raw->nb_streams; ++i)
        raw->streams[i]->discard = int(i) == h->streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    AVStream *stream = raw->streams[h->streamIndex];
    h->codec.reset(avcodec_alloc_context3(decoder));
    if (!h->codec)
        return failure(Kind::decodeFailed, ffmpegError(AVERROR(ENOMEM)));
    if ((rc = avcodec_parameters_to_context(h->codec.get(), stream->codecpar)) < 0)
        return failure(Kind::decodeFailed, ffmpegError(rc));
    h->codec->pkt_timebase = stream->time_base;
    if ((rc = avcodec_open2(h->codec.get(), decoder, nullptr)) < 0)
        return failure(Kind::decodeFailed, ffmpegError(rc));
    return std::unique_ptr<AudioDecoder>(new FFmpegAudioDecoder(std::move(h)));
}

std::optional<double> FFmpegAudioDecoder::declaredEndSeconds() const
{
    const AVFormatContext *format = d->format.get();
    const AVStream *stream = format->streams[d->streamIndex];
    // A length guessed from the bit rate is no measure of the data that should be there.
    if (format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
        return std::nullopt;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        return double(start + stream->duration) * av_q2d(stream->time_base);
    }
    // The container's length is the audio's only when no other track shares the file: a
    // video may legitimately run on after its sound has ended.
    if (format->nb_streams == 1 && format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        const int64_t start = format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
        return double(start + format->duration) / AV_TIME_BASE;
    }
    return std::nullopt;
}

double FFmpegAudioDecoder::durationSeconds() const
{
    const AVStream *stream = d->format->streams[d->streamIndex];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return double(stream->duration) * av_q2d(stream->time_base);
    if (d->format->duration != AV_NOPTS_VALUE && d->format->duration > 0)
        return double(d->format->duration) / AV_TIME_BASE;
    return 0;
}

Result<qint64, AudioDecodeError> FFmpegAudioDecoder::decodeToWav(const QString &wavPath,
                                                                 const std::function<bool()> &shouldStop,
                                                                 std::atomic<double> *progress)
{
    using Kind = AudioDecodeError::Kind;
    Result<qint64, AudioDecodeError> result = decodeStream(wavPath, shouldStop, progress);
    const std::optional<Kind> kind = result.ok() ? std::nullopt : std::optional(result.error().kind());
    // Data read from a file that was written to meanwhile is no faithful copy of either
    // version, even when every packet decoded. A cut is named as such.
    const bool judged = kind == Kind::cancelled || kind == Kind::writeFailed || kind == Kind::incomplete;
    if (!judged && d->stamp && stampOf(d->path) != d->stamp) {
        if (result.ok())
            QFile::remove(wavPath);
        return failure(Kind::changed, result.ok() ? QString() : result.error().message);
    }
    return result;
}

Result<qint64, AudioDecodeError> FFmpegAudioDecoder::decodeStream(const QString &wavPath,
                                                                  const std::function<bool()> &shouldStop,
                                                                  std::atomic<double> *progress)
{
    using Kind = AudioDecodeError::Kind;
    wav::Writer writer(wavPath);
    if (!writer.open())
        return failure(Kind::writeFailed, writer.errorString());

    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame)
        return failure(Kind::decodeFailed, ffmpegError(AVERROR(ENOMEM)));

    // Sample data is gathered into large blocks so the file sees few, big writes.
    constexpr qint64 kBlock = 1 << 18;
    QByteArray pending;
    pending.reserve(kBlock);
    bool writeOk = true;
    qint64 samplesOut = 0; // samples placed in the WAV so far
    qint64 samplesToDrop = 0; // output that overlaps what is already placed
    auto append = [&](const char *data, qint64 bytes) {
        pending.append(data, bytes);
        samplesOut += bytes / wav::kBytesPerSample;
        if (pending.size() >= kBlock) {
            writeOk = writer.write(pending.constData(), pending.size());
            pending.clear();
        }
        return writeOk;
    };
    auto sink = [&](const char *data, qint64 bytes) {
        const qint64 dropped = std::min(samplesToDrop, bytes / wav::kBytesPerSample);
        samplesToDrop -= dropped;
        data += dropped * wav::kBytesPerSample;
        bytes -= dropped * wav::kBytesPerSample;
        return bytes <= 0 || append(data, bytes);
    };
    auto appendSilence = [&](qint64 samples) {
        const QByteArray zeros(kBlock, '\0');
        for (qint64 left = samples * wav::kBytesPerSample; left > 0 && writeOk; left -= kBlock)
            append(zeros.constData(), std::min<qint64>(left, kBlock));
        return writeOk;
    };

    auto convertFailure = [&] {
        return writeOk ? failure(Kind::decodeFailed, QStringLiteral("重采样失败"))
                       : failure(Kind::writeFailed, writer.errorString());
    };
    AVFormatContext *format = d->format.get();
    const AVStream *stream = format->streams[d->streamIndex];
    const double duration = durationSeconds();
    const int64_t startPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // Transport streams may restart or jump their timestamps where recordings were joined.
    const bool discontinuous = (format->iformat->flags & AVFMT_TS_DISCONT) != 0;
    DiscontinuityJoiner joiner(discontinuous, stream->time_base);
    // Time zero of the video is the start of the container, not of the audio track.
    const int64_t origin = format->start_time != AV_NOPTS_VALUE ? format->start_time : 0;
    // Silence is inserted only up to the container's length; whatever a gap would add
    // beyond it is left out, and later samples move up by as much.
    const std::optional<qint64> maxSamples = format->duration != AV_NOPTS_VALUE && format->duration > 0
        ? std::optional(qint64(av_rescale(format->duration, wav::kSampleRate, AV_TIME_BASE)))
        : std::nullopt;
    qint64 skippedSamples = 0;
    const auto placement = [&](int64_t timestamp) {
        const int64_t micros = av_rescale_q(timestamp, stream->time_base, AV_TIME_BASE_Q) - origin;
        return qint64(av_rescale(micros, wav::kSampleRate, AV_TIME_BASE)) - skippedSamples;
    };
    // Where the last packet read ends in the file's own timestamps, to tell a file that was
    // cut short from a complete one.
    int64_t lastPacketEnd = AV_NOPTS_VALUE;

    Resampler resampler;
    AVCodecContext *codec = d->codec.get();
    auto drainFrames = [&]() -> std::optional<AudioDecodeError> {
        for (;;) {
            const int rc = avcodec_receive_frame(codec, frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return std::nullopt;
            if (rc < 0)
                return failure(Kind::decodeFailed, ffmpegError(rc));
            // Sample n of the WAV is time n/16000 of the video: a late start or a gap is
            // filled with silence, an overlap is dropped. Small jitter is left alone, so an
            // ordinary file comes out exactly as the ffmpeg tool writes it.
            const qint64 offset = frame->best_effort_timestamp == AV_NOPTS_VALUE
                ? 0
                : placement(frame->best_effort_timestamp) - (samplesOut + resampler.pendingSamples());
            const bool gap = offset > kPlacementToleranceSamples;
            if (offset < -kPlacementToleranceSamples)
                samplesToDrop = -offset;
            if (gap || !resampler.matches(frame.get())) {
                // Flush what the old configuration still holds before switching formats.
                if (!resampler.convert(nullptr, sink))
                    return convertFailure();
                if (gap) {
                    const qint64 wanted = placement(frame->best_effort_timestamp) - samplesOut;
                    const qint64 silence =
                        maxSamples ? std::clamp<qint64>(*maxSamples - samplesOut, 0, wanted) : wanted;
                    skippedSamples += wanted - silence;
                    if (!appendSilence(silence))
                        return convertFailure();
                }
                const QString error = resampler.configure(frame.get());
                if (!error.isEmpty())
                    return failure(Kind::decodeFailed, error);
            }
            const bool converted = resampler.convert(frame.get(), sink);
            av_frame_unref(frame.get());
            if (!converted)
                return convertFailure();
        }
    };

    for (;;) {
        if (shouldStop && shouldStop())
            return failure(Kind::cancelled, QString());
        int rc = av_read_frame(d->format.get(), packet.get());
        if (rc == AVERROR_EOF)
            break;
        if (rc < 0)
            return failure(Kind::decodeFailed, ffmpegError(rc));
        if (packet->stream_index == d->streamIndex) {
            const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (ts != AV_NOPTS_VALUE)
                lastPacketEnd = ts + std::max<int64_t>(packet->duration, 0);
            // Timestamps of a joined stream say little about how far the file has been read.
            const int64_t size = discontinuous && format->pb ? avio_size(format->pb) : -1;
            if (progress && size > 0) {
                progress->store(std::clamp(double(avio_tell(format->pb)) / double(size), 0.0, 1.0),
                                std::memory_order_relaxed);
            } else if (progress && duration > 0 && packet->pts != AV_NOPTS_VALUE) {
                const double done = double(packet->pts - startPts) * av_q2d(stream->time_base) / duration;
                progress->store(std::clamp(done, 0.0, 1.0), std::memory_order_relaxed);
            }
            joiner.apply(packet.get());
            rc = avcodec_send_packet(codec, packet.get());
            av_packet_unref(packet.get());
            // A damaged packet is skipped, as the ffmpeg tool does; the rest still decodes.
            if (rc < 0 && rc != AVERROR_INVALIDDATA)
                return failure(Kind::decodeFailed, ffmpegError(rc));
            if (auto error = drainFrames())
                return *error;
        } else {
            av_packet_unref(packet.get());
        }
    }
    avcodec_send_packet(codec, nullptr);
    if (auto error = drainFrames())
        return *error;
    if (!resampler.convert(nullptr, sink))
        return convertFailure();
    // A file truncated or replaced while it was read simply ends early: that is no success.
    if (const std::optional<double> declaredEnd = declaredEndSeconds()) {
        const double reached =
            double(lastPacketEnd != AV_NOPTS_VALUE ? lastPacketEnd : startPts) * av_q2d(stream->time_base);
        const double startSeconds = double(startPts) * av_q2d(stream->time_base);
        if (*declaredEnd - reached > allowedShortfallSeconds(*declaredEnd - startSeconds)) {
            AudioDecodeError cut =
                failure(Kind::incomplete,
                        QStringLiteral("音频在 %1 秒处中断，文件时长为 %2 秒，文件不完整或在读取时被改动")
                            .arg(std::max(0.0, reached - startSeconds), 0, 'f', 1)
                            .arg(*declaredEnd - startSeconds, 0, 'f', 1));
            cut.reachedSeconds = std::max(0.0, reached - startSeconds);
            cut.declaredSeconds = *declaredEnd - startSeconds;
            return cut;
        }
    }
    if (!pending.isEmpty() && !writer.write(pending.constData(), pending.size()))
        return failure(Kind::writeFailed, writer.errorString());
    if (!writer.finish())
        return failure(Kind::writeFailed, writer.errorString());
    if (progress)
        progress->store(1.0, std::memory_order_relaxed);
    return writer.dataBytes();
}

} // namespace kv
