/*
 * Runs transcripts through TranscriptExportService and checks what comes out: exact bytes for the
 * text formats, parsed values for JSON, and, for subtitles and Markdown, what independent readers
 * make of the file. Small helpers build segments and transcripts, and the tests export them to a
 * temporary folder or call the static builders directly. Subtitle files then go through ffprobe
 * and ffmpeg into a list of cues, while Markdown goes through an embedded Python script that
 * reports words and tags as JSON. The remaining tests cover time formatting, default file names,
 * replacing an existing file, and failures that must leave the disk as it was. The tests share the
 * constant sample segments and otherwise no state, except that one changes a process-wide limit
 * and has to put it back.
 */
#include "media/TranscriptExportService.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <limits>

#include <sys/resource.h>

using namespace kv;

// Test data columns are carried as Qt meta types, so the column types have to be known to that
// system. The macro must stand outside any namespace, which is why the format is named in full.
Q_DECLARE_METATYPE(kv::TranscriptExportFormat)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Gives every segment a new random id, so ids differ from run to run and a test can compare them
// only with the segment it passed in.
TranscriptSegment segment(double start, double end, const QString &text, std::optional<double> confidence)
{
    // The values are matched by position, so a change to the order of the struct's fields has to
    // be followed here.
    return {QUuid::createUuid(), start, end, text, confidence, std::nullopt};
}

// 4.5 s, one past an hour with a fraction, and one that starts before zero and ends at 2.3 s.
const QList<TranscriptSegment> kSegments{segment(0.0, 4.5, QStringLiteral("A"), 0.95),
                                         segment(3725.25, 3727.0, QStringLiteral("  B b"), std::nullopt),
                                         segment(-1.5, 2.3, QStringLiteral("C"), 0.5)};

// Wraps segments in a transcript. The list may be empty, which failuresWriteNothing uses to
// provoke the invalid-data error.
Transcript transcriptOf(const QList<TranscriptSegment> &segments)
{
    Transcript t;
    t.id = QUuid::createUuid();
    // Fixed rather than random because the default file name contains its first eight digits in
    // upper case: defaultLocationInTheDocumentsFolder looks for 3F2A9C1E.
    t.videoID = QUuid(QStringLiteral("3f2a9c1e-0000-4000-8000-000000000000"));
    t.segments = segments;
    return t;
}

// A file that cannot be opened reads as empty. The callers compare with non-empty bytes, so a
// missing file still fails their check.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One cue as a reader outside this project sees it.
struct ReadCue
{
    // Times are whole milliseconds. A start and duration of -1 mark the extra entry that
    // readByFfmpeg adds when its two passes disagree.
    qint64 startMs = 0;
    qint64 durationMs = 0;
    QString text;
};

// Returns what the tool wrote to standard output, or an empty string if it is missing, crashes,
// exits with an error or takes longer than a minute. Callers can't tell these cases apart, nor
// from a tool that printed nothing.
QString runTool(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(QStandardPaths::findExecutable(tool), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The cues of an SRT or WebVTT file as ffmpeg reads them: times from its demuxer's packets, text
// from its decoder (converted to ASS events, whose text keeps line breaks as "\N" and shows any
// markup the decoder found as override tags).
QList<ReadCue> readByFfmpeg(const QString &path)
{
    // Two passes over the same file fill one list: the first creates the cues with their times,
    // the second adds texts in order of appearance. Times are not taken from the ASS output
    // because that format holds only hundredths of a second, and a cue one millisecond long would
    // seem to have no length.
    QList<ReadCue> cues;
    const QString packets =
        runTool(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("packet=pts,duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    // With the section name switched off, a line is just the two numbers: a cue from 3.0 s to 4.5
    // s gives "3000,1500". They are used as milliseconds without conversion, which rests on the
    // demuxer's time base of 1/1000. A missing or non-numeric field becomes 0.
    for (const QString &line : packets.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char(','));
        cues.append({fields.value(0).toLongLong(), fields.value(1).toLongLong(), {}});
    }
    const QString ass = runTool(QStringLiteral("ffmpeg"),
                                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                 QStringLiteral("-f"), QStringLiteral("ass"), QStringLiteral("-")});
    qsizetype index = 0;
    for (const QString &line : ass.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QStringLiteral("Dialogue: ")))
            continue;
        // Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text.
        qsizetype at = 0;
        // Steps past nine commas instead of splitting the line, because the text is the last field
        // and may hold commas of its own.
        for (int comma = 0; comma < 9; ++comma)
            at = line.indexOf(QLatin1Char(','), at) + 1;
        QString text = line.mid(at);
        text.replace(QStringLiteral("\\N"), QStringLiteral("\n"));
        // Lines were split at the line feed alone, so a CRLF ending leaves a carriage return that
        // would spoil the comparison of texts.
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        // Texts beyond the known cues are counted but not stored, so the check below sees the
        // mismatch without an index out of range.
        if (index < cues.size())
            cues[index].text = text;
        ++index;
    }
    // Makes a disagreement between the passes show up in the result: two texts for three cues add
    // a fourth entry reading "(2 texts for 3 cues)", which no test expects. If both tools fail,
    // both counts are 0 and the list is empty, which the callers' size checks catch.
    if (index != cues.size())
        cues.append({-1, -1, QStringLiteral("(%1 texts for %2 cues)").arg(index).arg(cues.size())});
    return cues;
}

