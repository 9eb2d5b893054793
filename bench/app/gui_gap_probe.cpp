// Preloaded (LD_PRELOAD) into a program the start-up benchmark starts: it records how long the
// program's GUI thread goes without getting back to its event loop. A precise 5 ms timer runs
// on that thread from the moment its event loop first runs; every tick that comes more than
// `KV_GAP_REPORT_MS` (default 16) after the one before prints one line on standard error:
//
//   gui-gap START_NS END_NS
//
// in CLOCK_MONOTONIC nanoseconds, the clock the benchmark reads too, so it can place each gap
// against the first frame it saw. The program itself is not changed in any way.
//
// With `KV_GAP_TRACE=1` it also says what ran in each gap: every event the GUI thread's objects
// were sent in it, one line each after the gap's line, for those followed by no other event for
// at least 2 ms (the ones that held the thread):
//
//   gui-gap-event OFFSET_MS HELD_MS EVENT_TYPE CLASS OBJECT_NAME
//
// OFFSET_MS is from the gap's start; HELD_MS runs to the next event sent (or the gap's end).
#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>

#include <array>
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

struct Sent
{
    qint64 ns = 0;
    int type = 0;
    const char *className = nullptr;
    // Copied when sent: the receiver may be gone by the time the gap is reported.
    std::array<char, 48> objectName{};
};

// The last events the GUI thread's objects were sent, oldest overwritten first.
constexpr int sentKept = 1 << 14;
std::array<Sent, sentKept> sent;
quint64 sentCount = 0;
QThread *guiThread = nullptr;

bool recordEvent(void **data)
{
    if (QThread::currentThread() != guiThread)
        return false;
    auto *receiver = static_cast<QObject *>(data[0]);
    auto *event = static_cast<QEvent *>(data[1]);
    Sent &entry = sent[sentCount++ % sentKept];
    entry.ns = monotonicNs();
    entry.type = int(event->type());
    entry.className = receiver->metaObject()->className();
    const QByteArray name = receiver->objectName().toUtf8().left(int(entry.objectName.size()) - 1);
    std::copy(name.begin(), name.end(), entry.objectName.begin());
    entry.objectName[name.size()] = '\0';
    // Let the event go on to its receiver.
    return false;
}

void printEventsIn(qint64 from, qint64 to)
{
    const quint64 first = sentCount > sentKept ? sentCount - sentKept : 0;
    for (quint64 i = first; i < sentCount; ++i) {
        const Sent &entry = sent[i % sentKept];
        if (entry.ns < from || entry.ns > to)
            continue;
        const qint64 next = i + 1 < sentCount ? sent[(i + 1) % sentKept].ns : to;
        const qint64 held = std::min(next, to) - entry.ns;
        if (held < 2000000)
            continue;
        std::fprintf(stderr, "gui-gap-event %.1f %.1f %d %s %s\n", double(entry.ns - from) / 1e6, double(held) / 1e6,
                     entry.type, entry.className, entry.objectName.data());
    }
}

void startRecording()
{
    QCoreApplication *app = QCoreApplication::instance();
    const char *limit = std::getenv("KV_GAP_REPORT_MS");
    const qint64 reportNs = qint64(limit ? std::atoi(limit) : 16) * 1000000;
    const char *trace = std::getenv("KV_GAP_TRACE");
    const bool tracing = trace && std::atoi(trace) != 0;
    if (tracing) {
        guiThread = app->thread();
        QInternal::registerCallback(QInternal::EventNotifyCallback, recordEvent);
    }
    // Queued: the application's event dispatcher is made after its constructor's early part,
    // where this runs; the first tick is then the event loop's first turn.
    QMetaObject::invokeMethod(
        app,
        [app, reportNs, tracing] {
            auto *timer = new QTimer(app);
            timer->setTimerType(Qt::PreciseTimer);
            timer->setInterval(5);
            auto last = std::make_shared<qint64>(monotonicNs());
            QObject::connect(timer, &QTimer::timeout, app, [last, reportNs, tracing] {
                const qint64 now = monotonicNs();
                if (now - *last > reportNs) {
                    std::fprintf(stderr, "gui-gap %lld %lld\n", static_cast<long long>(*last),
                                 static_cast<long long>(now));
                    if (tracing)
                        printEventsIn(*last, now);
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
