#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kv {

// What a row of the video list shows and allows, from the video's stored values and the
// player's state. The eight transcription statuses fall into four groups.
class VideoRowRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum StatusGroup { NotStarted, Running, Finished, Failed };
    Q_ENUM(StatusGroup)

    // What a press on a row's play button does.
    enum PlayAction { LoadVideo, TogglePlayback };
    Q_ENUM(PlayAction)

    using QObject::QObject;

    // By the raw status text; an unknown text counts as not started.
    Q_INVOKABLE static StatusGroup statusGroup(const QString &status);
    // The badge's fixed text, the same in every interface language.
    Q_INVOKABLE static QString statusText(const QString &status);

    Q_INVOKABLE static bool canPlay(bool hasFile, const QString &status);
    // The localization key of the play button's help text.
    Q_INVOKABLE static QString playHelpKey(bool hasFile, const QString &status);

    // The row's video is the player's current one and it plays.
    Q_INVOKABLE static bool isPlayingThisVideo(const QString &videoId, const QString &currentVideoId, bool isPlaying);
    // The row's video is the one the player is loading.
    Q_INVOKABLE static bool isLoadingThisVideo(const QString &videoId, const QString &openingVideoId, bool isLoading);
    // On the player's current video the button pauses and resumes; loading it again would
    // rewind it. Any other row loads its video.
    Q_INVOKABLE static PlayAction playAction(const QString &videoId, const QString &currentVideoId);

    // The progress drawn: within [0, 1]; not a number counts as 0.
    Q_INVOKABLE static double clampedProgress(double progress);
    // The whole percentage shown under the bar: 0.999 shows 99, 1 or more 100, negative
    // or not a number 0.
    Q_INVOKABLE static int percentage(double progress);
};

} // namespace kv
