#pragma once

// Bodies as a peer sends them with Content-Encoding gzip or deflate, made with zlib.

#include <QByteArray>

#include <zlib.h>

namespace kvtest {

enum class Compression { gzip, zlib, rawDeflate };

inline QByteArray compressed(const QByteArray &data, Compression format = Compression::gzip)
{
    const int windowBits = format == Compression::gzip ? 16 + MAX_WBITS
        : format == Compression::zlib                  ? MAX_WBITS
                                                       : -MAX_WBITS;
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return status == Z_STREAM_END ? out : QByteArray();
}

// `size` zero bytes as one gzip stream: a bomb of about a thousandth of its inflated size, made
// in a moment whatever its size. After a full flush the compressor starts afresh, so every MiB
// of zeros after the first compresses to the same bytes: they are made once and repeated, and
// the trailer is written for the whole size.
inline QByteArray compressedZeros(qint64 size)
{
    constexpr qint64 piece = 1024 * 1024;
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    const QByteArray zeros(piece, '\0');
    const auto deflated = [&](qint64 bytes, int flush) {
        QByteArray out;
        char buffer[64 * 1024];
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        stream.avail_in = uInt(bytes);
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
        return out;
    };
    const qint64 pieces = size / piece;
    const qint64 rest = size % piece;
    QByteArray out;
    if (pieces > 0)
        out = deflated(piece, Z_FULL_FLUSH); // with the gzip header
    if (pieces > 1) {
        const QByteArray repeated = deflated(piece, Z_FULL_FLUSH);
        for (qint64 i = 1; i < pieces; ++i)
            out += repeated;
    }
    out += deflated(rest, Z_FINISH);
    deflateEnd(&stream);
    if (out.size() < 8)
        return {};

    const auto crcOfZeros = [&](qint64 bytes) {
        return crc32(0, reinterpret_cast<const Bytef *>(zeros.constData()), uInt(bytes));
    };
    const uLong pieceCrc = crcOfZeros(piece);
    uLong crc = crc32(0, nullptr, 0);
    for (qint64 i = 0; i < pieces; ++i)
        crc = crc32_combine(crc, pieceCrc, piece);
    crc = crc32_combine(crc, crcOfZeros(rest), rest);
    const quint32 trailer[2] = {quint32(crc), quint32(quint64(size) & 0xffffffffu)};
    for (int word = 0; word < 2; ++word) {
        for (int byte = 0; byte < 4; ++byte)
            out[out.size() - 8 + word * 4 + byte] = char((trailer[word] >> (8 * byte)) & 0xff);
    }
    return out;
}

} // namespace kvtest
