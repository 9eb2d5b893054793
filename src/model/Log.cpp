#include "model/Log.h"

#include <QMutex>
#include <cstdio>

Q_LOGGING_CATEGORY(lcModel, "kelvarion.model")
Q_LOGGING_CATEGORY(lcDatabase, "kelvarion.database")
Q_LOGGING_CATEGORY(lcApp, "kelvarion.app")
Q_LOGGING_CATEGORY(lcMedia, "kelvarion.media")
Q_LOGGING_CATEGORY(lcAssistant, "kelvarion.assistant")
Q_LOGGING_CATEGORY(lcViews, "kelvarion.views")

namespace kv {

namespace {

// The lines go to standard output as they are, without Qt's message decoration: they are
// the application's event log, not diagnostics of Qt's.
void writeLine(const QString &line)
{
    static QMutex mutex;
    const QByteArray bytes = line.toUtf8();
    QMutexLocker lock(&mutex);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

void log(const QLoggingCategory &category, const QString &line)
{
    if (category.isInfoEnabled())
        writeLine(line);
}

void warn(const QLoggingCategory &category, const QString &line)
{
    if (category.isWarningEnabled())
        writeLine(line);
}

QString shortId(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper().left(8);
}

} // namespace kv
