#include "app/WindowAlertPresenter.h"

namespace kv {

void WindowAlertPresenter::present(const UpgradeAlert &alert, std::function<void(AlertResponse)> done)
{
    m_pending.push_back({alert, std::move(done)});
    if (m_pending.size() == 1)
        showFront();
}

void WindowAlertPresenter::respond(int index)
{
    if (m_pending.empty())
        return;
    Pending answered = std::move(m_pending.front());
    m_pending.pop_front();
    const AlertResponse response = index == 0 ? AlertResponse::First
                                 : index == 1 ? AlertResponse::Second
                                              : AlertResponse::Dismissed;
    if (answered.done)
        answered.done(response);
    if (!m_pending.empty())
        showFront();
}

void WindowAlertPresenter::showFront()
{
    const UpgradeAlert &alert = m_pending.front().alert;
    emit alertRequested(alert.title, alert.text, alert.buttons, alert.warning);
}

} // namespace kv
