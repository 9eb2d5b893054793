#pragma once

#include <QString>
#include <QUuid>

namespace kv {

// One line per event on standard output. Never pass a secret.
void log(const QString &line);

// First eight characters of the upper-case form, as log lines show identifiers.
QString shortId(const QUuid &id);

} // namespace kv
