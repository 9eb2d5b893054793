#pragma once

#include <QLoggingCategory>

// The network layer's own events (its module's load); a request's outcome is logged by the
// service that sent it.
Q_DECLARE_LOGGING_CATEGORY(lcNet)
