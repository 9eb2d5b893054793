#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace kv {

// The names of the notifications posted on NotificationCenter. Senders and receivers both use
// these, so a name misspelt on one side fails to compile instead of never matching.
// The interface language was changed in the settings.
inline const QString languageDidChangeNotification = QStringLiteral("languageDidChange");
// The AI settings (or the key) were saved.
inline const QString settingsDidChangeNotification = QStringLiteral("settingsDidChange");
// The subtitle style was changed; optional userInfo "fontColor" and "backgroundColor".
inline const QString subtitleStyleDidChangeNotification = QStringLiteral("SubtitleStyleDidChange");
// Subtitles were built for a video; the object is a SubtitleDataNotification.
inline const QString subtitleDataGeneratedNotification = QStringLiteral("subtitleDataGenerated");

// Process-wide broadcast of named events between parts that do not know each other.
// Posting from a worker thread is allowed: receivers connected with the default
// connection type get the signal on their own thread.
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    static NotificationCenter &instance();

    void post(const QString &name, const QVariant &object = {}, const QVariantMap &userInfo = {});

signals:
    void posted(const QString &name, const QVariant &object, const QVariantMap &userInfo);

private:
    NotificationCenter() = default;
};

} // namespace kv
