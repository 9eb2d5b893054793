#include "media/FFmpegModule.h"
#include "model/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace kv {

namespace ffmpeg {

namespace {

struct Loaded
{
    const Module *module = nullptr;
    QString whyNot;
};

// Beside an installed executable ("<prefix>/lib/kelvarion"), else where the build put it.
QString modulePath()
{
    if (QCoreApplication::instance()) {
        const QString installed = QDir(QCoreApplication::applicationDirPath())
                                      .filePath(QStringLiteral("../lib/kelvarion/" KV_FFMPEG_MODULE_NAME));
        if (QFileInfo::exists(installed))
            return QDir::cleanPath(installed);
    }
    return QStringLiteral(KV_FFMPEG_MODULE_BUILD_PATH);
}

Loaded load()
{
    // Kept loaded for the life of the process: decoders it made may outlive any owner here.
    auto *library = new QLibrary(modulePath());
    Loaded loaded;
    if (!library->load()) {
        loaded.whyNot = library->errorString();
    } else if (auto entry = reinterpret_cast<ModuleEntryPoint>(library->resolve(moduleEntryPoint))) {
        loaded.module = entry();
    } else {
        loaded.whyNot = library->errorString();
    }
    if (!loaded.module)
        warn(lcMedia(), QStringLiteral("❌ [FFmpeg] 无法加载 FFmpeg 模块: ") + loaded.whyNot);
    return loaded;
}

} // namespace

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
    return AudioDecodeError(AudioDecodeError::Kind::decodeFailed, whyNot);
}

MediaProbe probeMedia(const QString &path)
{
    const ffmpeg::Module *module = ffmpeg::loadedModule();
    return module ? module->probe(path) : MediaProbe{};
}

} // namespace kv
