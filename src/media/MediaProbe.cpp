#include "media/MediaProbe.h"

#include <QFileInfo>

namespace kv {

QString videoTitleFromPath(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) // only the last extension; a name that starts with its only dot keeps it
        name.truncate(dot);
    return name.isEmpty() ? QStringLiteral("未命名视频") : name;
}

} // namespace kv
