/*
 * Forwards audio decoding and media probing to a separately loaded FFmpeg module through its table
 * of function pointers. AudioDecoder::open and probeMedia both ask loadedModule for the table; its
 * first call runs load, which passes the candidate paths to loadModule. Without a table, each
 * reports the stored reason in its own result type.
 */
#include "media/FFmpegModule.h"
#include "model/Log.h"
#include "model/ModuleFile.h"

#include <QCoreApplication>

namespace kv {

namespace ffmpeg {

namespace {

struct Loaded
{
    const Module *module = nullptr;
    ComponentFailure whyNot;
};

Loaded load()
{
    Loaded loaded;
    if (!QCoreApplication::instance())
        loaded.whyNot = QStringLiteral("no application to locate " KV_FFMPEG_MODULE_NAME " from");
    else
        loaded.module = loadModule(moduleCandidates(QCoreApplication::applicationDirPath()), &loaded.whyNot);
    if (!loaded.module)
        warn(lcMedia(), QStringLiteral("❌ [FFmpeg] 无法加载 FFmpeg 模块: ") + loaded.whyNot.logText());
    return loaded;
}

} // namespace

QStringList moduleCandidates(const QString &applicationDir)
{
    return kv::moduleCandidates(applicationDir, QStringLiteral(KV_FFMPEG_MODULE_NAME),
                                QStringLiteral(KV_FFMPEG_MODULE_INSTALLED_DIR));
}

// `whyNot` must not be null here, unlike in loadedModule: the no-table reason is written through
// it unchecked.
const Module *loadModule(const QStringList &candidates, ComponentFailure *whyNot)
{
    const auto entry = reinterpret_cast<ModuleEntryPoint>(
        loadModuleEntry(candidates, moduleVersionSymbol, moduleInterfaceVersion, moduleEntryPoint, whyNot));
    if (!entry)
        return nullptr;
    const Module *module = entry();
    if (!module)
        *whyNot = QStringLiteral("%1 offers no table").arg(candidates.value(0));
    return module;
}

const Module *loadedModule(ComponentFailure *whyNot)
{
    // Runs once, even when threads race here, and keeps a failure too: a first call before the
    // QCoreApplication exists leaves the module unavailable until the process ends.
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
    // No separate error type here: the reason travels inside an otherwise default result.
    MediaProbe unread;
    unread.componentFailure = whyNot;
    return unread;
}

} // namespace kv
