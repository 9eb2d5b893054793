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
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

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

// Gathers the WAV's sample data into large blocks so the file sees few, big writes. The
// resampler writes straight into the block, so no sample is copied on its way to the file.
class SampleBlocks
{
public:
    explicit SampleBlocks(wav::Writer &writer)
        : m_writer(writer)
        , m_block(kBlockBytes)
    { }

    // Room for `samples` more samples at the end of the block; null once writing a block out
    // has failed.
    uint8_t *room(qint64 samples)
    {
        const size_t bytes = size_t(samples) * wav::kBytesPerSample;
        if (!m_ok || (m_used + bytes > m_block.size() && !flush()))
            return nullptr;
        // A frame larger than a block (long FLAC frames) gets a block of its own size.
        if (bytes > m_block.size())
            m_block.resize(bytes);
        return m_block.data() + m_used;
    }

    // Keeps `samples` decoded samples just written into the room, less any still to drop.
    void commitDecoded(qint64 samples)
    {
        const qint64 dropped = std::min(m_toDrop, samples);
        if (dropped > 0) {
            uint8_t *at = m_block.data() + m_used;
            std::memmove(at, at + dropped * wav::kBytesPerSample, size_t(samples - dropped) * wav::kBytesPerSample);
            m_toDrop -= dropped;
        }
        commit(samples - dropped);
    }

    bool appendSilence(qint64 samples)
    {
        const qint64 blockSamples = qint64(kBlockBytes / wav::kBytesPerSample);
        for (qint64 left = samples; left > 0;) {
            const qint64 n = std::min(left, blockSamples);
            uint8_t *at = room(n);
            if (!at)
                return false;
            std::memset(at, 0, size_t(n) * wav::kBytesPerSample);
            commit(n);
            left -= n;
        }
        return true;
    }

    // The next `samples` decoded samples overlap what is already placed: they are dropped.
    void dropNext(qint64 samples) { m_toDrop = samples; }

    bool flush()
    {
        const size_t used = std::exchange(m_used, 0);
        m_ok = m_ok && (used == 0 || m_writer.write(reinterpret_cast<const char *>(m_block.data()), qint64(used)));
        return m_ok;
    }

    // Samples placed in the WAV so far, written out or not.
    qint64 samplesOut() const { return m_samplesOut; }
    bool writeFailed() const { return !m_ok; }

private:
    static constexpr size_t kBlockBytes = 1 << 18;

    void commit(qint64 samples)
    {
        m_used += size_t(samples) * wav::kBytesPerSample;
        m_samplesOut += samples;
    }

    wav::Writer &m_writer;
    std::vector<uint8_t> m_block;
    size_t m_used = 0;
    qint64 m_samplesOut = 0;
    qint64 m_toDrop = 0;
    bool m_ok = true;
};

