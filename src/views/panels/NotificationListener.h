#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace kv {

// Lets a view react to one named process-wide notification, for as long as it exists.
class NotificationListener : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)

public:
    explicit NotificationListener(QObject *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);

    // Posts a notification, for views that announce something themselves.
    Q_INVOKABLE static void post(const QString &name);

signals:
    void nameChanged();
    void posted(const QVariantMap &userInfo);

private:
    QString m_name;
};

} // namespace kv
