/*
 * Defines the lcNet category, whose messages carry the name "kelvarion.net".
 */
#include "net/NetLog.h"

Q_LOGGING_CATEGORY(lcNet, "kelvarion.net")
