/*
 * Shows queued alerts one at a time through alertRequested. The front entry stays queued until
 * respond() takes it off, finishes its future and shows the next, so a non-empty queue means an
 * alert awaits its answer.
 */
#include "app/WindowAlertPresenter.h"

namespace kv {

QFuture<AlertResponse> WindowAlertPresenter::present(const UpgradeAlert &alert)
{
    m_pending.push_back({alert, QPromise<AlertResponse>()});
    QPromise<AlertResponse> &answer = m_pending.back().answer;
    answer.start();
    QFuture<AlertResponse> future = answer.future();
    // A second alert makes the size 2 and waits for respond() to reach it.
    if (m_pending.size() == 1)
        showFront();
    return future;
}

void WindowAlertPresenter::respond(int index)
{
    // An answer with no alert waiting is ignored.
    if (m_pending.empty())
        return;
    Pending answered = std::move(m_pending.front());
    m_pending.pop_front();
    const AlertResponse response = index == 0 ? AlertResponse::First
        : index == 1                          ? AlertResponse::Second
                                              : AlertResponse::Dismissed;
    answered.answer.addResult(response);
    answered.answer.finish();
    if (!m_pending.empty())
        showFront();
}

void WindowAlertPresenter::repeatPending()
{
    if (!m_pending.empty())
        showFront();
}

void WindowAlertPresenter::showFront()
{
    const UpgradeAlert &alert = m_pending.front().alert;
    emit alertRequested(alert.title, alert.text, alert.buttons, alert.warning);
}

} // namespace kv
