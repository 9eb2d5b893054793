/*
 * Finds and loads the network library the first time a transport is asked for, and keeps the
 * outcome for the rest of the process. The search starts from the application's directory; the
 * entry point it yields is called for the transport, and a failure is logged and kept in its
 * place. That failure can then be turned into a sentence for the interface, chosen by its kind.
 */
#include "net/TransportModule.h"

#include "model/Log.h"
#include "model/ModuleFile.h"
#include "net/NetLog.h"

#include <QCoreApplication>

namespace kv::net {

namespace {

struct Loaded
{
    Transport *transport = nullptr;
    ComponentFailure whyNot;
};

Loaded load()
{
    Loaded loaded;
    if (!QCoreApplication::instance()) {
        loaded.whyNot = QStringLiteral("no application to locate " KV_NET_MODULE_NAME " from");
    } else {
        const auto entry = reinterpret_cast<TransportEntryPoint>(
            loadModuleEntry(transportModuleCandidates(QCoreApplication::applicationDirPath()), transportVersionSymbol,
                            transportInterfaceVersion, transportEntryPoint, &loaded.whyNot));
        loaded.transport = entry ? entry() : nullptr;
        // Only an entry point that was found but gave null gets its reason here; without one,
        // whyNot stays as loadModuleEntry left it.
        if (entry && !loaded.transport)
            loaded.whyNot = QStringLiteral(KV_NET_MODULE_NAME " offers no transport");
    }
    if (!loaded.transport)
        warn(lcNet(), QStringLiteral("❌ [Network] 无法加载网络模块: ") + loaded.whyNot.logText());
    return loaded;
}

} // namespace

QStringList transportModuleCandidates(const QString &applicationDir)
{
    return moduleCandidates(applicationDir, QStringLiteral(KV_NET_MODULE_NAME),
                            QStringLiteral(KV_NET_MODULE_INSTALLED_DIR));
}

Transport *loadedTransport(ComponentFailure *whyNot)
{
    // The static runs load() once, so a failure is final too: later calls get the same null and
    // reason, with no second try.
    static const Loaded loaded = load();
    if (whyNot)
        *whyNot = loaded.whyNot;
    return loaded.transport;
}

TransportText componentText(const ComponentFailure &failure)
{
    using Kind = ComponentFailure::Kind;
    const QString loaderWords = failure.logText();
    switch (failure.kind) {
    case Kind::missing:
        return {netText::componentMissing, failure.path, nullptr, loaderWords};
    case Kind::truncated:
    case Kind::notALibrary:
        return {netText::componentDamaged, failure.path, nullptr, loaderWords};
    case Kind::otherVersion:
    case Kind::unversioned:
        return {netText::componentForeign, failure.path, nullptr, loaderWords};
    // This sentence has no %1, so the path is left out.
    case Kind::none:
    case Kind::unloadable:
        break;
    }
    return {netText::componentUnloadable, {}, nullptr, loaderWords};
}

} // namespace kv::net
