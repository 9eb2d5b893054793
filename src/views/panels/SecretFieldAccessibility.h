#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace kv {

// What assistive tools may read of a text field that hides what it holds (the API key).
// Qt Quick hands such a field's text to any accessibility client that asks, whatever its echo
// mode; a guarded field answers with what its screen shows instead: nothing as its value and
// only the mask characters as its text while hidden, the text itself once the user shows it.
// Like the other fields it takes text written through its editable text interface, as typing,
// and the keyboard through its focus action.
class SecretFieldAccessibility : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Call once the field is complete: an interface Qt Quick made for it earlier is replaced.
    // The field's `accessibleName` property names it (Qt Quick reports no Accessible.name for
    // a field in password mode).
    Q_INVOKABLE static void guard(QQuickItem *field);
};

} // namespace kv
