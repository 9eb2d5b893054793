/*
 * Counts characters as a reader sees them, and cuts foreign text down to one clean line. The two
 * measure differently: the excerpt's limit counts code points, not graphemes.
 */
#include "model/Text.h"

#include <QTextBoundaryFinder>

namespace kv {

qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder returns -1 past the last boundary, which ends the loop; empty text counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString readableExcerpt(const QString &text, qsizetype maxCharacters)
{
    QString out;
    qsizetype count = 0;
    enum { text_, space, unreadable } last = space; // no space at the start
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (QChar::isSpace(c)) {
            if (last == text_ || last == unreadable)
                last = space;
            continue;
        }
        const bool readable = c != 0xfffd && !QChar::isSurrogate(c) && QChar::isPrint(c);
        if (!readable && last == unreadable)
            continue;
        // The space a run of spaces stands for, then the character.
        const bool spaceFirst = last == space && !out.isEmpty();
        // The pending space is counted with its character, so no cut leaves a space before the
        // ellipsis: "ab cd" with a limit of 3 gives "ab…". The ellipsis itself comes on top of the
        // limit.
        if (count + (spaceFirst ? 1 : 0) + 1 > maxCharacters) {
            out += QChar(0x2026);
            return out;
        }
        if (spaceFirst) {
            out += QLatin1Char(' ');
            ++count;
        }
        if (readable)
            out += QString::fromUcs4(&c, 1);
        else
            out += QLatin1Char('?');
        ++count;
        last = readable ? text_ : unreadable;
    }
    return out;
}

} // namespace kv
