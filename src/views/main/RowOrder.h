#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace kv {

// Keeps a list view's rows in their on-screen order among its content's children. Screen
// readers take that order as the list's (and Tab follows it), but a list view appends each row
// it makes: the selected row made first, or rows made while scrolling up, come out of order.
class RowOrder : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // A row of `view` was made: its rows are put in order once the view has placed them.
    Q_INVOKABLE static void rowCreated(QQuickItem *view);

    // Puts the children of the view's content item (rows, header and footer) in top-to-bottom order.
    static void orderByPosition(QQuickItem *view);
};

} // namespace kv
