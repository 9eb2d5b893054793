#include "media/TranscriptExportService.h"

#include "media/MediaPaths.h"
#include "model/AtomicFile.h"
#include "model/Log.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Whole seconds truncated toward zero; zero for negative or non-finite times, clamped far
// beyond any real recording so the conversion is always defined.
qint64 wholeSeconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return 0;
    return qint64(std::min(std::trunc(seconds), 1e15));
}

QString padded(qint64 value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// A time as whole milliseconds, the fraction truncated toward zero: 2.3 is held just below 2.3
// and gives 2299. Negative and non-finite times are zero.
qint64 clockMillis(double seconds)
{
    const qint64 w = wholeSeconds(seconds);
    const qint64 millis = std::isfinite(seconds) && seconds > 0 ? qint64((seconds - std::trunc(seconds)) * 1000) : 0;
    return w * 1000 + millis;
}

QString clockText(qint64 millis, QChar separator)
{
    const qint64 w = millis / 1000;
    return padded(w / 3600, 2) + QLatin1Char(':') + padded((w % 3600) / 60, 2) + QLatin1Char(':') + padded(w % 60, 2)
        + separator + padded(millis % 1000, 3);
}

// A segment's text as the lines of one cue. A blank line ends a cue in SRT and WebVTT alike, so
// blank (and white-space-only) lines are dropped: the rest of the text would otherwise be lost
// or read as a cue of its own. The other line breaks stay.
QString cueText(const QString &text)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList kept;
    for (const QString &line : lines.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            kept.append(line);
    return kept.join(QLatin1Char('\n'));
}

// SRT has no escapes, and readers take any line that looks like a timing line for the start of a
// new cue, even without a blank line before it. Such a line starts with a no-break space, which
// no reader takes for a digit: the words and line breaks stay, and the space shows as nothing.
QString srtCueText(const QString &text)
{
    static const QRegularExpression timing(QStringLiteral("^\\s*\\d+:\\d+:\\d+[,.]\\d+\\s*-->"));
    QStringList lines = cueText(text).split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (timing.match(line).hasMatch())
            line.prepend(QChar(0x00A0));
    return lines.join(QLatin1Char('\n'));
}

// WebVTT cue text is markup: "<" opens a tag, "&" an entity, and a line holding "-->" is read as
// a timing line. Escaped, every reader shows the words as written ("-->" becomes "--&gt;").
QString webVttEscaped(QString text)
{
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return text;
}

// Where a line that starts at `start` holds an ordered list's marker, the index of the "." or ")"
// that ends it, else -1. Numbers make one in every reader; a letter or a roman numeral ("a.",
// "iv)") in readers with lettered lists (pandoc's own dialect).
qsizetype orderedListMarkerEnd(QStringView line, qsizetype start)
{
    qsizetype at = start;
    while (at < line.size() && line.at(at).unicode() < 128 && line.at(at).isLetterOrNumber())
        ++at;
    if (at == start || at >= line.size() || (line.at(at) != QLatin1Char('.') && line.at(at) != QLatin1Char(')')))
        return -1;
    const QStringView run = line.sliced(start, at - start);
    const auto all = [&](QLatin1String of) {
        return std::all_of(run.begin(), run.end(), [&](QChar c) { return of.contains(c); });
    };
    const bool number = all(QLatin1String("0123456789"));
    const bool letter = run.size() == 1 && run.at(0).isLetter();
    const bool roman = all(QLatin1String("ivxlcdm")) || all(QLatin1String("IVXLCDM"));
    return number || letter || roman ? at : -1;
}

// A segment's text as Markdown that readers show word for word: a transcript's words are not
// markup. Characters that open inline markup are escaped wherever they stand, and a line whose
// start a reader takes for a block (a heading, a quote, a list item, a rule, a setext underline,
// a code fence, an indented code block, a definition, a fenced div) has that start escaped.
// Readers with typographic quotes and dashes (pandoc's own dialect) would turn quotes, "--" and
// "..." into other characters: those are escaped too, as are its superscript, subscript, math,
// attribute and citation marks. Backslash escapes are used only where every common reader knows
// them; elsewhere character references, which readers decode as plain text and never as markup.
QString markdownText(const QString &text)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList escaped;
    for (const QString &line : lines.split(QLatin1Char('\n'))) {
        QString out;
        // White space before the first character: four columns or more make a code block.
        qsizetype start = 0;
        int columns = 0;
        while (start < line.size() && (line.at(start) == QLatin1Char(' ') || line.at(start) == QLatin1Char('\t'))) {
            columns += line.at(start) == QLatin1Char('\t') ? 4 : 1;
            ++start;
        }
        // Trailing white space before a line break is a hard break, and shows as nothing: dropped.
        qsizetype end = line.size();
        while (end > start && (line.at(end - 1) == QLatin1Char(' ') || line.at(end - 1) == QLatin1Char('\t')))
            --end;
        const auto whiteSpace = [](QStringView run, bool asReferences) {
            if (!asReferences)
                return run.toString();
            QString references;
            for (QChar c : run)
                references += c == QLatin1Char('\t') ? QStringLiteral("&#9;") : QStringLiteral("&#32;");
            return references;
        };
        out += whiteSpace(QStringView(line).first(start), columns >= 4);

        const qsizetype marker = orderedListMarkerEnd(QStringView(line).first(end), start);
        for (qsizetype i = start; i < end; ++i) {
            const QChar c = line.at(i);
            const bool first = i == start;
            const bool repeated = i > start && line.at(i - 1) == c;
            switch (c.unicode()) {
            case '\\':
            case '`':
            case '*':
            case '_':
            case '[':
            case ']':
            case '{':
                out += QLatin1Char('\\');
                out += c;
                break;
            case '#':
            case '>':
            case '+':
            case '(':
                if (first)
                    out += QLatin1Char('\\');
                out += c;
                break;
            case '-':
                // At the start a list item or a rule; two or three in a row a typographic dash.
                if (first || repeated)
                    out += QLatin1Char('\\');
                out += c;
                break;
            case '.':
                // After a list number a list item; three in a row an ellipsis.
                if (i == marker || repeated)
                    out += QLatin1Char('\\');
                out += c;
                break;
            case ')':
                if (i == marker)
                    out += QLatin1Char('\\');
                out += c;
                break;
            case '=':
                out += first ? QStringLiteral("&#61;") : QStringLiteral("=");
                break;
            case ':':
                out += first ? QStringLiteral("&#58;") : QStringLiteral(":");
                break;
            case '&':
                out += QStringLiteral("&amp;");
                break;
            case '<':
                out += QStringLiteral("&lt;");
                break;
            case '|':
                out += QStringLiteral("&#124;");
                break;
            case '~':
                out += QStringLiteral("&#126;");
                break;
            case '^':
                out += QStringLiteral("&#94;");
                break;
            case '$':
                out += QStringLiteral("&#36;");
                break;
            case '@':
                out += QStringLiteral("&#64;");
                break;
            case '"':
                out += QStringLiteral("&#34;");
                break;
            case '\'':
                out += QStringLiteral("&#39;");
                break;
            default:
                out += c;
            }
        }
        escaped.append(out);
    }
    return escaped.join(QLatin1Char('\n'));
}

} // namespace

