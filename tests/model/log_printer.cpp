// Logs through the application's handler what the test passes: each argument is "info:",
// "warn:" or "qt:" (a message of Qt's own) followed by the text, so that the test sees
// exactly what reaches standard output and standard error.
#include "model/Log.h"
#include "StdoutEvents.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    kv::installLogHandler(&kvtest::writeEventLine);
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    for (const QString &argument : arguments) {
        const QString text = argument.section(u':', 1);
        if (argument.startsWith(QLatin1String("info:")))
            kv::log(lcMedia(), text);
        else if (argument.startsWith(QLatin1String("warn:")))
            kv::warn(lcAssistant(), text);
        else
            qWarning().noquote() << text;
    }
    return 0;
}
