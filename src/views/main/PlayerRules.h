#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace kv {

// The player's arithmetic: where a click on the seek bar seeks to, how much of the bar
// is drawn filled, and the subtitle box's inset.
class PlayerRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // x / width held within [0, 1]; 0 for a bar without width or a position that is not a number.
    Q_INVOKABLE static double seekFraction(double x, double width);
    Q_INVOKABLE static double seekTime(double x, double width, double duration);
    // The filled length for a playback fraction: within [0, width], not a number as 0.
    // The fraction itself may run past 1 while the engine reports a time beyond the length.
    Q_INVOKABLE static double filledWidth(double progress, double width);
    // The subtitle box's horizontal inset: 8 % of the video's width, at most 32.
    Q_INVOKABLE static double subtitleHorizontalInset(double videoWidth);
};

} // namespace kv
