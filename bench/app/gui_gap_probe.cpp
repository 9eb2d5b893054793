// Preloaded (LD_PRELOAD) into a program the start-up benchmark starts: it records how long the
// program's GUI thread goes without getting back to its event loop. A precise 5 ms timer runs
// on that thread from the moment its event loop first runs; every tick that comes more than
// `KV_GAP_REPORT_MS` (default 16) after the one before prints one line on standard error:
//
//   gui-gap START_NS END_NS
//
// in CLOCK_MONOTONIC nanoseconds, the clock the benchmark reads too, so it can place each gap
// against the first frame it saw. The program itself is not changed in any way.
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

qint64 monotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void startRecording()
{
    QCoreApplication *app = QCoreApplication::instance();
    const char *limit = std::getenv("KV_GAP_REPORT_MS");
    const qint64 reportNs = qint64(limit ? std::atoi(limit) : 16) * 1000000;
    // Queued: the application's event dispatcher is made after its constructor's early part,
    // where this runs; the first tick is then the event loop's first turn.
    QMetaObject::invokeMethod(
        app,
        [app, reportNs] {
            auto *timer = new QTimer(app);
            timer->setTimerType(Qt::PreciseTimer);
            timer->setInterval(5);
            auto last = std::make_shared<qint64>(monotonicNs());
            QObject::connect(timer, &QTimer::timeout, app, [last, reportNs] {
                const qint64 now = monotonicNs();
                if (now - *last > reportNs) {
                    std::fprintf(stderr, "gui-gap %lld %lld\n", static_cast<long long>(*last),
                                 static_cast<long long>(now));
                    std::fflush(stderr);
                }
                *last = now;
            });
            timer->start();
        },
        Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startRecording)
