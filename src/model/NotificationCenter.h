#pragma once

#include <QObject>
#include <QVariant>
#include <QVariantMap>

namespace kv {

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
