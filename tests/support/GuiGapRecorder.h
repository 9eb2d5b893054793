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
    // A GUI thread that never waits on the world stays well under this; one that waits on a
    // blocked open or a database lock shows seconds. The margin absorbs a loaded test machine.
    static constexpr qint64 boundMs = 150;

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
