#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kv {

// Colour texts for views: "#RRGGBB", "#RRGGBBAA" (opacity last) or "#RGB"; anything
// else reads as opaque white.
class HexColor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static QColor color(const QString &hex);
};

} // namespace kv
