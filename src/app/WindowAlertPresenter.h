#pragma once

#include "app/RemoteConfig.h"

#include <QObject>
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

    void present(const UpgradeAlert &alert, std::function<void(AlertResponse)> done) override;

    // index 0 and 1 are the buttons in order; anything else means the alert was dismissed.
    Q_INVOKABLE void respond(int index);

signals:
    void alertRequested(const QString &title, const QString &text, const QStringList &buttons, bool warning);

private:
    struct Pending
    {
        UpgradeAlert alert;
        std::function<void(AlertResponse)> done;
    };
    void showFront();

    std::deque<Pending> m_pending;
};

} // namespace kv
