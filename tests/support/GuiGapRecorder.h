#pragma once

// Records the longest stretch in which the thread that made it (the GUI thread in a test)
// did not get back to its event loop. A short precise timer keeps firing while the test waits
// for something else; whatever blocks the thread (a file that does not open, a lock held by
// another process, a keyring that does not answer, a big inflate) shows as one gap as long as
// the block. Tests wait with QTest::qWaitFor while it runs, so the loop stays free.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtGlobal>

namespace kvtest {

class GuiGapRecorder : public QObject
{
public:
    // The longest gap allowed while a test holds up the world for `blockMs` (a FIFO's open
    // bound, another process's lock, a keyring that does not answer). A GUI thread that waits on
    // that block stops for all of it; one that does not stays far under, however busy the
    // machine. A third of the block tells the two apart. Keep a test's block at a few seconds
    // (lengthen the fixture's block rather than shrink the fraction), so that the bound stays
    // well above the hundreds of milliseconds a loaded machine can cost on its own.
    static constexpr qint64 boundFor(qint64 blockMs) { return blockMs / 3; }

    explicit GuiGapRecorder(QObject *parent = nullptr)
        : QObject(parent)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }

    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }

    // Stops recording; the gap up to now counts too.
    void stop()
    {
        tick();
        m_timer.stop();
    }

    qint64 longestMs() const { return m_longest; }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        m_longest = qMax(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace kvtest
