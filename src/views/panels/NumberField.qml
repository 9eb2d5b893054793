import QtQuick
import QtQuick.Controls
import Kelvarion

// A number in the user's locale. Every edit that reads as a number is handed on at
// once (`edited`), so nothing typed is lost; Return asks for the range check
// (`submitted`). The shown text follows the value while the field is not being edited.
TextField {
    id: field

    property real value: 0
    property int decimals: 0
    signal edited(real value)
    signal submitted()

    function format(v) {
        let text = Number(v).toLocaleString(Qt.locale(), "f", decimals)
        if (decimals > 0) {
            // "0.30" reads better as "0.3"; keep at least one decimal.
            const point = Qt.locale().decimalPoint
            while (text.endsWith("0") && !text.endsWith(point + "0"))
                text = text.slice(0, -1)
        }
        return text
    }
    function parse(text) {
        try {
            const v = Number.fromLocaleString(Qt.locale(), text.trim())
            return isFinite(v) ? v : NaN
        } catch (e) {
            return NaN
        }
    }
    function refresh() {
        text = format(value)
    }

    implicitWidth: 120
    selectByMouse: true
    horizontalAlignment: TextInput.AlignRight
    Component.onCompleted: refresh()
    onValueChanged: if (!activeFocus) refresh()
    onActiveFocusChanged: if (!activeFocus) refresh()
    onTextEdited: {
        const v = parse(text)
        if (!isNaN(v))
            edited(decimals === 0 ? Math.round(v) : v)
    }
    Keys.onReturnPressed: (event) => { field.submitted(); field.refresh(); event.accepted = true }
    Keys.onEnterPressed: (event) => { field.submitted(); field.refresh(); event.accepted = true }
}
