/*
 * Replaces the accessibility interface of guarded text fields, so that assistive tools get the
 * mask instead of the hidden text. guard marks an item with a dynamic property and installs a
 * factory; when an interface is wanted, Qt asks the factory, which answers for marked items and
 * returns null for others. The interface keeps no copy of the field's state: it reads the item's
 * properties by name when queried, so a change of echo mode shows in the next answer. Edits go the
 * other way, through editAsTyped.
 */
#include "SecretFieldAccessibility.h"

#include "FieldEditing.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace kv {

namespace {

constexpr char guardedProperty[] = "kvSecretField";

// TextInput.Normal: the user asked to see the text.
bool textShown(const QQuickItem *field)
{
    return field->property("echoMode").toInt() == 0;
}

class SecretFieldAccessible final : public QAccessibleObject,
                                    public QAccessibleTextInterface,
                                    public QAccessibleEditableTextInterface,
                                    public QAccessibleActionInterface
{
public:
    explicit SecretFieldAccessible(QQuickItem *field)
        : QAccessibleObject(field)
    { }

    QQuickItem *field() const { return static_cast<QQuickItem *>(object()); }

    QWindow *window() const override { return field()->window(); }

    // The nearest ancestor whose accessible lists this field among its children: Qt Quick
    // leaves out the items that are not exposed, so that is not always the parent item.
    QAccessibleInterface *parent() const override
    {
        // An ancestor without an interface, or whose interface does not list this field, is passed
        // over, so that parent and child agree in both directions; the window is the last resort.
        for (QQuickItem *at = field()->parentItem(); at; at = at->parentItem()) {
            QAccessibleInterface *candidate = QAccessible::queryAccessibleInterface(at);
            if (candidate && candidate->indexOfChild(this) >= 0)
                return candidate;
        }
        return field()->window() ? QAccessible::queryAccessibleInterface(field()->window()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            return field()->property("accessibleName").toString();
        case QAccessible::Value:
            return textShown(field()) ? field()->property("text").toString() : QString();
        default:
            return {};
        }
    }

    QRect rect() const override { return globalRect(QRectF(0, 0, field()->width(), field()->height())); }
    QAccessible::Role role() const override { return QAccessible::EditableText; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.focusable = true;
        state.focused = field()->hasActiveFocus();
        state.editable = !field()->property("readOnly").toBool();
        state.readOnly = !state.editable;
        state.passwordEdit = !textShown(field());
        state.disabled = !field()->isEnabled();
        const QQuickWindow *shownIn = field()->window();
        state.invisible =
            !shownIn || !shownIn->isVisible() || !field()->isVisible() || qFuzzyIsNull(field()->opacity());
        return state;
    }

    // Each base has its own address within the object, so the cast to the exact interface must
    // come before the conversion to void*; returning this would give the caller a wrong pointer.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        switch (type) {
        case QAccessible::TextInterface:
            return static_cast<QAccessibleTextInterface *>(this);
        case QAccessible::EditableTextInterface:
            // Offered only while the field takes typing, so the answer can change between two
            // queries.
            return takesTyping(field()) ? static_cast<QAccessibleEditableTextInterface *>(this) : nullptr;
        case QAccessible::ActionInterface:
            return static_cast<QAccessibleActionInterface *>(this);
        default:
            return nullptr;
        }
    }

    // Switch access and voice control write the key as the other fields take text: as typing.
    // Nothing of it is read back through here.
    void deleteText(int startOffset, int endOffset) override { editAsTyped(field(), startOffset, endOffset, {}); }
    // An insertion is a replacement of the empty range at offset, as a deletion is a replacement
    // by empty text.
    void insertText(int offset, const QString &text) override { editAsTyped(field(), offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        editAsTyped(field(), startOffset, endOffset, text);
    }

    // The field takes the keyboard when asked, as by a click.
    QStringList actionNames() const override
    {
        return field()->isEnabled() ? QStringList{setFocusAction()} : QStringList();
    }
    void doAction(const QString &name) override
    {
        // Checked again here because the field may have been disabled since the action names were
        // read.
        if (name == setFocusAction() && field()->isEnabled())
            field()->forceActiveFocus(Qt::OtherFocusReason);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    // The text interface reads what the screen shows: the mask while hidden.
    QString text(int startOffset, int endOffset) const override
    {
        // Offsets count characters of the displayed text, the end excluded: 2 and 5 give the three
        // at 2, 3 and 4.
        return shown().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(shown().size()); }
    int cursorPosition() const override { return field()->property("cursorPosition").toInt(); }
    void setCursorPosition(int position) override { field()->setProperty("cursorPosition", position); }
    int selectionCount() const override { return selectionStart() != selectionEnd() ? 1 : 0; }
    void selection(int index, int *startOffset, int *endOffset) const override
    {
        const bool any = index == 0 && selectionCount() == 1;
        *startOffset = any ? selectionStart() : 0;
        *endOffset = any ? selectionEnd() : 0;
    }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override { QMetaObject::invokeMethod(field(), "deselect"); }
    void setSelection(int, int startOffset, int endOffset) override
    {
        // Called by name, since Qt Quick's text input class has no public C++ header.
        QMetaObject::invokeMethod(field(), "select", Q_ARG(int, startOffset), Q_ARG(int, endOffset));
    }
    QRect characterRect(int offset) const override
    {
        QRectF local;
        // The return value requires a direct call, so this must run on the item's thread; if the
        // call fails, local stays an empty rectangle.
        QMetaObject::invokeMethod(field(), "positionToRectangle", Q_RETURN_ARG(QRectF, local), Q_ARG(int, offset));
        return globalRect(local);
    }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override { }
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    // Text, count and attribute range rest on displayText, never on the field's text property, so
    // that they agree and the mask holds while hidden.
    QString shown() const { return field()->property("displayText").toString(); }
    int selectionStart() const { return field()->property("selectionStart").toInt(); }
    int selectionEnd() const { return field()->property("selectionEnd").toInt(); }

    QRect globalRect(const QRectF &local) const
    {
        const QQuickWindow *shownIn = field()->window();
        if (!shownIn)
            return {};
        // Scene coordinates are relative to the window, which then supplies the screen position;
        // without a window there is none.
        const QRectF scene = field()->mapRectToScene(local);
        return {shownIn->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize()};
    }
};

// Null lets Qt ask the factories installed before this one. Qt takes ownership of a returned
// interface and keeps it for the object.
QAccessibleInterface *secretFieldFactory(const QString &, QObject *object)
{
    auto *field = qobject_cast<QQuickItem *>(object);
    return field && field->property(guardedProperty).toBool() ? new SecretFieldAccessible(field) : nullptr;
}

} // namespace

void SecretFieldAccessibility::guard(QQuickItem *field)
{
    if (!field)
        return;
    // Factories installed later are asked first, so ours answers before Qt Quick's.
    static const bool installed = [] {
        QAccessible::installFactory(secretFieldFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // The mark has to precede the query below, as the factory looks for it: with no interface yet,
    // the query itself then creates a guarded one.
    field->setProperty(guardedProperty, true);
    // The field may have announced itself to a screen reader already, through Qt Quick's.
    QAccessibleInterface *existing = QAccessible::queryAccessibleInterface(field);
    // Only a foreign interface is dropped, so guarding a field twice keeps the interface it has;
    // after a drop the next query goes through the factories again and finds ours.
    if (existing && !dynamic_cast<SecretFieldAccessible *>(existing))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

} // namespace kv
