// Claims a data folder as the application's start does and says what happened on standard
// output: "first" (then "activated" for every request to come to the front, until it is
// ended), "handed over", "not responding: <pid of the holder>" or "failed: <why>".
// Usage: instance_probe FOLDER [HANDOVER_MS]
#include "app/InstanceGuard.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    kv::InstanceGuard guard(args.at(1));
    const auto handover = std::chrono::milliseconds(args.size() > 2 ? args.at(2).toInt() : 5000);
    const auto say = [](const QString &line) {
        std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
        std::fflush(stdout);
    };
    switch (guard.claim(handover)) {
    case kv::InstanceGuard::Outcome::first:
        QObject::connect(&guard, &kv::InstanceGuard::activationRequested, [&] { say(QStringLiteral("activated")); });
        say(QStringLiteral("first"));
        return app.exec();
    case kv::InstanceGuard::Outcome::handedOver:
        say(QStringLiteral("handed over"));
        return 0;
    case kv::InstanceGuard::Outcome::notResponding:
        say(QStringLiteral("not responding: %1").arg(guard.holderPid()));
        return 1;
    case kv::InstanceGuard::Outcome::failed:
        say(QStringLiteral("failed: ") + guard.error());
        return 1;
    }
    return 2;
}