// What a Markdown reader outside this project shows of an exported file: for each segment the
// text under its "内容:" line up to its rule, with the tags the reader made of it, and how many
// of each tag the whole page has. Rendered by Python-Markdown, by markdown-it (CommonMark, with
// tables and strikethrough as in GitHub's dialect), or by pandoc's default reader (its own
// dialect, with typographic quotes and dashes, lettered lists, definitions, divs, math).
const char kMarkdownReader[] = R"PY(
import html.parser, json, subprocess, sys
path, reader = sys.argv[1], sys.argv[2]
source = open(path, encoding="utf-8").read()
if reader == "python-markdown":
    import markdown
    page = markdown.markdown(source)
elif reader == "pandoc":
    page = subprocess.run(["pandoc", "--from=markdown", "--to=html", path], check=True,
                          capture_output=True, encoding="utf-8").stdout
else:
    from markdown_it import MarkdownIt
    page = MarkdownIt("commonmark").enable(["table", "strikethrough"]).render(source)

class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.segments, self.counts = [], {}
        self.current, self.strong, self.opening = None, None, False
    def handle_starttag(self, tag, attrs):
        self.counts[tag] = self.counts.get(tag, 0) + 1
        if tag == "hr":
            if self.current is not None:
                self.segments.append(self.current)
            self.current = None
        elif self.current is not None:
            self.current["tags"].append(tag)
        if tag == "strong":
            self.strong = ""
    def handle_endtag(self, tag):
        if tag == "strong":
            self.opening = self.strong == "内容:"
            self.strong = None
        elif tag == "p" and self.opening:
            self.opening = False
            self.current = {"text": "", "tags": []}
    def handle_data(self, data):
        if self.strong is not None:
            self.strong += data
        if self.current is not None:
            self.current["text"] += data

parser = Page()
parser.feed(page)
parser.close()
json.dump({"segments": parser.segments, "counts": parser.counts}, sys.stdout, ensure_ascii=False)
)PY";