QString displayName(TranscriptExportFormat format)
{
    switch (format) {
    case TranscriptExportFormat::txt:
        return QStringLiteral("纯文本 (.txt)");
    case TranscriptExportFormat::srt:
        return QStringLiteral("SRT字幕 (.srt)");
    case TranscriptExportFormat::vtt:
        return QStringLiteral("WebVTT字幕 (.vtt)");
    case TranscriptExportFormat::json:
        return QStringLiteral("JSON数据 (.json)");
    case TranscriptExportFormat::markdown:
        return QStringLiteral("Markdown (.md)");
    }
    return {};
}

QString fileExtension(TranscriptExportFormat format)
{
    switch (format) {
    case TranscriptExportFormat::txt:
        return QStringLiteral("txt");
    case TranscriptExportFormat::srt:
        return QStringLiteral("srt");
    case TranscriptExportFormat::vtt:
        return QStringLiteral("vtt");
    case TranscriptExportFormat::json:
        return QStringLiteral("json");
    case TranscriptExportFormat::markdown:
        return QStringLiteral("md");
    }
    return {};
}

QString TranscriptExportError::description() const
{
    switch (m_kind) {
    case Kind::exportFailed:
        return QStringLiteral("导出失败：") + message;
    case Kind::fileAccessError:
        return QStringLiteral("文件访问错误：") + message;
    case Kind::invalidData:
        return QStringLiteral("无效的转录数据");
    }
    return {};
}

TranscriptExportService::TranscriptExportService(QString documentsDirectory)
    : m_documentsDirectory(std::move(documentsDirectory))
{ }

QString TranscriptExportService::minutesSeconds(double seconds)
{
    const qint64 w = seconds < 1 ? 0 : wholeSeconds(seconds);
    return padded(w / 60, 2) + QLatin1Char(':') + padded(w % 60, 2);
}

QString TranscriptExportService::clockTime(double seconds, QChar separator)
{
    return clockText(clockMillis(seconds), separator);
}

QString TranscriptExportService::buildPlainText(const QList<TranscriptSegment> &segments, bool includeTimestamps)
{
    QString text;
    for (const TranscriptSegment &s : segments) {
        if (includeTimestamps)
            text += QLatin1Char('[') + minutesSeconds(s.startTime) + QStringLiteral(" - ") + minutesSeconds(s.endTime)
                + QStringLiteral("] ");
        text += s.text + QStringLiteral("\n\n");
    }
    return text.trimmed();
}

QString TranscriptExportService::buildSRT(const QList<TranscriptSegment> &segments)
{
    QString text;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const TranscriptSegment &s = segments.at(i);
        text += QString::number(i + 1) + QLatin1Char('\n') + clockTime(s.startTime, QLatin1Char(','))
            + QStringLiteral(" --> ") + clockTime(s.endTime, QLatin1Char(',')) + QLatin1Char('\n') + srtCueText(s.text)
            + QStringLiteral("\n\n");
    }
    return text.trimmed();
}

