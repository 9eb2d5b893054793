#pragma once

#include "model/Result.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kv::wav {

// The one format the pipeline uses: 16 000 Hz, mono, 16-bit signed little-endian PCM.
constexpr int kSampleRate = 16000;
constexpr int kChannels = 1;
constexpr int kBitsPerSample = 16;
constexpr int kBytesPerSample = kChannels * kBitsPerSample / 8;
constexpr qint64 kHeaderSize = 44;
// RIFF sizes are 32-bit; larger sample data cannot be described by the header.
constexpr qint64 kMaxDataBytes = 0xFFFFFFFFLL - (kHeaderSize - 8);

// The canonical 44-byte RIFF/WAVE header for `dataBytes` bytes of sample data.
QByteArray header(quint32 dataBytes);

struct Info
{
    int formatTag = 0; // 1 = integer PCM
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    qint64 dataOffset = 0;
    qint64 dataBytes = 0;

    bool isPipelineFormat() const
    {
        return formatTag == 1 && channels == kChannels && sampleRate == kSampleRate && bitsPerSample == kBitsPerSample;
    }
    qint64 sampleCount() const
    {
        return bitsPerSample > 0 && channels > 0 ? dataBytes / (bitsPerSample / 8 * channels) : 0;
    }
};

enum class ReadError { notWave, noSampleData };

// Walks the RIFF chunks of an open file; tolerates extra chunks and a data size that runs
// past the end of the file (a writer that never patched its header).
Result<Info, ReadError> readInfo(QFile &file);

// The whole sample data of a WAV file; empty when it cannot be read as one.
QByteArray readSampleData(const QString &path);

// Streams sample data into a new WAV file and patches the header sizes on finish().
// A writer destroyed without finish() removes its unfinished file.
class Writer
{
public:
    explicit Writer(QString path);
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    bool open();
    bool write(const char *data, qint64 bytes);
    bool finish();
    qint64 dataBytes() const { return m_dataBytes; }
    QString errorString() const { return m_error; }

private:
    QFile m_file;
    qint64 m_dataBytes = 0;
    bool m_finished = false;
    QString m_error;
};

} // namespace kv::wav
