#pragma once

// A FIFO as a media file: opening it for reading blocks in open() until something opens it for
// writing, as a file of a network mount that went away blocks with no time-out.

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvtest {

inline bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Lets the readers blocked in opening the FIFO go on: they read an empty stream.
inline void releaseFifo(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
}

} // namespace kvtest
