/*
 * Builds the prompt that asks for a summary and reads the answer back into a Summary. The answer
 * is split into lines, and a line holding a heading keyword sets the section under which the
 * following lines are filed. Prompt and parser are tied together: the keywords must match the
 * headings the prompt asks for, so both need the tables of the same language. Where no overview or
 * no key points were found, slices of the raw answer fill in.
 */
#include "assistant/SummaryText.h"

#include <QDateTime>
#include <QTextBoundaryFinder>

#include <array>

namespace kv {

namespace {

// Wider than the breaks answerLines splits at: vertical tab, form feed, 0x85 and the Unicode line
// and paragraph separators count too, so trimmedText removes them at the ends.
bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Space, tab and the other space separators; line breaks are not white space here.
bool isWhiteSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedBy(const QString &text, bool (*strip)(QChar))
{
    // Testing begin < end first keeps both loops in range: a text made up only of stripped
    // characters, or an empty one, ends with begin == end and gives an empty result.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && strip(text.at(begin)))
        ++begin;
    while (end > begin && strip(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool isSpaceOrBreak(QChar c)
{
    return isWhiteSpace(c) || isLineBreak(c);
}

// The state of the parser while it walks the lines. Lines under none (before the first heading)
// and under outline are dropped; outline is still recognised so that its lines don't run on into
// the section before it.
enum class Section { none, overview, keyPoints, outline, actionItems };

// The keyword texts are the answer template's own headings ("## Key Points"): a bare
// word such as "Structure" would also turn up in a key point and switch the section.
struct Keywords
{
    QString overview[2];
    QString keyPoints[2];
    QString outline[2];
    QString actions[3];

    explicit Keywords(const TextLookup &text)
        : overview{text("summary.parse_keyword_overview"), text("summary.parse_keyword_overview_alt")}
        , keyPoints{text("summary.parse_keyword_keypoints"), text("summary.parse_keyword_keypoints_alt")}
        , outline{text("summary.parse_keyword_outline"), text("summary.parse_keyword_outline_alt")}
        , actions{text("summary.parse_keyword_actions"), text("summary.parse_keyword_actions_alt1"),
                  text("summary.parse_keyword_actions_alt2")}
    { }

    template <size_t N> static bool anyIn(const QString &line, const QString (&words)[N])
    {
        // An empty keyword is skipped because contains() is true for an empty string, and every
        // line would then pass for a heading.
        for (const QString &word : words) {
            if (!word.isEmpty() && line.contains(word))
                return true;
        }
        return false;
    }

    // The section a heading line opens, in priority order; none for a content line.
    std::optional<Section> sectionOf(const QString &line) const
    {
        if (anyIn(line, overview))
            return Section::overview;
        if (anyIn(line, keyPoints))
            return Section::keyPoints;
        if (anyIn(line, outline))
            return Section::outline;
        if (anyIn(line, actions))
            return Section::actionItems;
        return std::nullopt;
    }
};

// Lines end at "\n", "\r\n" or "\r"; empty lines are dropped. Done by hand: a regular
// expression refuses a text holding a lone surrogate (an emoji cut in half) and would
// leave the whole answer as one line.
QStringList answerLines(const QString &answer)
{
    QStringList lines;
    qsizetype start = 0;
    // Runs one step past the last character so that the end of the text closes the last line as a
    // break does. For "a\r\n\nb": at 1 "a" is taken and the "\n" skipped with its "\r", at 3 the
    // line is empty and dropped, and at 5 the end yields "b".
    for (qsizetype i = 0; i <= answer.size(); ++i) {
        const bool end = i == answer.size();
        if (!end && answer.at(i) != u'\n' && answer.at(i) != u'\r')
            continue;
        if (i > start)
            lines.append(answer.mid(start, i - start));
        if (!end && answer.at(i) == u'\r' && i + 1 < answer.size() && answer.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    return lines;
}

// A bullet ("-", "•", "*" or a digit first) loses everything up to its first space.
QString lineContent(const QString &line)
{
    static const QString markers = QStringLiteral("•-*0123456789");
    // front() needs a line that isn't empty, which parseSummaryText checks before calling. "- Foo"
    // and "12. Foo" both give "Foo"; "•Foo" has no space and stays whole.
    if (!markers.contains(line.front()))
        return line;
    const qsizetype space = line.indexOf(u' ');
    return space < 0 ? line : line.mid(space + 1);
}

} // namespace

QString trimmedText(const QString &text)
{
    return trimmedBy(text, isSpaceOrBreak);
}

QString firstCharacters(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    // Counts by grapheme boundaries, so a cut never falls inside a surrogate pair or between a
    // letter and its combining mark.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype taken = 0;
    qsizetype position = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        // Fewer than `count` characters: the finder has run off the end, so the whole text is the
        // answer. "abc" with a count of 5 stops here on the fourth step.
        if (next < 0)
            return text;
        position = next;
        ++taken;
    }
    return text.left(position);
}

QString buildSummaryPrompt(const Transcript &transcript, const TextLookup &text)
{
    QString prompt;
    prompt += text("prompt.summary_intro") + QStringLiteral("\n\n");
    prompt += text("prompt.summary_goal_title") + u'\n';
    prompt += text("prompt.summary_goal_1") + u'\n';
    prompt += text("prompt.summary_goal_2") + u'\n';
    prompt += text("prompt.summary_goal_3") + u'\n';
    prompt += text("prompt.summary_goal_4") + QStringLiteral("\n\n");
    prompt += text("prompt.summary_requirements_title") + u'\n';
    static constexpr std::array requirements{"prompt.summary_requirement_1", "prompt.summary_requirement_2",
                                             "prompt.summary_requirement_3", "prompt.summary_requirement_4",
                                             "prompt.summary_requirement_5"};
    for (const char *key : requirements)
        prompt += text(key) + u'\n';
    prompt += text("prompt.summary_requirement_6") + QStringLiteral("\n\n");
    prompt += text("prompt.summary_core_summary_title") + u'\n';
    prompt += text("prompt.summary_subtitle_content") + QStringLiteral("\n\n");
    // The bracketed placeholders are fixed text, whereas the titles come from the tables. The
    // titles are what the parser's keywords have to find again in the answer.
    prompt += text("prompt.summary_key_points_title")
        + QStringLiteral("\n- [知识点1]\n- [知识点2]\n- [知识点3]\n- [知识点4]\n- [知识点5]\n\n");
    prompt += text("prompt.summary_action_items_title") + QStringLiteral("\n- [建议1]\n- [建议2]\n- [建议3]\n\n");
    prompt += text("prompt.summary_transcript_content") + u'\n';
    prompt += transcript.text();
    return prompt;
}

Summary parseSummaryText(const QString &answer, const QUuid &videoID, const TextLookup &text)
{
    const QStringList lines = answerLines(answer);
    const Keywords keywords(text);

    Section section = Section::none;
    QString overview;
    QStringList keyPoints;
    QStringList actionItems;
    for (const QString &raw : lines) {
        const QString line = trimmedBy(raw, isWhiteSpace);
        // Tested before the "#" check below, which would otherwise throw away the very headings
        // that switch the section. The heading line itself adds no content.
        if (const auto opened = keywords.sectionOf(line)) {
            section = *opened;
            continue;
        }
        // A "#" line without a known keyword is dropped but doesn't close the open section: the
        // lines after it are still filed there.
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QString content = lineContent(line);
        switch (section) {
        case Section::overview:
            // Overview lines are joined by spaces into one paragraph, while key points and action
            // items stay one entry per line.
            if (!overview.isEmpty())
                overview += u' ';
            overview += content;
            break;
        case Section::keyPoints:
            if (!content.isEmpty())
                keyPoints.append(content);
            break;
        case Section::actionItems:
            if (!content.isEmpty())
                actionItems.append(content);
            break;
        case Section::none:
        case Section::outline:
            break;
        }
    }

    // Nothing could be filed, so the answer itself becomes the overview, without the prefix. A
    // bare "Hello" gives the overview "Hello" and, further down, the single key point "Hello".
    if (overview.isEmpty() && keyPoints.isEmpty() && actionItems.isEmpty())
        overview = trimmedText(firstCharacters(answer, 200));
    const QString defaultPrefix = text("summary.parse_default_prefix");
    // Reached with other sections filled but no overview, or with a blank answer, where the prefix
    // may be all there is.
    if (overview.isEmpty())
        overview = defaultPrefix + trimmedText(firstCharacters(answer, 200));
    // Leaves the list with at least one entry, though a blank answer makes that entry empty.
    // Action items get no such filler.
    if (keyPoints.isEmpty())
        keyPoints.append(trimmedText(firstCharacters(answer, 100)));

    Summary summary;
    summary.id = QUuid::createUuid();
    summary.videoID = videoID;
    summary.overview = overview;
    summary.keyPoints = keyPoints;
    summary.actionItems = actionItems;
    summary.createdAt = summary.updatedAt = QDateTime::currentDateTimeUtc();
    return summary;
}

} // namespace kv
