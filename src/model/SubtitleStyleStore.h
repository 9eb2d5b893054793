#pragma once

#include "model/Subtitle.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <optional>

namespace kv {

// Where the one global subtitle style is kept, for the views that show and edit it.
// The Application builds the one over the database and hands it to the window; tests hand their own.
// A QObject so that QML can pass it on as a typed property.
class SubtitleStyleStore : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The saved style, or the default when none can be read.
    virtual SubtitleStyle load() = 0;
    // Stores a copy after every save handed in before, so the style asked last is the one
    // kept. The future gives the failure's description, or none once stored.
    virtual QFuture<std::optional<QString>> saveInOrder(const SubtitleStyle &style) = 0;
};

} // namespace kv
