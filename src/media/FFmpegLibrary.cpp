#include "media/FFmpegModule.h"
#include "model/Log.h"
#include "model/RuntimeModule.h"

namespace kv {

namespace ffmpeg {

namespace {

const modules::ModuleName moduleName{QStringLiteral(KV_FFMPEG_MODULE_NAME),
                                     QStringLiteral(KV_FFMPEG_MODULE_INSTALLED_DIR), moduleVersionSymbol,
                                     moduleEntryPoint, moduleInterfaceVersion};

struct Loaded
{
    const Module *module = nullptr;
    ComponentFailure whyNot;
};

Loaded load()
{
    Loaded loaded;
    loaded.module = modules::findTable<Module>(moduleName, &loaded.whyNot);
    if (!loaded.module)
        warn(lcMedia(), QStringLiteral("❌ [FFmpeg] 无法加载 FFmpeg 模块: ") + loaded.whyNot.logText());
    return loaded;
}

} // namespace

std::optional<ComponentFailure> inspectModuleFile(const QString &path)
{
    return modules::inspectFile(path);
}

QStringList moduleCandidates(const QString &applicationDir)
{
    return modules::candidates(applicationDir, moduleName);
}

const Module *loadModule(const QString &path, ComponentFailure *whyNot)
{
    const auto entry = reinterpret_cast<ModuleEntryPoint>(modules::loadEntry(path, moduleName, whyNot));
    const Module *module = entry ? entry() : nullptr;
    if (entry && !module)
        *whyNot = QStringLiteral("%1 offers no table").arg(path);
    return module;
}

const Module *loadedModule(ComponentFailure *whyNot)
{
    static const Loaded loaded = load();
    if (whyNot)
        *whyNot = loaded.whyNot;
    return loaded.module;
}

} // namespace ffmpeg

Result<std::unique_ptr<AudioDecoder>, AudioDecodeError> AudioDecoder::open(const QString &path)
{
    ComponentFailure whyNot;
    if (const ffmpeg::Module *module = ffmpeg::loadedModule(&whyNot))
        return module->openDecoder(path);
    return AudioDecodeError::componentUnavailable(whyNot);
}

MediaProbe probeMedia(const QString &path)
{
    ComponentFailure whyNot;
    if (const ffmpeg::Module *module = ffmpeg::loadedModule(&whyNot))
        return module->probe(path);
    MediaProbe unread;
    unread.componentFailure = whyNot;
    return unread;
}

} // namespace kv
