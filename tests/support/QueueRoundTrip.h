#pragma once

// Lets a test check that something did NOT happen without sleeping: a call posted now
// runs after everything already queued on this thread (zero timers, queued calls), so
// once it has run, whatever those would have done has been done.

#include <QDateTime>
#include <QTest>
#include <QTimer>

#include <memory>

namespace kvtest {

inline bool roundTripThroughQueue()
{
    auto reached = std::make_shared<bool>(false);
    QTimer::singleShot(0, [reached] { *reached = true; });
    return QTest::qWaitFor([reached] { return *reached; });
}

// Runs the event loop until a timer of `ms` started now has fired. Timers fire in the order
// they fall due, so a timer of the same interval started before this call has fired by then:
// checks that such a timer changed nothing wait for this instead of a guessed time.
inline bool waitPastTimerOf(int ms)
{
    auto fired = std::make_shared<bool>(false);
    QTimer::singleShot(ms, Qt::PreciseTimer, [fired] { *fired = true; });
    return QTest::qWaitFor([fired] { return *fired; }, ms + 30000);
}

// Runs the event loop until the wall clock has moved past `after`, so that the next
// timestamp taken differs from it (records ordered by creation time).
inline bool waitForClockToPass(const QDateTime &after)
{
    return QTest::qWaitFor([after] { return QDateTime::currentDateTime() > after; });
}

} // namespace kvtest
