#pragma once

#include <QString>

#include <functional>

namespace kv {

// Text of a translation key; a key without a text comes back as the key itself.
// The assistant has two: texts that follow the system language (summary service, the
// view models' error texts) and texts that follow the in-app language (chat prompts).
using TextLookup = std::function<QString(const char *key)>;

// The tables installed in the application, that is the language chosen in-app.
QString inAppText(const char *key);
TextLookup inAppTextLookup();

} // namespace kv
