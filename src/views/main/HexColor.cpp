/*
 * Passes QML's colour texts to colorFromHex, which does the parsing.
 */
#include "views/main/HexColor.h"

#include "model/Color.h"

namespace kv {

QColor HexColor::color(const QString &hex)
{
    return colorFromHex(hex);
}

} // namespace kv
