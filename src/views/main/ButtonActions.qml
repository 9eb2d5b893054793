pragma Singleton
import QtQuick
import QtQuick.Templates as T

// What the press and toggle of assistive tools (screen readers, switch access, voice control)
// do to a button: what a click does. Qt Quick 6.4 offers these actions on its buttons but does
// nothing on them by itself; each button hands them here from its own Accessible handlers.
QtObject {
    function click(button: T.AbstractButton) {
        // As with the mouse, a disabled button does nothing.
        if (!button.enabled)
            return
        // A checkable button turns over first, as on a click; one that is checked in an
        // exclusive group stays checked.
        if (button.checkable && !(button.checked && button.autoExclusive)) {
            button.toggle()
            button.toggled()
        }
        button.clicked()
    }

    // A combo box's press opens its list, or closes it when open.
    function pressMenu(menu: T.ComboBox) {
        if (!menu.enabled)
            return
        if (menu.popup.visible)
            menu.popup.close()
        else
            menu.popup.open()
    }
}
