/*
 * Looks texts up through qtTrId, in the translations installed when called.
 */
#include "assistant/TextLookup.h"

#include <QCoreApplication>

namespace kv {

QString inAppText(const char *key)
{
    return qtTrId(key);
}

TextLookup inAppTextLookup()
{
    return [](const char *key) { return qtTrId(key); };
}

} // namespace kv
