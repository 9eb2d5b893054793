#pragma once

#include <QString>

class QQuickItem;

namespace kv {

// A text field or area that takes the user's typing: enabled and not read-only.
bool takesTyping(const QQuickItem *field);

// Text written into a field by a screen reader, switch access or dictation (their editable
// text interface) goes in as typing does: characters `start` to `end` are replaced by `text`
// (offsets clamped to the field), and the field's own edit signal follows, so what listens to
// the user's edits hears it. Nothing happens to a field that takes no typing.
void editAsTyped(QQuickItem *field, int start, int end, const QString &text);

} // namespace kv
