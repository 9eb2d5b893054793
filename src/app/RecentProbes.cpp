#include "app/RecentProbes.h"

#include "model/Unjoined.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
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

} // namespace

struct RecentProbes::State
{
    RecentProbesOptions options;
    QMutex lock;
    QList<Entry> recent;
    QHash<QString, QFuture<MediaProbe>> inFlight;

    // On the read's own thread.
    MediaProbe readOrRecall(const QString &path)
    {
        const QFileInfo info(path);
        const qint64 size = info.exists() ? info.size() : -1;
        const QDateTime modified = info.lastModified();
        QMutexLocker guard(&lock);
        const auto done = [&](MediaProbe probe) {
            inFlight.remove(path);
            return probe;
        };
        // Nothing to read: FFmpeg would say the same, after being loaded for it.
        if (size < 0)
            return done(MediaProbe{});
        for (const Entry &entry : std::as_const(recent)) {
            if (entry.path == path && entry.size == size && entry.modified == modified)
                return done(entry.probe);
        }
        guard.unlock(); // the read itself may take a while, or never end
        const MediaProbe probe = options.read(path);
        guard.relock();
        // A module that could not be loaded says nothing about the file.
        if (probe.componentFailure.isEmpty()) {
            recent.prepend({path, size, modified, probe});
            if (recent.size() > kKept)
                recent.removeLast();
        }
        return done(probe);
    }
};

RecentProbes::RecentProbes(RecentProbesOptions options)
    : m_state(std::make_shared<State>())
{
    m_state->options = std::move(options);
}

QFuture<MediaProbe> RecentProbes::probe(const QString &path) const
{
    const std::shared_ptr<State> state = m_state;
    QMutexLocker guard(&state->lock);
    if (const auto running = state->inFlight.constFind(path); running != state->inFlight.cend())
        return *running;
    // Registered before the read can take the lock to remove it again.
    QFuture<MediaProbe> read = runUnjoined([state, path] { return state->readOrRecall(path); });
    state->inFlight.insert(path, read);
    return read;
}

QFuture<std::optional<MediaProbe>> RecentProbes::probeWithinBound(const QString &path, QObject *context) const
{
    return withinBound(probe(path), context, m_state->options.answerBoundMs);
}

MediaProbe RecentProbes::probeBlocking(const QString &path) const
{
    return probe(path).result();
}

int RecentProbes::answerBoundMs() const
{
    return m_state->options.answerBoundMs;
}

} // namespace kv
