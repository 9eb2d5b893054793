#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace kv {

// What the window's items offer assistive tools (screen readers, switch access, voice control)
// beyond what Qt Quick 6.4 gives them. Qt Quick lists "Press" for every button but does nothing
// on it, reports no control as disabled, gives a list no way to select a row and a slider no
// range. The items' accessibles (installed for the whole process when this library is linked)
// mend that:
// - a button's press and toggle act as a click does (a handler of the item's own, such as
//   Accessible.onPressAction, comes first), a combo box's press opens or closes its menu, and a
//   row with a context menu (an `openContextMenu(x, y)` function) offers "ShowMenu";
// - a disabled item reports it and does nothing on any action;
// - a list is a one-column table whose rows are its list items: selecting a row presses it, as
//   a click selects it, and the rows marked selected are the selection;
// - a slider, progress bar or scroll bar reports its range; a value set on a slider is a move
//   by the user (its `moved` signal).
class ControlAccessibility : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Says a shown notification (Accessible.Notification) to screen readers again, as when it
    // appeared: its words changed while it stayed on screen.
    Q_INVOKABLE static void announce(QQuickItem *item);
};

} // namespace kv