// Text as a page shows it: runs of white space are one space, none at either end.
QString shownWords(const QString &text)
{
    // Applied to both the written and the shown words. Indentation and line breaks are therefore
    // not compared, as HTML would collapse them anyway.
    return text.simplified();
}
} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table for the slot of
// the same name without that ending, which then runs once per row. QFETCH finds a column by the
// name of its variable, so both names and types have to agree with addColumn.
class TestExport : public QObject
{
    Q_OBJECT

private slots:
    void formatsByteForByte_data()
    {
        QTest::addColumn<TranscriptExportFormat>("format");
        QTest::addColumn<bool>("timestamps");
        QTest::addColumn<QList<TranscriptSegment>>("segments");
        QTest::addColumn<QString>("expected");

        // Minutes are not wrapped into hours, so 3725.25 s is 62:05, and fractions are cut off, so
        // 4.5 s is 00:04. The start of -1.5 s becomes 00:00. Three spaces stand before "B b": one
        // after the bracket and two from the segment itself.
        QTest::newRow("plain text with timestamps")
            << TranscriptExportFormat::txt << true << kSegments
            << QStringLiteral("[00:00 - 00:04] A\n\n[62:05 - 62:07]   B b\n\n[00:00 - 00:02] C");
        // The segment with leading spaces is put first, since trimming works on the joined text.
        // In the row above the same spaces lie behind a time and survive.
        QTest::newRow("plain text trims the whole text")
            << TranscriptExportFormat::txt << false << QList<TranscriptSegment>{kSegments.at(1), kSegments.at(0)}
            << QStringLiteral("B b\n\nA");
        QTest::newRow("one segment, plain")
            << TranscriptExportFormat::txt << true << kSegments.mid(0, 1) << QStringLiteral("[00:00 - 00:04] A");
        // The switch is off, yet the times are there, because a cue can't exist without them. 2.3
        // s gives 299 ms: the nearest double lies just below 2.3, and its fraction is cut, not
        // rounded.
        QTest::newRow("SRT ignores the timestamp switch")
            << TranscriptExportFormat::srt << false << kSegments
            << QStringLiteral("1\n00:00:00,000 --> 00:00:04,500\nA\n\n2\n01:02:05,250 --> 01:02:07,000\n  B b\n\n"
                              "3\n00:00:00,000 --> 00:00:02,299\nC");
        // Differs from SRT in the header line, the dot before the milliseconds and the absence of
        // cue numbers.
        QTest::newRow("WebVTT") << TranscriptExportFormat::vtt << true << kSegments
                                << QStringLiteral(
                                       "WEBVTT\n\n00:00:00.000 --> 00:00:04.500\nA\n\n"
                                       "01:02:05.250 --> 01:02:07.000\n  B b\n\n00:00:00.000 --> 00:00:02.299\nC");
        // A single arg call replaces every %1 in the expected text, so the three rules of the next
        // row need one argument. Its second segment has no confidence and so no such line, instead
        // of a zero or an empty label.
        const QString rule = QString(20, QLatin1Char('-'));
        QTest::newRow("Markdown keeps leading spaces and ends with its rule")
            << TranscriptExportFormat::markdown << true << kSegments
            << QStringLiteral("# 转录文本\n\n## 转录内容\n\n"
                              "### 段落 1\n\n**时间:** 00:00 - 00:04\n\n**置信度:** 95.0%\n\n**内容:**\n\nA\n\n%1\n\n"
                              "### 段落 2\n\n**时间:** 62:05 - 62:07\n\n**内容:**\n\n  B b\n\n%1\n\n"
                              "### 段落 3\n\n**时间:** 00:00 - 00:02\n\n**置信度:** 50.0%\n\n**内容:**\n\nC\n\n%1\n\n")
                   .arg(rule);
        // The heading number counts positions in the exported list: the second sample segment is
        // number 1 when exported alone.
        QTest::newRow("Markdown without timestamps")
            << TranscriptExportFormat::markdown << false << kSegments.mid(1, 1)
            << QStringLiteral("# 转录文本\n\n## 转录内容\n\n### 段落 1\n\n**内容:**\n\n  B b\n\n%1\n\n").arg(rule);
    }

