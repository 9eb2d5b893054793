#include "app/RecentProbes.h"

#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

namespace kv {

namespace {

struct Entry
{
    QString path;
    qint64 size = -1;
    QDateTime modified;
    MediaProbe probe;
};

constexpr int kKept = 8;
QMutex lock;
QList<Entry> recent;
int reads = 0;

} // namespace

MediaProbe probeRecent(const QString &path)
{
    const QFileInfo info(path);
    const qint64 size = info.exists() ? info.size() : -1;
    const QDateTime modified = info.lastModified();
    // Nothing to read: FFmpeg would say the same, after being loaded for it.
    if (size < 0)
        return MediaProbe{};
    QMutexLocker guard(&lock);
    for (const Entry &entry : std::as_const(recent)) {
        if (entry.path == path && entry.size == size && entry.modified == modified && size >= 0)
            return entry.probe;
    }
    ++reads;
    guard.unlock(); // the read itself may take a while
    const MediaProbe probe = probeMedia(path);
    guard.relock();
    recent.prepend({path, size, modified, probe});
    if (recent.size() > kKept)
        recent.removeLast();
    return probe;
}

int recentProbeReads()
{
    QMutexLocker guard(&lock);
    return reads;
}

} // namespace kv
