#pragma once

#include "model/TextTable.h"

#include <QString>

namespace kv {

// The assistant looks texts up in two languages: the system's (summary service, the view
// models' error texts) and the in-app choice (chat prompts).

// The tables installed in the application, that is the language chosen in-app.
QString inAppText(const char *key);
TextLookup inAppTextLookup();

} // namespace kv
