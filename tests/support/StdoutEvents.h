#pragma once

// The application's own event writer, for the probe programs that stand in for it: one line,
// flushed at once, on standard output.
#include <QByteArray>

#include <cstdio>

namespace kvtest {

inline void writeEventLine(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

} // namespace kvtest
