#pragma once

#include "model/TextTable.h"

#include <QString>

namespace kv {

// Why the media module could not be loaded. It is said where the module was needed (the
// player, the import, the extraction), each in the language of the line it stands in, so it
// keeps what happened rather than a sentence.
struct ComponentFailure
{
    enum class Kind {
        none,
        unloadable, // `detail`: the loader's own words
        missing, // `path`: the module's file name; `detail`: where it was looked for
        truncated, // `path` ends after `size` bytes; what the loader maps needs `needed`
        notALibrary, // `path` is not a shared library at all
        otherVersion, // `path` has interface version `found`; this build needs `needed`
        unversioned, // `path` has no interface version: a module of another build
    };

    Kind kind = Kind::none;
    QString path;
    QString detail;
    qint64 size = 0;
    qint64 needed = 0;
    qint64 found = 0;

    ComponentFailure() = default;
    // A failure told by the loader's own words; none when they are empty.
    ComponentFailure(QString loaderWords)
        : kind(loaderWords.isEmpty() ? Kind::none : Kind::unloadable)
        , detail(std::move(loaderWords))
    { }

    bool isEmpty() const { return kind == Kind::none; }
    // What the user reads, with `text` the table of the line's language: the interface's where
    // it stands alone (player, import), the system's inside the extraction's sentence.
    QString description(const TextLookup &text) const;
    // For the log, which is in Chinese.
    QString logText() const;

    bool operator==(const ComponentFailure &) const = default;
};

// The tables of the interface language (those installed in the application), as a lookup.
QString interfaceText(const char *key);

} // namespace kv