// The resampler to the WAV's format; rebuilt if the decoded format changes mid-stream.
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

    // Converts one frame (or drains the resampler when `frame` is null) into `blocks`.
    bool convert(const AVFrame *frame, SampleBlocks &blocks)
    {
        if (!m_swr)
            return true;
        for (;;) {
            const int inSamples = frame ? frame->nb_samples : 0;
            const int capacity = swr_get_out_samples(m_swr.get(), inSamples) + 32;
            uint8_t *out = blocks.room(capacity);
            if (!out)
                return false;
            const int produced =
                swr_convert(m_swr.get(), &out, capacity,
                            frame ? const_cast<const uint8_t **>(frame->extended_data) : nullptr, inSamples);
            if (produced < 0)
                return false;
            blocks.commitDecoded(produced);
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

using Error = std::optional<AudioDecodeError>;

// One pass of the decoder over its stream into a new WAV file, step by step: read a packet,
// decode it, place its samples by their timestamps, and at the end check that the audio was
// there to read.
class DecodePass
{
public:
    using Kind = AudioDecodeError::Kind;

    struct Input
    {
        AVFormatContext *format = nullptr;
        AVCodecContext *codec = nullptr;
        int streamIndex = -1;
        double durationSeconds = 0;
        std::optional<double> declaredEndSeconds;
    };

    DecodePass(const Input &input, const QString &wavPath, std::atomic<double> *progress)
        : m_in(input)
        , m_stream(input.format->streams[input.streamIndex])
        , m_progress(progress)
        , m_writer(wavPath)
        , m_blocks(m_writer)
        // Transport streams may restart or jump their timestamps where recordings were joined.
        , m_discontinuous((input.format->iformat->flags & AVFMT_TS_DISCONT) != 0)
        , m_joiner(m_discontinuous, m_stream->time_base)
    { }

    Result<qint64, AudioDecodeError> run(const std::function<bool()> &shouldStop)
    {
        if (!m_writer.open())
            return failure(Kind::writeFailed, m_writer.errorString());
        if (!m_packet || !m_frame)
            return failure(Kind::decodeFailed, ffmpegError(AVERROR(ENOMEM)));
        if (Error e = readPackets(shouldStop))
            return *e;
        if (Error e = drainDecoder())
            return *e;
        if (Error e = checkAudioWasRead())
            return *e;
        return finish();
    }

private:
    Error readPackets(const std::function<bool()> &shouldStop)
    {
        for (;;) {
            if (shouldStop && shouldStop())
                return failure(Kind::cancelled, QString());
            const int rc = av_read_frame(m_in.format, m_packet.get());
            if (rc == AVERROR_EOF)
                return std::nullopt;
            if (rc < 0)
                return failure(Kind::decodeFailed, ffmpegError(rc));
            if (m_packet->stream_index != m_in.streamIndex) {
                av_packet_unref(m_packet.get());
                continue;
            }
            notePacket(*m_packet);
            sendPacket();
            if (Error e = receiveFrames())
                return e;
        }
    }

    // Where the file has been read to, for the progress and for the check that it was complete.
    void notePacket(const AVPacket &packet)
    {
        const int64_t ts = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
        if (ts != AV_NOPTS_VALUE)
            m_lastPacketEnd = ts + std::max<int64_t>(packet.duration, 0);
        if (!m_progress)
            return;
        AVIOContext *io = m_in.format->pb;
        // Timestamps of a joined stream say little about how far the file has been read.
        const int64_t size = m_discontinuous && io ? avio_size(io) : -1;
        if (size > 0) {
            m_progress->store(std::clamp(double(avio_tell(io)) / double(size), 0.0, 1.0), std::memory_order_relaxed);
        } else if (m_in.durationSeconds > 0 && packet.pts != AV_NOPTS_VALUE) {
            const double done = double(packet.pts - startPts()) * av_q2d(m_stream->time_base) / m_in.durationSeconds;
            m_progress->store(std::clamp(done, 0.0, 1.0), std::memory_order_relaxed);
        }
    }

    // A packet the decoder rejects (damaged, or using a feature it lacks) is skipped, as the
    // ffmpeg tool skips it; the rest of the stream still decodes.
    void sendPacket()
    {
        m_joiner.apply(m_packet.get());
        const int rc = avcodec_send_packet(m_in.codec, m_packet.get());
        av_packet_unref(m_packet.get());
        if (rc < 0)
            noteRejected(rc);
    }

    void noteRejected(int code) { m_lastRejection = code; }

    // Places every frame the decoder has ready. A frame it fails to give ends this round,
    // as a rejected packet does.
    Error receiveFrames()
    {
        for (;;) {
            const int rc = avcodec_receive_frame(m_in.codec, m_frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return std::nullopt;
            if (rc < 0) {
                noteRejected(rc);
                return std::nullopt;
            }
            ++m_framesDecoded;
            Error e = placeFrame(*m_frame);
            av_frame_unref(m_frame.get());
            if (e)
                return e;
        }
    }

    // Sample n of the WAV is time n/16000 of the video: a late start or a gap is filled with
    // silence, an overlap is dropped. Small jitter is left alone, so an ordinary file comes out
    // exactly as the ffmpeg tool writes it.
    Error placeFrame(const AVFrame &frame)
    {
        const bool timed = frame.best_effort_timestamp != AV_NOPTS_VALUE;
        const qint64 offset = timed
            ? samplePosition(frame.best_effort_timestamp) - (m_blocks.samplesOut() + m_resampler.pendingSamples())
            : 0;
        const bool gap = offset > kPlacementToleranceSamples;
        if (offset < -kPlacementToleranceSamples)
            m_blocks.dropNext(-offset);
        if (gap || !m_resampler.matches(&frame)) {
            // What the old configuration still holds comes out before the gap or the new format.
            if (!m_resampler.convert(nullptr, m_blocks))
                return convertFailure();
            if (gap && !fillGap(frame.best_effort_timestamp))
                return convertFailure();
            const QString error = m_resampler.configure(&frame);
            if (!error.isEmpty())
                return failure(Kind::decodeFailed, error);
        }
        if (!m_resampler.convert(&frame, m_blocks))
            return convertFailure();
        return std::nullopt;
    }

    // Silence up to where a frame at `timestamp` belongs, but never past the container's
    // length: whatever a gap would add beyond it is left out, and later samples move up by as
    // much.
    bool fillGap(int64_t timestamp)
    {
        const qint64 wanted = samplePosition(timestamp) - m_blocks.samplesOut();
        const AVFormatContext *format = m_in.format;
        const qint64 silence = format->duration != AV_NOPTS_VALUE && format->duration > 0
            ? std::clamp<qint64>(av_rescale(format->duration, wav::kSampleRate, AV_TIME_BASE) - m_blocks.samplesOut(),
                                 0, wanted)
            : wanted;
        m_skippedSamples += wanted - silence;
        return m_blocks.appendSilence(silence);
    }

    // The WAV sample at which a timestamp of the stream falls. Time zero of the video is the
    // start of the container, not of the audio track.
    qint64 samplePosition(int64_t timestamp) const
    {
        const int64_t origin = m_in.format->start_time != AV_NOPTS_VALUE ? m_in.format->start_time : 0;
        const int64_t micros = av_rescale_q(timestamp, m_stream->time_base, AV_TIME_BASE_Q) - origin;
        return qint64(av_rescale(micros, wav::kSampleRate, AV_TIME_BASE)) - m_skippedSamples;
    }

    Error drainDecoder()
    {
        avcodec_send_packet(m_in.codec, nullptr);
        if (Error e = receiveFrames())
            return e;
        if (!m_resampler.convert(nullptr, m_blocks))
            return convertFailure();
        return std::nullopt;
    }

    // Fails when the decoder rejected every packet, and when a file truncated or replaced
    // while it was read ended early: neither is a success.
    Error checkAudioWasRead() const
    {
        if (m_framesDecoded == 0 && m_lastRejection)
            return failure(Kind::decodeFailed, ffmpegError(*m_lastRejection));
        if (!m_in.declaredEndSeconds)
            return std::nullopt;
        const double declaredEnd = *m_in.declaredEndSeconds;
        const double timeBase = av_q2d(m_stream->time_base);
        const double reached = double(m_lastPacketEnd != AV_NOPTS_VALUE ? m_lastPacketEnd : startPts()) * timeBase;
        const double startSeconds = double(startPts()) * timeBase;
        if (declaredEnd - reached <= allowedShortfallSeconds(declaredEnd - startSeconds))
            return std::nullopt;
        AudioDecodeError cut =
            failure(Kind::incomplete,
                    QStringLiteral("音频在 %1 秒处中断，文件时长为 %2 秒，文件不完整或在读取时被改动")
                        .arg(std::max(0.0, reached - startSeconds), 0, 'f', 1)
                        .arg(declaredEnd - startSeconds, 0, 'f', 1));
        cut.reachedSeconds = std::max(0.0, reached - startSeconds);
        cut.declaredSeconds = declaredEnd - startSeconds;
        return cut;
    }

    Result<qint64, AudioDecodeError> finish()
    {
        if (!m_blocks.flush() || !m_writer.finish())
            return failure(Kind::writeFailed, m_writer.errorString());
        if (m_progress)
            m_progress->store(1.0, std::memory_order_relaxed);
        return m_writer.dataBytes();
    }

    AudioDecodeError convertFailure() const
    {
        return m_blocks.writeFailed() ? failure(Kind::writeFailed, m_writer.errorString())
                                      : failure(Kind::decodeFailed, QStringLiteral("重采样失败"));
    }

    int64_t startPts() const { return m_stream->start_time != AV_NOPTS_VALUE ? m_stream->start_time : 0; }

    const Input m_in;
    const AVStream *m_stream;
    std::atomic<double> *m_progress;
    wav::Writer m_writer;
    SampleBlocks m_blocks;
    const bool m_discontinuous;
    DiscontinuityJoiner m_joiner;
    Resampler m_resampler;
    PacketPtr m_packet{av_packet_alloc()};
    FramePtr m_frame{av_frame_alloc()};
    qint64 m_skippedSamples = 0; // silence a gap would have added past the container's length
    int64_t m_lastPacketEnd = AV_NOPTS_VALUE; // in the stream's own timestamps
    qint64 m_framesDecoded = 0;
    std::optional<int> m_lastRejection; // FFmpeg's code for the last packet the decoder refused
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
    DecodePass pass({d->format.get(), d->codec.get(), d->streamIndex, durationSeconds(), declaredEndSeconds()}, wavPath,
                    progress);
    return pass.run(shouldStop);
}

} // namespace kv
