/*
 * Edits a text field through its meta-object, by class, property and method names, so no private
 * Qt Quick header is needed.
 */
#include "FieldEditing.h"

#include <QQuickItem>

#include <algorithm>

namespace kv {

bool takesTyping(const QQuickItem *field)
{
    return (field->inherits("QQuickTextInput") || field->inherits("QQuickTextEdit"))
        && !field->property("readOnly").toBool() && field->isEnabled();
}

void editAsTyped(QQuickItem *field, int start, int end, const QString &text)
{
    if (!takesTyping(field))
        return;
    const int length = field->property("length").toInt();
    start = std::clamp(start, 0, length);
    // A reversed range becomes empty: 5 to 2 in ten characters gives 5 to 5, a plain insertion.
    end = std::clamp(end, start, length);
    if (end > start)
        QMetaObject::invokeMethod(field, "remove", Q_ARG(int, start), Q_ARG(int, end));
    if (!text.isEmpty())
        QMetaObject::invokeMethod(field, "insert", Q_ARG(int, start), Q_ARG(QString, text));
    if (field->metaObject()->indexOfSignal("textEdited()") >= 0)
        QMetaObject::invokeMethod(field, "textEdited");
}

} // namespace kv