QString TranscriptExportService::buildWebVTT(const QList<TranscriptSegment> &segments)
{
    QString text = QStringLiteral("WEBVTT\n\n");
    for (const TranscriptSegment &s : segments) {
        // A cue must end after it starts; the recognizer gives some segments no length.
        const qint64 start = clockMillis(s.startTime);
        const qint64 end = std::max(clockMillis(s.endTime), start + 1);
        text += clockText(start, QLatin1Char('.')) + QStringLiteral(" --> ") + clockText(end, QLatin1Char('.'))
            + QLatin1Char('\n') + webVttEscaped(cueText(s.text)) + QStringLiteral("\n\n");
    }
    return text.trimmed();
}

QString TranscriptExportService::buildJSON(const QList<TranscriptSegment> &segments)
{
    QJsonArray items;
    for (const TranscriptSegment &s : segments) {
        items.append(QJsonObject{
            {QStringLiteral("id"), s.id.toString(QUuid::WithoutBraces).toUpper()},
            {QStringLiteral("start_time"), s.startTime},
            {QStringLiteral("end_time"), s.endTime},
            {QStringLiteral("text"), s.text},
            {QStringLiteral("confidence"), s.confidence ? QJsonValue(*s.confidence) : QJsonValue(QJsonValue::Null)},
        });
    }
    const QJsonObject root{
        {QStringLiteral("export_time"), QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat)},
        {QStringLiteral("total_segments"), qint64(segments.size())},
        {QStringLiteral("segments"), items},
    };
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented));
}

QString TranscriptExportService::buildMarkdown(const QList<TranscriptSegment> &segments, bool includeTimestamps)
{
    QString text = QStringLiteral("# 转录文本\n\n## 转录内容\n\n");
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const TranscriptSegment &s = segments.at(i);
        text += QStringLiteral("### 段落 %1\n\n").arg(i + 1);
        if (includeTimestamps)
            text += QStringLiteral("**时间:** ") + minutesSeconds(s.startTime) + QStringLiteral(" - ")
                + minutesSeconds(s.endTime) + QStringLiteral("\n\n");
        if (s.confidence)
            text += QStringLiteral("**置信度:** ") + QString::asprintf("%.1f", *s.confidence * 100)
                + QStringLiteral("%\n\n");
        text += QStringLiteral("**内容:**\n\n") + markdownText(s.text) + QStringLiteral("\n\n")
            + QString(20, QLatin1Char('-')) + QStringLiteral("\n\n");
    }
    return text;
}

TranscriptExportResult TranscriptExportService::defaultExportURL(const Transcript &transcript,
                                                                 TranscriptExportFormat format) const
{
    const QString folder = m_documentsDirectory.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        : m_documentsDirectory;
    if (folder.isEmpty())
        return TranscriptExportError{TranscriptExportError::Kind::exportFailed, QStringLiteral("找不到文稿文件夹")};
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    return folder + QStringLiteral("/transcript_") + shortId(transcript.videoID) + QLatin1Char('_') + decimalText(now)
        + QLatin1Char('.') + fileExtension(format);
}

TranscriptExportResult TranscriptExportService::exportTranscript(const Transcript &transcript,
                                                                 TranscriptExportFormat format, bool includeTimestamps,
                                                                 const std::optional<QString> &target) const
{
    log(lcMedia(), QStringLiteral("📄 [TranscriptExportService] 开始导出转录文本"));
    log(lcMedia(), QStringLiteral("📋 格式: ") + displayName(format));
    log(lcMedia(), QStringLiteral("⏱️ 包含时间戳: ") + boolText(includeTimestamps));
    if (transcript.segments.isEmpty())
        return TranscriptExportError{TranscriptExportError::Kind::invalidData, {}};

    QString content;
    switch (format) {
    case TranscriptExportFormat::txt:
        content = buildPlainText(transcript.segments, includeTimestamps);
        break;
    case TranscriptExportFormat::srt:
        content = buildSRT(transcript.segments);
        break;
    case TranscriptExportFormat::vtt:
        content = buildWebVTT(transcript.segments);
        break;
    case TranscriptExportFormat::json:
        content = buildJSON(transcript.segments);
        break;
    case TranscriptExportFormat::markdown:
        content = buildMarkdown(transcript.segments, includeTimestamps);
        break;
    }

    TranscriptExportResult path = target ? TranscriptExportResult(*target) : defaultExportURL(transcript, format);
    if (!path.ok())
        return path;
    // A short write (a full disk, a file-size limit) fails here and leaves any old file as it was.
    if (const auto failure = writeFileAtomically(path.value(), content.toUtf8()))
        return TranscriptExportError{TranscriptExportError::Kind::fileAccessError, *failure};
    log(lcMedia(), QStringLiteral("✅ 导出完成: ") + path.value());
    return path;
}

} // namespace kv
