#pragma once

#include "model/ComponentFailure.h"
#include "net/Transport.h"

#include <QStringList>

namespace kv::net {

// The transport, loaded once by the first call (on the network thread); null with `whyNot` set
// when the module cannot be loaded. It is looked for only beside the executable ("lib/" in the
// build tree) and in the installed library folder.
Transport *loadedTransport(ComponentFailure *whyNot);

// Where the module is looked for beside an executable in `applicationDir`, in order.
QStringList transportModuleCandidates(const QString &applicationDir);

// What a request says when the module cannot be loaded, in our words; the loader's own go to
// the log.
TransportText componentText(const ComponentFailure &failure);

} // namespace kv::net
