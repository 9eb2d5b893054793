#pragma once

#include <QString>

namespace kv {

// Private folder (mode 0700) under the user's cache folder for intermediate media files
// (extracted WAV, pieces, recognizer output). Created on demand; empty when it cannot be made.
QString defaultMediaWorkDirectory();

// Makes `path` (and its parents) and restricts it to the owner. False when that fails.
bool ensurePrivateDirectory(const QString &path);

// The application's resources folder: "resources" next to the executable in a build tree,
// else the installed share/kelvarion.
QString defaultResourcesDirectory();

// A new random UUID in its upper-case text form with hyphens.
QString newUuidText();

// Shortest decimal text that reads back as the same double, always with a fraction
// part ("60.0", "0.5", "1765888888.123456").
QString decimalText(double value);

} // namespace kv
