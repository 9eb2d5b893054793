/*
 * Finds the folders the media code uses and turns identifiers and numbers into text. The work
 * folder passes through ensurePrivateDirectory on each request, so callers get a path already
 * limited to its owner or an empty string.
 */
#include "media/MediaPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <charconv>
#include <cmath>

namespace kv {

QString defaultMediaWorkDirectory()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return {};
    const QString path = cache + QStringLiteral("/kelvarion/work");
    return ensurePrivateDirectory(path) ? path : QString();
}

bool ensurePrivateDirectory(const QString &path)
{
    const QFileInfo info(path);
    // isSymLink looks at the link itself, so even a link to a folder is refused; a path that does
    // not exist yet passes and is made below.
    if (info.isSymLink() || (info.exists() && !info.isDir()))
        return false;
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString defaultResourcesDirectory()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString buildTree = appDir + QStringLiteral("/resources");
    if (QFileInfo(buildTree).isDir())
        return buildTree;
    return QDir::cleanPath(appDir + QStringLiteral("/../share/kelvarion"));
}

QString newUuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString decimalText(double value)
{
    // NaN and infinities have no digits, so they return before ".0" could be added.
    if (!std::isfinite(value))
        return QString::number(value);
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, ec == std::errc() ? end - buffer : 0);
    // 60.0 arrives here as "60" and gets its fraction; 0.5 already has one.
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace kv
