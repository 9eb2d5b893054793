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

} // namespace kvtest
