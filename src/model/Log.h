#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QUuid>

// One category per subsystem, so QT_LOGGING_RULES can quiet or focus them, e.g.
// QT_LOGGING_RULES="kelvarion.*.info=false;kelvarion.media.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcModel)
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
Q_DECLARE_LOGGING_CATEGORY(lcAssistant)
Q_DECLARE_LOGGING_CATEGORY(lcViews)

namespace kv {

// One line per event on standard output, unless the category's level is switched off.
// Never pass a secret.
void log(const QLoggingCategory &category, const QString &line);
// The same for failures and warnings (the category's warning level).
void warn(const QLoggingCategory &category, const QString &line);

// First eight characters of the upper-case form, as log lines show identifiers.
QString shortId(const QUuid &id);

} // namespace kv
