#pragma once

// Whether a Qt Quick window is at rest, for checks of what it shows: they wait for this
// (QTRY_VERIFY) rather than for a guessed time, which a busy machine can outlast.

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>

namespace kvtest {

// No popup in its opening or closing transition, no item waiting for its polish (a list
// making its rows).
inline bool windowSettled(QQuickWindow *window)
{
    QList<QQuickItem *> pending{window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                                    : window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        // A popup's item is its QObject child; the popup shows but is not (or no longer) open
        // while a transition runs.
        const QObject *popup = item->parent();
        if (popup && popup->inherits("QQuickPopup")
            && popup->property("visible").toBool() != popup->property("opened").toBool())
            return false;
        pending += item->childItems();
    }
    return !QQuickTest::qIsPolishScheduled(window);
}

} // namespace kvtest
