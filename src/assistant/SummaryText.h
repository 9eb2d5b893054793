#pragma once

#include "assistant/TextLookup.h"
#include "model/Summary.h"
#include "model/Transcript.h"

#include <QString>
#include <QStringList>
#include <QUuid>

namespace kv {

// The summary request text: the instruction block, the answer template and the whole
// transcript text, in the given language's tables.
QString buildSummaryPrompt(const Transcript &transcript, const TextLookup &text);

// Reads an answer back into a summary: headings recognised by the section keywords,
// bullets stripped, everything outside the overview, key-point and action-item sections
// dropped, and slices of the raw answer where the answer did not follow the template.
// Lines end at "\n", "\r\n" or "\r". Never fails.
Summary parseSummaryText(const QString &answer, const QUuid &videoID, const TextLookup &text);

// The first `count` user-perceived characters (an emoji with modifiers counts once).
QString firstCharacters(const QString &text, qsizetype count);

// Trimmed of white space and line breaks at both ends.
QString trimmedText(const QString &text);

} // namespace kv
