#include "ControlAccessibility.h"

#include "FieldEditing.h"

#include "model/Log.h"

#include <QAccessible>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickaccessibleattached_p.h>
#include <QtQuick/private/qquickitem_p.h>

#include <QtQuick/qtquickversion.h>

#include <algorithm>
#include <atomic>

#include <dlfcn.h>

namespace kv {

namespace {

constexpr char watchedProperty[] = "kvAccessibleEnabledWatched";

bool isButton(const QQuickItem *item)
{
    return item->inherits("QQuickAbstractButton");
}

bool isComboBox(const QQuickItem *item)
{
    return item->inherits("QQuickComboBox");
}

bool hasContextMenu(const QQuickItem *item)
{
    return item->metaObject()->indexOfMethod("openContextMenu(double,double)") >= 0;
}

// What a click does: a checkable button turns over (a checked one of an exclusive group stays
// checked), then it is clicked.
void click(QQuickItem *button)
{
    if (button->property("checkable").toBool()) {
        const bool checked = button->property("checked").toBool();
        if (!(checked && button->property("autoExclusive").toBool())) {
            button->setProperty("checked", !checked);
            QMetaObject::invokeMethod(button, "toggled");
        }
    }
    QMetaObject::invokeMethod(button, "clicked");
}

// A change of `enabled` is a change of the state a reader shows.
void reportEnabledChanges(QQuickItem *item)
{
    if (item->property(watchedProperty).toBool())
        return;
    item->setProperty(watchedProperty, true);
    QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
        QAccessible::State changed;
        changed.disabled = true;
        QAccessibleStateChangeEvent event(item, changed);
        QAccessible::updateAccessibility(&event);
    });
}

class ItemAccessible final : public QAccessibleQuickItem,
                             public QAccessibleTableInterface,
                             public QAccessibleTableCellInterface,
                             public QAccessibleEditableTextInterface
{
public:
    explicit ItemAccessible(QQuickItem *item)
        : QAccessibleQuickItem(item)
    {
        reportEnabledChanges(item);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleQuickItem::state();
        if (!item()->isEnabled())
            state.disabled = true;
        return state;
    }

    // A combo box's own text field shows its choice; it carries the combo box's name.
    QString text(QAccessible::Text kind) const override
    {
        const QString text = QAccessibleQuickItem::text(kind);
        if (kind != QAccessible::Name || !text.isEmpty() || role() != QAccessible::EditableText)
            return text;
        const QAccessibleInterface *owner = parent();
        return owner && owner->role() == QAccessible::ComboBox ? owner->text(QAccessible::Name) : text;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleQuickItem::actionNames();
        // Every button and combo box is pressed, also Qt's own (in its dialogs), which list none.
        if ((isButton(item()) || isComboBox(item())) && !names.contains(pressAction()))
            names.prepend(pressAction());
        if (hasContextMenu(item()))
            names.append(showMenuAction());
        names.removeDuplicates();
        return names;
    }

    void doAction(const QString &name) override
    {
        // As with the mouse, a disabled control does nothing.
        if (!item()->isEnabled())
            return;
        // The item's own handlers first: every control of the application's has them. Qt's own
        // controls (in its file and colour dialogs) cannot be given any, and are pressed here.
        if (QQuickAccessibleAttached *attached = QQuickAccessibleAttached::attachedProperties(item());
            attached && attached->doAction(name))
            return;
        if (isButton(item()) && (name == pressAction() || name == toggleAction()))
            return click(item());
        if (isComboBox(item()) && name == pressAction()) {
            if (QObject *menu = item()->property("popup").value<QObject *>())
                QMetaObject::invokeMethod(menu, menu->property("visible").toBool() ? "close" : "open");
            return;
        }
        if (name == showMenuAction() && hasContextMenu(item())) {
            QMetaObject::invokeMethod(item(), "openContextMenu", Q_ARG(double, item()->width() / 2),
                                      Q_ARG(double, item()->height() / 2));
            return;
        }
        QAccessibleQuickItem::doAction(name);
    }

    // Controls name their range from and to; a scroll bar's runs over the part not shown.
    QVariant currentValue() const override
    {
        if (role() == QAccessible::ScrollBar)
            return item()->property("position");
        return QAccessibleQuickItem::currentValue();
    }
    QVariant minimumValue() const override
    {
        const QVariant value = QAccessibleQuickItem::minimumValue();
        if (value.isValid())
            return value;
        return role() == QAccessible::ScrollBar ? QVariant(0.0) : item()->property("from");
    }
    QVariant maximumValue() const override
    {
        const QVariant value = QAccessibleQuickItem::maximumValue();
        if (value.isValid())
            return value;
        if (role() == QAccessible::ScrollBar)
            return std::max(0.0, 1.0 - item()->property("size").toDouble());
        return item()->property("to");
    }
    void setCurrentValue(const QVariant &value) override
    {
        if (!item()->isEnabled())
            return;
        if (role() == QAccessible::ScrollBar) {
            item()->setProperty("position", std::clamp(value.toDouble(), 0.0, maximumValue().toDouble()));
            return;
        }
        QAccessibleQuickItem::setCurrentValue(value);
        if (role() == QAccessible::Slider)
            QMetaObject::invokeMethod(item(), "moved");
    }

    // Text written by a screen reader, switch access or dictation goes in as typing does: the
    // field's own edit signal follows, so what listens to the user's edits hears it.
    void deleteText(int startOffset, int endOffset) override { editAsTyped(item(), startOffset, endOffset, {}); }
    void insertText(int offset, const QString &text) override { editAsTyped(item(), offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        editAsTyped(item(), startOffset, endOffset, text);
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::EditableTextInterface && takesTyping(item()))
            return static_cast<QAccessibleEditableTextInterface *>(this);
        if (type == QAccessible::TableInterface && role() == QAccessible::List)
            return static_cast<QAccessibleTableInterface *>(this);
        if (type == QAccessible::TableCellInterface && rowOf() >= 0)
            return static_cast<QAccessibleTableCellInterface *>(this);
        return QAccessibleQuickItem::interface_cast(type);
    }

    // A list as a table of one column: its list items in the order the tree gives them.
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int columnCount() const override { return 1; }
    int rowCount() const override { return int(rows().size()); }
    QAccessibleInterface *cellAt(int row, int column) const override
    {
        const QList<QAccessibleInterface *> all = rows();
        return column == 0 && row >= 0 && row < all.size() ? all.at(row) : nullptr;
    }
    int selectedCellCount() const override { return int(selectedCells().size()); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        QList<QAccessibleInterface *> selected;
        for (QAccessibleInterface *row : rows())
            if (row->state().selected)
                selected.append(row);
        return selected;
    }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override
    {
        QList<int> selected;
        const QList<QAccessibleInterface *> all = rows();
        for (int i = 0; i < all.size(); ++i)
            if (all.at(i)->state().selected)
                selected.append(i);
        return selected;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override
    {
        const QAccessibleInterface *cell = cellAt(row, 0);
        return cell && cell->state().selected;
    }
    // Selecting a row is what a click on it does; a list whose rows cannot be selected refuses.
    bool selectRow(int row) override
    {
        QAccessibleInterface *cell = cellAt(row, 0);
        if (!cell || !cell->state().selectable || cell->state().disabled || !cell->actionInterface())
            return false;
        cell->actionInterface()->doAction(pressAction());
        return cell->state().selected;
    }
    bool selectColumn(int) override { return false; }
    // One row is always the selection; a row that is not selected needs nothing.
    bool unselectRow(int row) override { return !isRowSelected(row); }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *) override { }

    // A row of such a list.
    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return rowOf(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override
    {
        QAccessibleInterface *list = parent();
        return list && list->role() == QAccessible::List ? list : nullptr;
    }

private:
    QList<QAccessibleInterface *> rows() const
    {
        QList<QAccessibleInterface *> found;
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface *candidate = child(i);
            if (candidate && candidate->role() == QAccessible::ListItem)
                found.append(candidate);
        }
        return found;
    }

    // This item's row in its list, or -1 when it is not a list's item.
    int rowOf() const
    {
        if (role() != QAccessible::ListItem)
            return -1;
        QAccessibleInterface *list = table();
        if (!list)
            return -1;
        int row = 0;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface *candidate = list->child(i);
            if (candidate == this)
                return row;
            if (candidate && candidate->role() == QAccessible::ListItem)
                ++row;
        }
        return -1;
    }
};