    void formatsByteForByte()
    {
        QFETCH(TranscriptExportFormat, format);
        QFETCH(bool, timestamps);
        QFETCH(QList<TranscriptSegment>, segments);
        QFETCH(QString, expected);
        // The folder and its contents are deleted when this object goes out of scope, so the file
        // has to be read before the test returns.
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("out"));
        const TranscriptExportResult result =
            TranscriptExportService().exportTranscript(transcriptOf(segments), format, timestamps, target);
        // QVERIFY leaves the test on failure, so the value below is read only from a successful
        // result. A target given by the caller is used as it stands, here even without an
        // extension.
        QVERIFY(result.ok());
        QCOMPARE(result.value(), target);
        QCOMPARE(contentOf(target), expected.toUtf8());
    }

    // Written texts a lecture produces every day, and the words a reader must get back from the
    // exported file: one cue per segment, markup shown as written, blank lines gone.
    void readersReadTheWordsAsWritten_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("vttRead");
        // SRT has no escapes, so tag-shaped text is markup there: those rows are WebVTT's only. A
        // line a reader would take for a timing line starts with a no-break space (U+00A0) there.
        QTest::addColumn<std::optional<QString>>("srtRead");
        // A row value must have exactly the type of its column, so a plain string has to be
        // wrapped. An empty optional means that the row makes no statement about SRT.
        const auto same = [](const QString &text) { return std::optional<QString>(text); };
        QTest::newRow("comparison and ampersand")
            << QStringLiteral("if x < 5 & y > 3 then") << QStringLiteral("if x < 5 & y > 3 then")
            << same(QStringLiteral("if x < 5 & y > 3 then"));
        QTest::newRow("tag-shaped text") << QStringLiteral("<b>not bold</b> and <i>x</i>")
                                         << QStringLiteral("<b>not bold</b> and <i>x</i>") << std::optional<QString>();
        // The reader decodes entities, so the exporter has to escape the ampersand itself. Written
        // unchanged, "&amp;" would come back as "&".
        QTest::newRow("entity-shaped text")
            << QStringLiteral("write &amp; or &lt; literally") << QStringLiteral("write &amp; or &lt; literally")
            << std::optional<QString>();
        QTest::newRow("an arrow") << QStringLiteral("a --> b") << QStringLiteral("a --> b")
                                  << same(QStringLiteral("a --> b"));
        QTest::newRow("an arrow on its own line")
            << QStringLiteral("map\n-->\nreduce") << QStringLiteral("map\n-->\nreduce")
            << same(QStringLiteral("map\n-->\nreduce"));
        QTest::newRow("line breaks stay")
            << QStringLiteral("first line\nsecond line") << QStringLiteral("first line\nsecond line")
            << same(QStringLiteral("first line\nsecond line"));
        // A blank line ends a cue in both formats, so "after" would be lost or misread if the line
        // stayed in the file.
        QTest::newRow("a blank line inside") << QStringLiteral("before\n\nafter") << QStringLiteral("before\nafter")
                                             << same(QStringLiteral("before\nafter"));
        QTest::newRow("white space on the blank line and CRLF")
            << QStringLiteral("before\r\n \t\r\nafter") << QStringLiteral("before\nafter")
            << same(QStringLiteral("before\nafter"));
        // Joins two dangers: the blank line would close the cue, and the timing line would open
        // another. The lone 7 has to remain as words and must not be taken for the number of the
        // next cue.
        QTest::newRow("text shaped like a further SRT cue")
            << QStringLiteral("see below\n\n7\n00:00:09,000 --> 00:00:10,000\nextra")
            << QStringLiteral("see below\n7\n00:00:09,000 --> 00:00:10,000\nextra")
            << same(QStringLiteral("see below\n7\n\u00a000:00:09,000 --> 00:00:10,000\nextra"));
        QTest::newRow("text shaped like a further WebVTT cue")
            << QStringLiteral("see below\n\n00:00:09.000 --> 00:00:10.000\nextra")
            << QStringLiteral("see below\n00:00:09.000 --> 00:00:10.000\nextra")
            << same(QStringLiteral("see below\n\u00a000:00:09.000 --> 00:00:10.000\nextra"));
        QTest::newRow("a timing line first") << QStringLiteral("00:00:09,000 --> 00:00:10,000\nextra")
                                             << QStringLiteral("00:00:09,000 --> 00:00:10,000\nextra")
                                             << same(QStringLiteral("\u00a000:00:09,000 --> 00:00:10,000\nextra"));
        QTest::newRow("blank lines around")
            << QStringLiteral("\n\nmiddle\n\n") << QStringLiteral("middle") << same(QStringLiteral("middle"));
    }

    void readersReadTheWordsAsWritten()
    {
        QFETCH(QString, written);
        QFETCH(QString, vttRead);
        QFETCH(std::optional<QString>, srtRead);
        // Checked up front because runTool reports a missing tool as empty output, which would
        // look like a broken export.
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("the ffmpeg tool is not installed");
        // The text between two plain cues, so a cue that swallows or splits its neighbours shows.
        const QList<TranscriptSegment> segments{segment(1.0, 2.0, QStringLiteral("one"), std::nullopt),
                                                segment(3.0, 4.5, written, std::nullopt),
                                                segment(5.0, 6.0, QStringLiteral("three"), std::nullopt)};
        // WebVTT is checked for every row, and SRT joins only where the row has an expectation for
        // it.
        QList<std::pair<TranscriptExportFormat, QString>> expectations{{TranscriptExportFormat::vtt, vttRead}};
        if (srtRead)
            expectations.append({TranscriptExportFormat::srt, *srtRead});
        QTemporaryDir dir;
        for (const auto &[format, read] : expectations) {
            const QString target = dir.filePath(QStringLiteral("out.") + fileExtension(format));
            QVERIFY(TranscriptExportService().exportTranscript(transcriptOf(segments), format, true, target).ok());
            const QList<ReadCue> cues = readByFfmpeg(target);
            // Comes before the indexed reads, as a shorter list would make at() fail an assertion
            // instead of giving a useful message.
            QCOMPARE(cues.size(), 3);
            QCOMPARE(cues.at(0).text, QStringLiteral("one"));
            QCOMPARE(cues.at(1).text, read);
            // The middle segment runs from 3.0 s to 4.5 s, hence a start of 3000 ms and a length
            // of 1500 ms.
            QCOMPARE(cues.at(1).startMs, 3000);
            QCOMPARE(cues.at(1).durationMs, 1500);
            QCOMPARE(cues.at(2).text, QStringLiteral("three"));
        }
    }

    // Hostile segments, each written into one Markdown file: a Markdown reader shows every
    // segment's words as written, as text (no heading, list, quote, code, link, table, rule or
    // emphasis made of them), and the file's own headings and rules are all the page has.
    void markdownReadersShowTheWordsAsWritten_data()
    {
        // The value goes to the script as it is. The script compares it with "python-markdown" and
        // "pandoc" and treats anything else as markdown-it, so a misspelt name would quietly test
        // the wrong reader.
        QTest::addColumn<QString>("reader");
        QTest::newRow("Python-Markdown") << QStringLiteral("python-markdown");
        QTest::newRow("markdown-it") << QStringLiteral("markdown-it");
        QTest::newRow("pandoc") << QStringLiteral("pandoc");
    }

    void markdownReadersShowTheWordsAsWritten()
    {
        QFETCH(QString, reader);
        const QString python = QStringLiteral("/usr/bin/python3");
        // Missing tools fail this test, whereas the subtitle test is skipped without ffmpeg.
        QVERIFY2(QFileInfo(python).isExecutable(), "Debian's python3 (scripts/setup installs it)");
        if (reader == QStringLiteral("pandoc"))
            QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pandoc")).isEmpty(),
                     "pandoc (scripts/setup installs it)");
        // Each entry becomes a segment, and the expected counts follow from the size of the list,
        // so entries can be added freely. Unescaped markup shows in different ways: "---" would
        // become a rule and end its segment early, "[ref]:" would vanish as a link definition, and
        // two trailing spaces would produce a br tag.
        const QStringList written{
            QStringLiteral("# not a heading"),
            QStringLiteral("#hashtag and ## two"),
            QStringLiteral("some *emphasis* and _underscores_ and **strong** and __this__"),
            QStringLiteral("1. not a list\n2) nor this"),
            QStringLiteral("- dash\n+ plus\n* star"),
            QStringLiteral("  - an indented dash"),
            QStringLiteral("`code` and ```fences```"),
            QStringLiteral("```\nfenced\n```"),
            QStringLiteral("~~~\nfenced too\n~~~ and ~~struck~~"),
            QStringLiteral("<b>bold?</b> <script>alert(1)</script> <!-- comment -->"),
            QStringLiteral("<div>\nblock html\n</div>"),
            QStringLiteral("[link](http://example.com) and ![image](x.png) and <http://example.com>"),
            QStringLiteral("[ref]: http://example.com \"title\""),
            QStringLiteral("> a quote\n>> nested"),
            QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |"),
            QStringLiteral("a back\\slash \\* and \\\\ two"),
            QStringLiteral("---"),
            QStringLiteral("a title\n==="),
            QStringLiteral("another title\n---"),
            QStringLiteral("* * *"),
            QStringLiteral("&amp; and &lt;b&gt; and &#42; and & alone"),
            QStringLiteral("    four spaces make code"),
            QStringLiteral("\ta tab too"),
            QStringLiteral("first line  \nafter two trailing spaces"),
            QStringLiteral("a line\n\n        indented after a blank line"),
            QStringLiteral("2024. a year"),
            QStringLiteral("今天讲 *矩阵* 与 [向量]"),
            QStringLiteral("::: note\nwords in a div\n:::"),
            QStringLiteral("term\n: a definition"),
            QStringLiteral("another term\n  ~ with a tilde"),
            QStringLiteral("x^2^ and H~2~O and ~~gone~~"),
            QStringLiteral("costs $5 and $x+y$ and $$z$$"),
            QStringLiteral("a [span]{.red} and # head {#id} and `x`{=html}"),
            QStringLiteral("a note[^1] and ^[an inline note]\n[^1]: the note"),
            QStringLiteral("as @doe99 says [@smith, p. 3] and (@) an example"),
            QStringLiteral("pages 3--5 -- and --- a dash"),
            QStringLiteral("wait... and then . . ."),
            QStringLiteral("she said \"don't\" and 'quoted' words"),
            QStringLiteral("a. lettered\nb) also"),
            QStringLiteral("iv. roman\n(c) in parentheses"),
            QStringLiteral("B.  two spaces after a capital"),
            QStringLiteral("#. a hash list"),
            QStringLiteral("| a line block\n| of two lines"),
            QStringLiteral("\\(x\\) and \\[y\\] and \\emph{tex}"),
            QStringLiteral("+---+---+\n| a | b |\n+---+---+"),
        };
        QList<TranscriptSegment> segments;
        // The size is read before the append, so the segments run 0 to 1, 1 to 2 and so on. Each
        // one gets a confidence, because the count of bold labels below expects three per segment.
        for (const QString &text : written)
            segments.append(segment(segments.size(), segments.size() + 1, text, 0.9));
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("out.md"));
        QVERIFY(TranscriptExportService()
                    .exportTranscript(transcriptOf(segments), TranscriptExportFormat::markdown, true, target)
                    .ok());

        QProcess process;
        // With -c, the path and the reader name arrive as sys.argv[1] and sys.argv[2]. The script
        // starts collecting a segment at the end of the paragraph whose bold text is "内容:" and
        // stores it at the next hr tag. Changing that label or the closing rule in the export
        // therefore means changing the script too.
        process.start(python, {QStringLiteral("-c"), QString::fromUtf8(kMarkdownReader), target, reader});
        QVERIFY(process.waitForFinished(60000));
        // A missing Python module or a failing pandoc raises an exception in the script and so
        // gives a non-zero exit code. The traceback then becomes the failure message.
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                 process.readAllStandardError().constData());
        const QJsonObject page = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
        const QJsonArray shown = page.value(QStringLiteral("segments")).toArray();
        QStringList expectedWords;
        for (const QString &text : written)
            expectedWords.append(shownWords(text));
        QStringList shownText;
        QStringList tags;
        // Paragraph tags are expected around the words, and any other tag inside a segment is
        // noted. The size is taken after the append, so the numbers start at 1, as in "em in
        // segment 3".
        for (const QJsonValue &value : shown) {
            const QJsonObject segment = value.toObject();
            shownText.append(shownWords(segment.value(QStringLiteral("text")).toString()));
            for (const QJsonValue &tag : segment.value(QStringLiteral("tags")).toArray())
                if (tag.toString() != QStringLiteral("p"))
                    tags.append(QStringLiteral("%1 in segment %2").arg(tag.toString()).arg(shownText.size()));
        }
        // Compares whole lists, so a lost, split or reordered segment fails as well as a changed
        // word.
        QCOMPARE(shownText, expectedWords);
        QVERIFY2(tags.isEmpty(), qPrintable(tags.join(QStringLiteral(", "))));
        // The file's own structure and nothing more: one title, one section, a heading and a
        // rule per segment, the three labels' bold.
        const QJsonObject counts = page.value(QStringLiteral("counts")).toObject();
        const qsizetype n = written.size();
        QCOMPARE(counts.value(QStringLiteral("h1")).toInt(), 1);
        QCOMPARE(counts.value(QStringLiteral("h2")).toInt(), 1);
        QCOMPARE(counts.value(QStringLiteral("h3")).toInt(), n);
        QCOMPARE(counts.value(QStringLiteral("hr")).toInt(), n);
        QCOMPARE(counts.value(QStringLiteral("strong")).toInt(), 3 * n);
        // The tags noted above come only from inside segments. These counts cover the whole page,
        // so an element that appears outside a segment's words is caught here.
        for (const QString &tag : counts.keys())
            QVERIFY2(QStringList({QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"),
                                  QStringLiteral("hr"), QStringLiteral("p"), QStringLiteral("strong")})
                         .contains(tag),
                     qPrintable(tag));
    }

    // The recognizer gives some segments no length (or an end before the start); a WebVTT cue
    // must end after it starts, so it gets the shortest length the format can write.
    void webVttCuesEndAfterTheyStart_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<QString>("timing");
        QTest::newRow("no length") << 2.5 << 2.5 << QStringLiteral("00:00:02.500 --> 00:00:02.501");
        QTest::newRow("end before start") << 7.0 << 6.0 << QStringLiteral("00:00:07.000 --> 00:00:07.001");
        // The comparison has to follow the cut to milliseconds: 3.0004 s is later than 3.0 s, but
        // both are written as 3.000, so the end moves to 3.001.
        QTest::newRow("apart by less than a millisecond")
            << 3.0 << 3.0004 << QStringLiteral("00:00:03.000 --> 00:00:03.001");
        // 1.0015 s is cut to 1.001, already one millisecond after the start, so nothing is added.
        QTest::newRow("a millisecond long stays") << 1.0 << 1.0015 << QStringLiteral("00:00:01.000 --> 00:00:01.001");
        // Both times are first raised to zero, which makes them equal, and the end then gets its
        // millisecond.
        QTest::newRow("both before zero") << -2.0 << -1.0 << QStringLiteral("00:00:00.000 --> 00:00:00.001");
    }

    void webVttCuesEndAfterTheyStart()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(QString, timing);
        const QList<TranscriptSegment> segments{segment(start, end, QStringLiteral("word"), std::nullopt)};
        QCOMPARE(TranscriptExportService::buildWebVTT(segments),
                 QStringLiteral("WEBVTT\n\n") + timing + QStringLiteral("\nword"));
        // Returns instead of skipping, since the exact text has been verified by now and the
        // reader is only a second opinion.
        if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
            return;
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("out.vtt"));
        QVERIFY(TranscriptExportService()
                    .exportTranscript(transcriptOf(segments), TranscriptExportFormat::vtt, true, target)
                    .ok());
        const QList<ReadCue> cues = readByFfmpeg(target);
        QCOMPARE(cues.size(), 1);
        QVERIFY(cues.at(0).durationMs > 0);
        QCOMPARE(cues.at(0).text, QStringLiteral("word"));
    }

    void jsonHoldsEverySegment()
    {
        // Parses the output again, so key order and spacing are free to change while names, types
        // and values are fixed.
        const QJsonDocument document = QJsonDocument::fromJson(TranscriptExportService::buildJSON(kSegments).toUtf8());
        const QJsonObject root = document.object();
        QCOMPARE(root.size(), 3);
        // The export time differs on every run, so only its presence can be checked.
        QVERIFY(!root.value(QStringLiteral("export_time")).toString().isEmpty());
        QCOMPARE(root.value(QStringLiteral("total_segments")).toInteger(), 3);
        const QJsonArray items = root.value(QStringLiteral("segments")).toArray();
        QCOMPARE(items.size(), 3);
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QJsonObject item = items.at(i).toObject();
            const TranscriptSegment &s = kSegments.at(i);
            // Together with the null check below, this requires the confidence key to be present
            // even without a value: an absent key would read as undefined, not null.
            QCOMPARE(item.size(), 5);
            QCOMPARE(item.value(QStringLiteral("id")).toString(), s.id.toString(QUuid::WithoutBraces).toUpper());
            // JSON carries the times as numbers without adjustment. The third segment keeps its
            // start of -1.5, which the text formats turn into zero.
            QCOMPARE(item.value(QStringLiteral("start_time")).toDouble(), s.startTime);
            QCOMPARE(item.value(QStringLiteral("end_time")).toDouble(), s.endTime);
            QCOMPARE(item.value(QStringLiteral("text")).toString(), s.text);
            if (s.confidence)
                QCOMPARE(item.value(QStringLiteral("confidence")).toDouble(), *s.confidence);
            else
                QVERIFY(item.value(QStringLiteral("confidence")).isNull());
        }
    }

    void timeTexts_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<QString>("srt");
        QTest::newRow("zero") << 0.0 << QStringLiteral("00:00") << QStringLiteral("00:00:00,000");
        QTest::newRow("below one second") << 0.75 << QStringLiteral("00:00") << QStringLiteral("00:00:00,750");
        QTest::newRow("2.3 truncates to 299 ms") << 2.3 << QStringLiteral("00:02") << QStringLiteral("00:00:02,299");
        QTest::newRow("1 h 2 min 5.25 s") << 3725.25 << QStringLiteral("62:05") << QStringLiteral("01:02:05,250");
        // Neither form rolls over: 90061.5 s is 1501 minutes and 1 second, or 25 hours, 1 minute
        // and 1.5 seconds.
        QTest::newRow("past a day") << 90061.5 << QStringLiteral("1501:01") << QStringLiteral("25:01:01,500");
        QTest::newRow("negative") << -3.7 << QStringLiteral("00:00") << QStringLiteral("00:00:00,000");
        // Converting NaN or infinity to an integer is undefined in C++, so such values have to be
        // caught before the conversion. Both are shown as zero.
        QTest::newRow("not a number") << std::nan("") << QStringLiteral("00:00") << QStringLiteral("00:00:00,000");
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << QStringLiteral("00:00")
                                  << QStringLiteral("00:00:00,000");
    }

    void timeTexts()
    {
        QFETCH(double, seconds);
        QFETCH(QString, minutes);
        QFETCH(QString, srt);
        QCOMPARE(TranscriptExportService::minutesSeconds(seconds), minutes);
        // The caller chooses the character before the milliseconds: the comma gives the SRT form,
        // and WebVTT has a dot there.
        QCOMPARE(TranscriptExportService::clockTime(seconds, QLatin1Char(',')), srt);
    }

    void defaultLocationInTheDocumentsFolder_data()
    {
        QTest::addColumn<TranscriptExportFormat>("format");
        QTest::addColumn<QString>("extension");
        QTest::newRow("txt") << TranscriptExportFormat::txt << QStringLiteral("txt");
        QTest::newRow("srt") << TranscriptExportFormat::srt << QStringLiteral("srt");
        QTest::newRow("vtt") << TranscriptExportFormat::vtt << QStringLiteral("vtt");
        QTest::newRow("json") << TranscriptExportFormat::json << QStringLiteral("json");
        // The one format whose extension differs from the name of its enumerator.
        QTest::newRow("markdown") << TranscriptExportFormat::markdown << QStringLiteral("md");
    }

    void defaultLocationInTheDocumentsFolder()
    {
        QFETCH(TranscriptExportFormat, format);
        QFETCH(QString, extension);
        QTemporaryDir documents;
        // No target is passed, so the service has to build the file name itself inside the folder
        // given to its constructor.
        const TranscriptExportResult result =
            TranscriptExportService(documents.path()).exportTranscript(transcriptOf(kSegments), format, true);
        QVERIFY(result.ok());
        QCOMPARE(QFileInfo(result.value()).absolutePath(), QFileInfo(documents.path()).absoluteFilePath());
        // The name consists of the prefix, the first eight digits of the video id, a number with a
        // fraction and the extension. The number varies, so only its shape is checked.
        QVERIFY2(QRegularExpression(QStringLiteral("^transcript_3F2A9C1E_\\d+\\.\\d+\\.") + extension
                                    + QLatin1Char('$'))
                     .match(QFileInfo(result.value()).fileName())
                     .hasMatch(),
                 qPrintable(result.value()));
        // The exported file must be alone in the folder, with no temporary file left beside it.
        QCOMPARE(QDir(documents.path()).entryList(QDir::Files).size(), 1);
    }

    void replacesAnExistingTarget()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("t.txt"));
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older, longer export that must not survive in part");
        // Closing flushes the old bytes to disk, so the export really meets an existing file. The
        // new content is a single letter, and an overwrite without truncation would leave the rest
        // of the old sentence behind it.
        old.close();
        QVERIFY(TranscriptExportService()
                    .exportTranscript(transcriptOf(kSegments.mid(0, 1)), TranscriptExportFormat::txt, false, target)
                    .ok());
        QCOMPARE(contentOf(target), QByteArray("A"));
    }

    // The file-size limit stops the write part-way; the export reports it and the old
    // file stays exactly as it was.
    void shortWriteIsReportedAndKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("t.txt"));
        const QByteArray oldContent = "the export of last week";
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(oldContent);
        old.close();
        // With its time the first text takes 52 bytes in UTF-8, as the Chinese characters need
        // three each. With two line feeds between segments, all 200 come to about 11 KB, well
        // above the limit of 4096 bytes set below.
        QList<TranscriptSegment> many;
        // Under the 16 KB that Qt buffers before writing, over the limit: the write itself "succeeds".
        for (int i = 0; i < 200; ++i)
            many.append(segment(i, i + 1, QStringLiteral("第 %1 句，足够长的一段文字").arg(i), 0.9));

        // By default this signal ends the process when a file grows past the limit. Ignored, it
        // lets the write fail with an error that the service can report, so this has to happen
        // before the limit is lowered.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &previous) == 0);
        // Only the soft limit changes. The hard limit stays, because a process without privileges
        // could not raise it again afterwards.
        rlimit limited = previous;
        limited.rlim_cur = 4096;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &limited) == 0);
        const TranscriptExportResult result =
            TranscriptExportService().exportTranscript(transcriptOf(many), TranscriptExportFormat::txt, true, target);
        ::setrlimit(RLIMIT_FSIZE, &previous);
        // The limit and then the handler are restored before the first check on the result. A
        // failing check leaves the function at once, and later tests would otherwise run with a 4
        // KB limit on every file they write.
        std::signal(SIGXFSZ, previousHandler);

        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), TranscriptExportError::Kind::fileAccessError);
        QCOMPARE(contentOf(target), oldContent);
        // The old file must also be the only entry left, so a partly written new one may not
        // remain next to it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("t.txt")});
    }

    void failuresWriteNothing()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("t.txt"));
        // An empty transcript is refused as invalid data, and the target must not exist
        // afterwards, not even as an empty file.
        const TranscriptExportResult empty =
            TranscriptExportService().exportTranscript(transcriptOf({}), TranscriptExportFormat::srt, true, target);
        QVERIFY(!empty.ok());
        QCOMPARE(empty.error().kind(), TranscriptExportError::Kind::invalidData);
        QCOMPARE(empty.error().description(), QStringLiteral("无效的转录数据"));
        QVERIFY(!QFileInfo::exists(target));

        // The folder is missing below the temporary one, so the final listing would also show it
        // if the service had created it.
        const TranscriptExportResult noFolder =
            TranscriptExportService(dir.filePath(QStringLiteral("missing")))
                .exportTranscript(transcriptOf(kSegments), TranscriptExportFormat::txt, true);
        QVERIFY(!noFolder.ok());
        QCOMPARE(noFolder.error().kind(), TranscriptExportError::Kind::fileAccessError);
        // Only the fixed beginning is compared, leaving the detail after the colon open.
        QVERIFY(noFolder.error().description().startsWith(QStringLiteral("文件访问错误：")));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
};

// Supplies a main function with a core application and no GUI, so the tests need no display. The
// moc output is included at the end because Q_OBJECT is used in a source file, and the generated
// code needs the complete class.
QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
