#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace kv {

// What the window's items offer assistive tools (screen readers, switch access, voice control)
// beyond what Qt Quick 6.4 gives them. Qt Quick reports no control as disabled, gives a list no
// way to select a row and a slider no range, and has no action to show a context menu. The
// items' accessibles (installed for the whole process when this library is linked) mend that:
// - a disabled item reports it and does nothing on any action;
// - a list is a one-column table whose rows are its list items: selecting a row presses it, as
//   a click selects it, and the rows marked selected are the selection;
// - a slider, progress bar or scroll bar reports its range; a value set on a slider is a move
//   by the user (its `moved` signal);
// - a row with a context menu (an `openContextMenu(x, y)` function) offers "ShowMenu";
// - a text field takes text written through its editable text interface, as typing.
// The press and toggle of the application's own buttons go through Qt's public handlers
// (Accessible.onPressAction and onToggleAction, see ButtonActions.qml); the layer presses only
// what has no such handler: Qt's own controls, in its file and colour dialogs.
//
// The layer subclasses Qt Quick's private accessible, whose layout holds for the one Qt version
// it was built against (the build refuses any other). Run with another Qt Quick library, it stays
// off and says so in the log; Qt's own accessibles then serve alone.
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

    // Whether the layer is on in this process.
    static bool isActive();
    // The Qt Quick library file this process runs with, links resolved; empty when unknown.
    static QString loadedQuickLibrary();
    // Whether `libraryFile` (".../libQt6Quick.so.6.4.2") is Qt Quick of version `builtFor`, as its
    // file name says; a file whose name carries no full version is not.
    static bool isQuickLibraryOf(const QString &libraryFile, const QString &builtFor);
};

} // namespace kv
