#include "media/FFmpegModule.h"
#include "model/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <algorithm>

namespace kv {

namespace ffmpeg {

namespace {

struct Loaded
{
    const Module *module = nullptr;
    QString whyNot;
};

Loaded load()
{
    Loaded loaded;
    if (!QCoreApplication::instance()) {
        loaded.whyNot = QStringLiteral("no application to locate " KV_FFMPEG_MODULE_NAME " from");
    } else {
        const QStringList candidates = moduleCandidates(QCoreApplication::applicationDirPath());
        const auto found = std::find_if(candidates.cbegin(), candidates.cend(),
                                        [](const QString &path) { return QFileInfo::exists(path); });
        if (found == candidates.cend())
            loaded.whyNot = QStringLiteral("%1 was not found (looked for %2)")
                                .arg(QStringLiteral(KV_FFMPEG_MODULE_NAME), candidates.join(QStringLiteral(", ")));
        else
            loaded.module = loadModule(*found, &loaded.whyNot);
    }
    if (!loaded.module)
        warn(lcMedia(), QStringLiteral("❌ [FFmpeg] 无法加载 FFmpeg 模块: ") + loaded.whyNot);
    return loaded;
}

} // namespace

QStringList moduleCandidates(const QString &applicationDir)
{
    // Relative to the executable only: a copied or installed build must not reach back into the
    // build tree it came from.
    const QDir dir(applicationDir);
    return {QDir::cleanPath(dir.filePath(QStringLiteral("lib/" KV_FFMPEG_MODULE_NAME))),
            QDir::cleanPath(dir.filePath(QStringLiteral(KV_FFMPEG_MODULE_INSTALLED_DIR "/" KV_FFMPEG_MODULE_NAME)))};
}

const Module *loadModule(const QString &path, QString *whyNot)
{
    // Kept loaded for the life of the process: decoders it made may outlive any owner here.
    auto *library = new QLibrary(path);
    const auto refuse = [&](const QString &reason) -> const Module * {
        *whyNot = reason;
        return nullptr;
    };
    if (!library->load()) {
        const QString reason = library->errorString();
        delete library;
        return refuse(reason);
    }
    const auto version = reinterpret_cast<ModuleVersion>(library->resolve(moduleVersionSymbol));
    if (!version)
        return refuse(QStringLiteral("%1 has no interface version (a module of another build)").arg(path));
    if (const int found = version(); found != moduleInterfaceVersion)
        return refuse(QStringLiteral("%1 has interface version %2, this build needs %3")
                          .arg(path)
                          .arg(found)
                          .arg(moduleInterfaceVersion));
    const auto entry = reinterpret_cast<ModuleEntryPoint>(library->resolve(moduleEntryPoint));
    const Module *module = entry ? entry() : nullptr;
    if (!module)
        return refuse(QStringLiteral("%1 offers no table").arg(path));
    return module;
}

const Module *loadedModule(QString *whyNot)
{
    static const Loaded loaded = load();
    if (whyNot)
        *whyNot = loaded.whyNot;
    return loaded.module;
}

} // namespace ffmpeg

Result<std::unique_ptr<AudioDecoder>, AudioDecodeError> AudioDecoder::open(const QString &path)
{
    QString whyNot;
    if (const ffmpeg::Module *module = ffmpeg::loadedModule(&whyNot))
        return module->openDecoder(path);
    return AudioDecodeError(AudioDecodeError::Kind::componentUnavailable, whyNot);
}

MediaProbe probeMedia(const QString &path)
{
    QString whyNot;
    if (const ffmpeg::Module *module = ffmpeg::loadedModule(&whyNot))
        return module->probe(path);
    MediaProbe unread;
    unread.componentFailure = whyNot;
    return unread;
}

} // namespace kv
