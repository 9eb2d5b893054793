/*
 * Restacks the children of a view's content item by their y position. rowCreated merges a burst of
 * requests into one queued pass, and orderByPosition does the work.
 */
#include "RowOrder.h"

#include <algorithm>

namespace kv {

namespace {
constexpr char pendingProperty[] = "kvRowOrderPending";
}

void RowOrder::rowCreated(QQuickItem *view)
{
    // Many rows come at once (a new list, a long scroll): one pass for them all.
    if (!view || view->property(pendingProperty).toBool())
        return;
    view->setProperty(pendingProperty, true);
    // The view is the call's context, so destroying it drops the pass.
    QMetaObject::invokeMethod(
        view,
        [view] {
            view->setProperty(pendingProperty, false);
            orderByPosition(view);
        },
        Qt::QueuedConnection);
}

void RowOrder::orderByPosition(QQuickItem *view)
{
    auto *content = view->property("contentItem").value<QQuickItem *>();
    if (!content)
        return;
    const QList<QQuickItem *> children = content->childItems();
    QList<QQuickItem *> ordered = children;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const QQuickItem *a, const QQuickItem *b) { return a->y() < b->y(); });
    if (ordered == children)
        return;
    // Each predecessor is already in place, so one forward walk settles the whole order.
    for (qsizetype i = 1; i < ordered.size(); ++i)
        ordered[i]->stackAfter(ordered[i - 1]);
}

} // namespace kv
