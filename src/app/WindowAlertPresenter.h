#pragma once

#include "app/RemoteConfig.h"

#include <QObject>
#include <QPromise>
#include <QStringList>

#include <deque>

namespace kv {

// Hands upgrade alerts to the window's QML dialog and routes the answer back.
// Alerts that arrive while one is showing wait their turn.
class WindowAlertPresenter : public QObject, public UpgradeAlertPresenter
{
    Q_OBJECT
public:
    using QObject::QObject;

    QFuture<AlertResponse> present(const UpgradeAlert &alert) override;

    // index 0 and 1 are the buttons in order; anything else means the alert was dismissed.
    Q_INVOKABLE void respond(int index);
    // Asks again for the alert that waits for an answer, if any: a dialog made after it was
    // asked for has not heard it.
    Q_INVOKABLE void repeatPending();

signals:
    void alertRequested(const QString &title, const QString &text, const QStringList &buttons, bool warning);

private:
    struct Pending
    {
        UpgradeAlert alert;
        QPromise<AlertResponse> answer;
    };
    void showFront();

    std::deque<Pending> m_pending;
};

} // namespace kv
