#pragma once

#include <QObject>
#include <QSize>
#include <QtQml/qqmlregistration.h>

namespace kv {

// The main window's size when it opens.
class WindowRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr QSize preferredSize{1600, 900};
    static constexpr QSize minimumSize{1200, 700};

    using QObject::QObject;

    // The preferred size, each side held within 90 % of the screen's available area so
    // that the window fits beside the desktop's panels, and never below the minimum.
    // An empty area (a screen that tells nothing) gives the preferred size.
    static QSize openingSize(const QSize &available);
    // On the available area of the primary screen.
    Q_INVOKABLE static QSize openingSize();
};

} // namespace kv
