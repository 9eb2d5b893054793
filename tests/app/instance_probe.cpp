// Claims a data folder as the application's start does and says what happened on standard
// output: "first" (then "activated" for every request to come to the front, until it is
// ended), "handed over" (or "handed over after waiting" when the holder said it was still
// starting), "not responding: <pid of the holder>" or "failed: <why>" ("failed (disk full): ..."
// when the disk is full, "failed (not a file): ..." when a folder or a FIFO stands at the lock's
// path).
// The guard's own log lines go to standard output too, as the application writes them.
// Usage: instance_probe FOLDER [SILENCE_MS [STARTUP [HANG_MS]]]
//   STARTUP: after "first" and "starting", the GUI thread is kept busy, as a slow start-up keeps
//   it, for that many milliseconds, or with "until:PATH" until PATH exists; then "ready" and
//   the event loop.
//   HANG_MS: once ready, the GUI thread hangs that long, as a frozen window's does ("hung").
#include "app/InstanceGuard.h"
#include "model/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    kv::installLogHandler(&kv::writeToStandardOutput);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    kv::InstanceGuard guard(args.at(1));
    const auto silence = std::chrono::milliseconds(args.size() > 2 ? args.at(2).toInt() : 5000);
    const QString startup = args.value(3);
    const QString goFile = startup.startsWith(QLatin1String("until:")) ? startup.mid(6) : QString();
    const int startupMs = goFile.isEmpty() ? startup.toInt() : 0;
    const int hangMs = args.size() > 4 ? args.at(4).toInt() : 0;
    const auto say = [](const QString &line) {
        std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
        std::fflush(stdout);
    };
    switch (guard.claim(silence)) {
    case kv::InstanceGuard::Outcome::first:
        QObject::connect(&guard, &kv::InstanceGuard::activationRequested, [&] { say(QStringLiteral("activated")); });
        if (startupMs > 0 || !goFile.isEmpty()) {
            say(QStringLiteral("first"));
            say(QStringLiteral("starting"));
            const QDeadlineTimer busy(startupMs);
            while (goFile.isEmpty() ? !busy.hasExpired() : !QFileInfo::exists(goFile))
                QThread::msleep(20);
            guard.setStarting(false);
            say(QStringLiteral("ready"));
        } else {
            guard.setStarting(false);
            say(QStringLiteral("first"));
        }
        if (hangMs > 0) {
            QTimer::singleShot(0, [&] {
                say(QStringLiteral("hung"));
                QThread::msleep(static_cast<unsigned long>(hangMs));
            });
        }
        return app.exec();
    case kv::InstanceGuard::Outcome::handedOver:
        say(guard.waitedForStart() ? QStringLiteral("handed over after waiting") : QStringLiteral("handed over"));
        return 0;
    case kv::InstanceGuard::Outcome::notResponding:
        say(QStringLiteral("not responding: %1").arg(guard.holderPid()));
        return 1;
    case kv::InstanceGuard::Outcome::failed:
        if (guard.lockObstacle() != kv::FolderLock::Obstacle::none)
            say(QStringLiteral("failed (not a file): ") + guard.error());
        else
            say((guard.diskFull() ? QStringLiteral("failed (disk full): ") : QStringLiteral("failed: "))
                + guard.error());
        return 1;
    }
    return 2;
}
