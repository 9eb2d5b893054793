// Starts N service threads (the first argument), each stuck in work that sleeps for the second
// argument's seconds, says "quitting" and quits: the application object going must not wait for
// them longer than a moment, all of them together.
#include "model/ServiceThread.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int threads = app.arguments().value(1).toInt();
    const unsigned long stuckSeconds = app.arguments().value(2).toULong();
    for (int i = 0; i < threads; ++i)
        kv::runOnServiceThread(QStringLiteral("kelvarion-stuck-%1").arg(i),
                               [stuckSeconds] { QThread::sleep(stuckSeconds); });
    QTimer::singleShot(200, [] {
        std::printf("quitting\n");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return app.exec();
}
