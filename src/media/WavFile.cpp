/*
 * Writes and reads WAV files. Writer puts down a header with a data length of zero, appends
 * samples, then returns to the start in finish() to store the real length, so calls go open,
 * write, finish. Reading goes through readInfo, which finds the format and the samples for
 * readSampleData to load into memory.
 */
#include "media/WavFile.h"

#include <QtEndian>

namespace kv::wav {

namespace {

void putU32(char *at, quint32 v)
{
    qToLittleEndian(v, at);
}
void putU16(char *at, quint16 v)
{
    qToLittleEndian(v, at);
}

} // namespace

QByteArray header(quint32 dataBytes)
{
    QByteArray h(kHeaderSize, '\0');
    char *p = h.data();
    memcpy(p, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: with a 44-byte header, 1000 data bytes give
    // 1036.
    putU32(p + 4, dataBytes + quint32(kHeaderSize - 8));
    memcpy(p + 8, "WAVEfmt ", 8);
    putU32(p + 16, 16);
    putU16(p + 20, 1);
    putU16(p + 22, kChannels);
    putU32(p + 24, kSampleRate);
    putU32(p + 28, kSampleRate * kBytesPerSample);
    putU16(p + 32, kBytesPerSample);
    putU16(p + 34, kBitsPerSample);
    memcpy(p + 36, "data", 4);
    putU32(p + 40, dataBytes);
    return h;
}

Result<Info, ReadError> readInfo(QFile &file)
{
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return ReadError::notWave;
    Info info;
    bool haveFormat = false;
    qint64 pos = 12;
    while (file.seek(pos)) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            break;
        const qint64 size = qFromLittleEndian<quint32>(chunk.constData() + 4);
        const QByteArray id = chunk.left(4);
        if (id == "fmt ") {
            char fmt[16];
            if (file.read(fmt, sizeof fmt) < qint64(sizeof fmt))
                return ReadError::notWave;
            info.formatTag = qFromLittleEndian<quint16>(fmt);
            info.channels = qFromLittleEndian<quint16>(fmt + 2);
            info.sampleRate = int(qFromLittleEndian<quint32>(fmt + 4));
            info.bitsPerSample = qFromLittleEndian<quint16>(fmt + 14);
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat)
                return ReadError::notWave;
            info.dataOffset = pos + 8;
            // A header can promise more than the file holds, as in a cut-off recording; the count
            // is clipped to the bytes present.
            info.dataBytes = qMin(size, file.size() - info.dataOffset);
            return info;
        }
        // Chunks start at even offsets, so an odd size has a pad byte: a 5-byte chunk at 12 puts
        // the next at 12 + 8 + 5 + 1 = 26.
        pos += 8 + size + (size & 1);
    }
    return haveFormat ? Result<Info, ReadError>(ReadError::noSampleData) : Result<Info, ReadError>(ReadError::notWave);
}

QByteArray readSampleData(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto info = readInfo(file);
    if (!info.ok() || !file.seek(info.value().dataOffset))
        return {};
    return file.read(info.value().dataBytes);
}

Writer::Writer(QString path)
    : m_file(std::move(path))
{ }

Writer::~Writer()
{
    // A file that never reached a successful finish() has no valid lengths in its header, so it is
    // removed.
    if (m_file.isOpen() && !m_finished) {
        m_file.close();
        m_file.remove();
    }
}

bool Writer::open()
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate) || m_file.write(header(0)) != kHeaderSize) {
        m_error = m_file.errorString();
        return false;
    }
    return true;
}

bool Writer::write(const char *data, qint64 bytes)
{
    // Checked before writing because the header holds sizes in 32 bits.
    if (m_dataBytes + bytes > kMaxDataBytes) {
        m_error = QStringLiteral("WAV 文件超过 4 GB 上限");
        return false;
    }
    if (m_file.write(data, bytes) != bytes) {
        m_error = m_file.errorString();
        return false;
    }
    m_dataBytes += bytes;
    return true;
}

bool Writer::finish()
{
    const QByteArray h = header(quint32(m_dataBytes));
    // flush() brings out errors in buffered bytes while they can still be reported; on failure
    // m_finished stays false and the destructor removes the file.
    if (!m_file.seek(0) || m_file.write(h) != kHeaderSize || !m_file.flush()) {
        m_error = m_file.errorString();
        return false;
    }
    m_file.close();
    m_finished = true;
    return true;
}

} // namespace kv::wav