// Answers for every item Qt Quick would answer for (at the same place in the class chain), so
// that factories installed later for single items (the secret field) still come first.
QAccessibleInterface *itemFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String("QQuickItem"))
        return nullptr;
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item || !QQuickItemPrivate::get(item)->isAccessible)
        return nullptr;
    return new ItemAccessible(item);
}

std::atomic<bool> layerOn{false};

// Qt Quick installs its factory when its library loads; factories installed later are asked
// first, so ours, installed when the application's code starts, answers before it. Only over the
// Qt Quick library the layer was built for: another one's private classes may be laid out
// otherwise.
void installItemFactory()
{
    const QString library = ControlAccessibility::loadedQuickLibrary();
    const QString builtFor = QStringLiteral(QTQUICK_VERSION_STR);
    if (!ControlAccessibility::isQuickLibraryOf(library, builtFor)) {
        warn(
            lcViews(),
            QStringLiteral(
                "⚠️ [Accessibility] 运行中的 Qt Quick 库 %1 不是构建时的 Qt %2，辅助功能补充层未启用")
                .arg(library.isEmpty() ? QStringLiteral("?") : library, builtFor));
        return;
    }
    QAccessible::installFactory(itemFactory);
    layerOn = true;
}
Q_COREAPP_STARTUP_FUNCTION(installItemFactory)

} // namespace

bool ControlAccessibility::isActive()
{
    return layerOn;
}

QString ControlAccessibility::loadedQuickLibrary()
{
    Dl_info info = {};
    if (::dladdr(static_cast<const void *>(&QQuickItem::staticMetaObject), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath();
}

bool ControlAccessibility::isQuickLibraryOf(const QString &libraryFile, const QString &builtFor)
{
    static const QRegularExpression named(QStringLiteral("^libQt6Quick\\.so\\.(\\d+\\.\\d+\\.\\d+)$"));
    const QRegularExpressionMatch match = named.match(QFileInfo(libraryFile).fileName());
    return match.hasMatch() && match.captured(1) == builtFor;
}

void ControlAccessibility::announce(QQuickItem *item)
{
    if (!item || !QAccessible::isActive() || !item->isVisible())
        return;
    QAccessibleEvent event(item, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&event);
}

} // namespace kv
