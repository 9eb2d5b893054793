#pragma once

// An executable of the build placed in a folder of the test's choosing, so that what it finds
// "beside itself" (the FFmpeg module in lib/, the recognizer's resources/) is what the test put
// there: a hard link when the folder is on the build's file system (the running program then
// names the folder as its own), else a copy.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <unistd.h>

namespace kvtest {

// `executable` placed as `folder`/<its name>; empty when neither a link nor a copy worked.
inline QString placeExecutable(const QString &executable, const QString &folder)
{
    const QString placed = QDir(folder).filePath(QFileInfo(executable).fileName());
    if (!QDir().mkpath(folder))
        return {};
    if (::link(QFile::encodeName(executable).constData(), QFile::encodeName(placed).constData()) == 0)
        return placed;
    if (!QFile::copy(executable, placed))
        return {};
    QFile::setPermissions(placed, QFile::permissions(executable));
    return placed;
}

// A temporary folder beside `executable` (on its file system, so placing it there links it).
inline std::unique_ptr<QTemporaryDir> folderBeside(const QString &executable)
{
    return std::make_unique<QTemporaryDir>(QFileInfo(executable).absolutePath() + QStringLiteral("/placed-XXXXXX"));
}

// What a placed probe printed on standard output, a line each; a run that did not end, or ended
// badly, adds a line saying so (with its standard error).
inline QStringList linesOfRun(const QString &program, const QStringList &arguments)
{
    QProcess probe;
    probe.start(program, arguments);
    if (!probe.waitForFinished(180000)) {
        probe.kill();
        probe.waitForFinished();
        return {QStringLiteral("(the probe did not end)")};
    }
    QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        lines << QStringLiteral("(exit %1) ").arg(probe.exitCode()) + QString::fromUtf8(probe.readAllStandardError());
    return lines;
}

} // namespace kvtest
