/*
 * Checks the decisions behind the study panels, and the copy and export actions they start,
 * without loading QML. The table-driven tests pass plain values to PanelRules and compare the
 * screen, text or flag that comes back. The export tests follow one path: exportSegments() accepts
 * or refuses at once, the exporter's work runs off the calling thread, and the outcome returns
 * through the event loop as a path or failure, a log line and, on success, a call to the reveal
 * callback. They must therefore keep the event loop running before they look at the outcome. The
 * clipboard is shared by the whole process, so tests that expect it untouched put known text there
 * first.
 */
#include "AssistantFixtures.h"
#include "Fifo.h"
#include "GuiGapRecorder.h"
#include "LogCapture.h"
#include "ProductionState.h"
#include "RecordingExporter.h"
#include "TestDatabase.h"
#include "assistant_vm/SummaryViewModel.h"
#include "app/AppState.h"
#include "database/ProjectRepository.h"
#include "database/SubtitleRepository.h"
#include "database/SummaryRepository.h"
#include "database/TranscriptRepository.h"
#include "database/VideoRepository.h"
#include "media_vm/TranscriptViewModel.h"
#include "model/NotificationCenter.h"
#include "views/panels/PanelRules.h"
#include "views/panels/TranscriptActions.h"
#include "views/panels/TranscriptSegmentModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

using kv::PanelRules;

namespace {

// Each segment lasts exactly one second, so a start of 65 gives the range 01:05 to 01:06 that the
// export tests look for. The id is fresh on each call, so two calls with the same text still give
// different segments.
kv::TranscriptSegment segment(double start, const QString &text)
{
    kv::TranscriptSegment s;
    s.id = QUuid::createUuid();
    s.startTime = start;
    s.endTime = start + 1;
    s.text = text;
    return s;
}

// Written in upper case, while QUuid::toString() gives lower case. Tests that pass one of these to
// setVideoId() and export for its QUuid therefore also show that the two spellings are taken as
// the same video.
const QString videoA = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000000");
const QString videoB = QStringLiteral("BBBBBBBB-0000-0000-0000-000000000000");

// Starts an export and waits for its outcome; false when none started or came.
bool exportAndWait(kv::TranscriptActions &actions, const QUuid &video, const QList<kv::TranscriptSegment> &segments,
                   const kv::TranscriptExporter &exporter)
{
    // A refused export never sets the busy flag, so without this early return the wait below would
    // end at once and be taken for a finished export.
    if (!actions.exportSegments(video, segments, exporter))
        return false;
    // qWaitFor runs the event loop, through which the outcome is delivered. Blocking here instead
    // would keep it from arriving.
    return QTest::qWaitFor([&] { return !actions.isExporting(); }, 10000);
}

// An export into a folder whose writes block: the file is opened as written, and this one is
// a FIFO, whose open for writing waits until something reads it.
struct BlockingOpenExporter : kv::TranscriptExporter
{
    explicit BlockingOpenExporter(QString path)
        : target(std::move(path))
    { }

    QString target;

    // Only builds the work; nothing touches the file until the returned function is called.
    Work exportWork(const kv::Transcript &transcript) const override
    {
        // Captures copies of the path and the transcript, so the work does not depend on the
        // exporter or the caller's transcript while it runs on another thread.
        return [target = target, transcript]() -> kv::TranscriptExportResult {
            QFile file(target);
            // With a FIFO as target, the thread running the work stops in this call until a reader
            // has opened the other end.
            if (!file.open(QIODevice::WriteOnly))
                return kv::TranscriptExportError{kv::TranscriptExportError::Kind::fileAccessError, file.errorString()};
            file.write(kv::TranscriptExportService::buildPlainText(transcript.segments, true).toUtf8());
            // The file is closed when the lambda returns, and that close is what lets the FIFO's
            // reader see the end of the data.
            return target;
        };
    }
};

// The reader that lets a FIFO's writer go on, arriving late: it opens the FIFO without waiting
// after `delay`, on a thread of its own, and keeps it open until read.
class LateFifoReader
{
public:
    // The thread starts inside the initialiser list and writes m_fd, so m_fd has to be initialised
    // by then. Members are initialised in the order they are declared, which is why m_fd stands
    // before m_thread.
    LateFifoReader(const QString &path, std::chrono::milliseconds delay)
        : m_thread([this, path, delay] {
            std::this_thread::sleep_for(delay);
            // With O_NONBLOCK, opening a FIFO for reading succeeds at once even when nobody is
            // writing, so this thread cannot get stuck if the export never starts. The open is
            // also what releases a writer that is already waiting.
            m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
        })
    { }
    // Joins before closing, because the thread may not have set m_fd yet, and destroying a
    // std::thread that is still joinable ends the program. If a test stops early, this waits out
    // the delay, so the FIFO still gets opened and a waiting writer is let go.
    ~LateFifoReader()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // What the writer wrote, once it has closed the FIFO.
    QByteArray readAll()
    {
        // After the join m_fd is final. The destructor tests joinable() again, so joining here
        // first does no harm.
        if (m_thread.joinable())
            m_thread.join();
        QByteArray bytes;
        char buffer[4096];
        // Reads until the end of the data (0) or an error (-1). The descriptor does not block, so
        // a call made while the writer still has the FIFO open would return only what has arrived
        // so far. If the open failed, m_fd is still -1 and the result is empty.
        for (ssize_t n; m_fd >= 0 && (n = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, n);
        return bytes;
    }

private:
    // -1 means not opened, either because the delay is still running or because the open failed.
    std::atomic<int> m_fd{-1};
    std::thread m_thread;
};

} // namespace

class PanelRulesTest : public QObject
{
    Q_OBJECT

private slots:
    // The rows fix the order of the rules. Without a selected video the screen is NoVideo, even
    // while a run goes on. A run then shows the transcript screen whatever is held. Otherwise the
    // transcript must belong to the selected video and have segments: 7 segments of B with A
    // selected still give Start.
    void transcriptScreen_data()
    {
        QTest::addColumn<QString>("player");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("transcriptVideo");
        QTest::addColumn<int>("segments");
        QTest::addColumn<bool>("transcribing");
        QTest::addColumn<PanelRules::TranscriptScreen>("expected");

        using S = PanelRules::TranscriptScreen;
        QTest::newRow("nothing anywhere") << ""
                                          << ""
                                          << "" << 0 << false << S::NoVideo;
        QTest::newRow("nothing shown while a run goes on") << ""
                                                           << "" << videoA << 3 << true << S::NoVideo;
        // A new or deleted project leaves nothing selected; the player's video is not offered.
        QTest::newRow("player on A, nothing selected") << videoA << ""
                                                       << "" << 0 << false << S::NoVideo;
        QTest::newRow("player on A with its transcript, nothing selected")
            << videoA << "" << videoA << 4 << false << S::NoVideo;
        QTest::newRow("selected only, no transcript") << "" << videoB << "" << 0 << false << S::Start;
        QTest::newRow("selected with its transcript") << "" << videoB << videoB << 4 << false << S::Transcript;
        // The player still holds A while B opens: the panel is B's.
        QTest::newRow("player on A, B selected holding B's transcript")
            << videoA << videoB << videoB << 4 << false << S::Transcript;
        QTest::newRow("player on A, B selected, A's transcript")
            << videoA << videoB << videoA << 4 << false << S::Start;
        QTest::newRow("segments of another video") << "" << videoA << videoB << 7 << false << S::Start;
        QTest::newRow("the right video without segments") << "" << videoA << videoA << 0 << false << S::Start;
        QTest::newRow("transcribing without segments") << "" << videoA << videoA << 0 << true << S::Transcript;
        QTest::newRow("transcribing while holding another video")
            << "" << videoA << videoB << 0 << true << S::Transcript;
    }

    void transcriptScreen()
    {
        QFETCH(QString, player);
        QFETCH(QString, selected);
        QFETCH(QString, transcriptVideo);
        QFETCH(int, segments);
        QFETCH(bool, transcribing);
        QFETCH(PanelRules::TranscriptScreen, expected);
        Q_UNUSED(player); // the panel is about the selected video, whatever the player holds
        QCOMPARE(PanelRules::transcriptScreen(selected, transcriptVideo, segments, transcribing), expected);
    }

    // Export needs segments and no run in progress. Three segments of a running transcription are
    // only part of the text, so they are not offered.
    void exportOffered_data()
    {
        QTest::addColumn<int>("segments");
        QTest::addColumn<bool>("transcribing");
        QTest::addColumn<bool>("offered");
        QTest::newRow("finished transcript") << 3 << false << true;
        QTest::newRow("part of a running transcription") << 3 << true << false;
        QTest::newRow("run started, nothing yet") << 0 << true << false;
        QTest::newRow("nothing at all") << 0 << false << false;
    }

    void exportOffered()
    {
        QFETCH(int, segments);
        QFETCH(bool, transcribing);
        QFETCH(bool, offered);
        QCOMPARE(PanelRules::exportOffered(segments, transcribing), offered);
    }

    // A key that was never tested counts as ready, so the user is not held up by the test; only a
    // failed test takes that away. An empty key is never ready, even with a passed result left
    // over. The key is not trimmed: three blanks count as one.
    void readyTest_data()
    {
        QTest::addColumn<QString>("key");
        using Result = kv::SettingsViewModel::KeyTestOutcome;
        QTest::addColumn<Result>("tested");
        QTest::addColumn<bool>("ready");
        QTest::newRow("empty, never tested") << "" << Result::Untested << false;
        QTest::newRow("empty, passed") << "" << Result::Passed << false;
        QTest::newRow("blanks count as a key") << "   " << Result::Untested << true;
        QTest::newRow("key never tested") << "sk-1" << Result::Untested << true;
        QTest::newRow("key passed") << "sk-1" << Result::Passed << true;
        QTest::newRow("key failed") << "sk-1" << Result::Failed << false;
    }

    void readyTest()
    {
        QFETCH(QString, key);
        QFETCH(kv::SettingsViewModel::KeyTestOutcome, tested);
        QFETCH(bool, ready);
        QCOMPARE(PanelRules::isAIReady(key, tested), ready);
    }

    // Every combination of the inputs, checked against the order in which the rules apply.
    void summaryScreenAllCombinations()
    {
        using S = PanelRules::SummaryScreen;
        // Nine statuses, with the empty one standing for no video, and four flags give 9 x 16 =
        // 144 combinations. Each of the four states appears in two spellings, such as "running"
        // and "in_progress", and both must lead to the same screen.
        const QStringList statuses{QString(),     "idle",        "running",   "done",  "error",
                                   "not_started", "in_progress", "completed", "failed"};
        // The screens for a video without transcript content. A finished status gives
        // EmptyTranscript here, because the run ended and still left nothing to summarise.
        const QHash<QString, S> stateScreens{
            {QString(), S::SelectVideo},     {"idle", S::TranscriptRequired},  {"not_started", S::TranscriptRequired},
            {"running", S::Transcribing},    {"in_progress", S::Transcribing}, {"error", S::TranscriptFailed},
            {"failed", S::TranscriptFailed}, {"done", S::EmptyTranscript},     {"completed", S::EmptyTranscript},
        };
        for (bool ready : {false, true})
            for (bool videoContent : {false, true})
                for (const QString &status : statuses)
                    for (bool content : {false, true})
                        for (bool loading : {false, true}) {
                            // The expected screen is worked out in order of precedence: readiness
                            // first, then whether the video has transcript content, then a loaded
                            // summary, and the loading flag last. With ready and videoContent
                            // false, for example, the answer is Onboarding whatever the status
                            // says.
                            S expected;
                            if (!ready)
                                expected = S::Onboarding;
                            else if (!videoContent)
                                expected = stateScreens.value(status);
                            else if (content)
                                expected = S::Content;
                            else
                                expected = loading ? S::Generating : S::Ready;
                            const S got = PanelRules::summaryScreen(ready, videoContent, status, content, loading);
                            // Fails with all five inputs in the message, since a plain comparison
                            // inside five nested loops would not tell which combination went
                            // wrong.
                            if (got != expected)
                                QFAIL(qPrintable(
                                    QStringLiteral("ready %1 videoContent %2 status '%3' content %4 loading %5")
                                        .arg(ready)
                                        .arg(videoContent)
                                        .arg(status)
                                        .arg(content)
                                        .arg(loading)));
                        }
    }

    void summaryScreenExamples()
    {
        using S = PanelRules::SummaryScreen;
        // A loaded summary is not shown for a video without transcript content.
        QCOMPARE(PanelRules::summaryScreen(true, false, QStringLiteral("done"), true, false), S::EmptyTranscript);
        // The busy flag counts only when no summary is loaded.
        QCOMPARE(PanelRules::summaryScreen(true, true, QStringLiteral("done"), true, true), S::Content);
        // A status we cannot read still asks for a transcript instead of claiming no video.
        QCOMPARE(PanelRules::summaryScreen(true, false, QStringLiteral("weird"), false, false), S::TranscriptRequired);
    }

    // The first flag decides: when it is set the stage is Extracting whatever the second says, as
    // (true, true) shows. The second flag counts only when the first is off, and with neither set
    // the stage is Preparing.
    void progressStage()
    {
        using S = PanelRules::Stage;
        QCOMPARE(PanelRules::progressStage(false, false), S::PreparingStage);
        QCOMPARE(PanelRules::progressStage(true, false), S::ExtractingStage);
        QCOMPARE(PanelRules::progressStage(true, true), S::ExtractingStage);
        QCOMPARE(PanelRules::progressStage(false, true), S::TranscribingStage);
    }

    // The piece bar counts the pieces that have ended, as the run's percentage does.
    void piecesDone_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("done");
        // The current piece is still running and does not count, so 1 of 1 gives 0 and 3 of 10
        // gives 2. The result also stays between 0 and the total: 0 of 10 gives 0 rather than -1,
        // and 12 of 10 gives 10 rather than 11.
        QTest::newRow("the only piece runs") << 1 << 1 << 0;
        QTest::newRow("third of ten runs") << 3 << 10 << 2;
        QTest::newRow("last of ten runs") << 10 << 10 << 9;
        QTest::newRow("no piece started yet") << 0 << 10 << 0;
        QTest::newRow("a count past the total") << 12 << 10 << 10;
    }
    void piecesDone()
    {
        QFETCH(int, current);
        QFETCH(int, total);
        QFETCH(int, done);
        QCOMPARE(PanelRules::piecesDone(current, total), done);
    }

    void transcriptCopyText_data()
    {
        QTest::addColumn<QList<kv::TranscriptSegment>>("segments");
        QTest::addColumn<QString>("expected");
        // Seconds are cut, not rounded, so 65.9 becomes 01:05. Minutes run on past an hour: 3725 s
        // is 62 x 60 + 5, hence 62:05. Lines are joined by a break, with none after the last.
        QTest::newRow("minutes not wrapped at an hour")
            << QList{segment(0.4, "a"), segment(65.9, "b"), segment(3725, "c")}
            << QStringLiteral("[00:00] a\n[01:05] b\n[62:05] c");
        // A start before zero is shown as 00:00, so no minus sign gets into the copied text.
        QTest::newRow("negative start") << QList{segment(-3.5, "x")} << QStringLiteral("[00:00] x");
        // Markup and tabs pass through unescaped, because the text goes to the clipboard as plain
        // text. A segment without words still gets its own line with the time.
        QTest::newRow("text kept as it is") << QList{segment(1, "<b>bold</b>\tand tab"), segment(2, "")}
                                            << QStringLiteral("[00:01] <b>bold</b>\tand tab\n[00:02] ");
        QTest::newRow("none") << QList<kv::TranscriptSegment>() << QString();
    }

    void transcriptCopyText()
    {
        QFETCH(QList<kv::TranscriptSegment>, segments);
        QFETCH(QString, expected);
        QCOMPARE(PanelRules::transcriptCopyText(segments), expected);
    }

    void summaryCopyText_data()
    {
        QTest::addColumn<QString>("overview");
        QTest::addColumn<QStringList>("keyPoints");
        QTest::addColumn<QStringList>("actionItems");
        // A QVariant, so that a row can expect no text at all: an invalid variant stands for an
        // empty optional, which is not the same as an empty string.
        QTest::addColumn<QVariant>("expected");
        // Each part is a heading followed by its content, and empty parts are left out along with
        // their heading. The overview and the key points end with a blank line; the action items,
        // being last, end with a single break.
        QTest::newRow("all three parts") << "O" << QStringList{"k1", "k2"} << QStringList{"a1"}
                                         << QVariant(QStringLiteral("OV\nO\n\nKP\n1. k1\n2. k2\n\nAI\n1. a1\n"));
        QTest::newRow("overview only") << "O" << QStringList() << QStringList()
                                       << QVariant(QStringLiteral("OV\nO\n\n"));
        QTest::newRow("action items only")
            << "" << QStringList() << QStringList{"a1", "a2"} << QVariant(QStringLiteral("AI\n1. a1\n2. a2\n"));
        // Numbers come from the position in the list, not from looking the text up, which would
        // give both equal points the number 1.
        QTest::newRow("equal key points both numbered") << "" << QStringList{"same", "same"} << QStringList()
                                                        << QVariant(QStringLiteral("KP\n1. same\n2. same\n\n"));
        // Only an empty overview is left out. A single space counts as content and keeps its
        // heading.
        QTest::newRow("blank overview is content")
            << " " << QStringList() << QStringList() << QVariant(QStringLiteral("OV\n \n\n"));
        QTest::newRow("nothing") << "" << QStringList() << QStringList() << QVariant();
    }

    void summaryCopyText()
    {
        QFETCH(QString, overview);
        QFETCH(QStringList, keyPoints);
        QFETCH(QStringList, actionItems);
        QFETCH(QVariant, expected);
        // The headings are passed in, so short fixed ones can stand in for the translated words
        // and the expected texts hold in any language.
        const auto text = PanelRules::summaryCopyText(overview, keyPoints, actionItems, {"OV", "KP", "AI"});
        // Whether there is a text is compared first; the content check below runs only when there
        // is one and could not notice a missing text by itself.
        QCOMPARE(text.has_value(), expected.isValid());
        if (text)
            QCOMPARE(*text, expected.toString());
    }

    void summaryCopyLeavesClipboardWhenEmpty()
    {
        // Known text goes in first, so the check after the refused copy can tell an untouched
        // clipboard from one that was cleared.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        LogCapture output;
        QVERIFY(!kv::SummaryActions::copyAll(QString(), {}, {}));
        const QStringList lines = output.finish();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first().startsWith(QStringLiteral("✅ ")));

        QVERIFY(kv::SummaryActions::copyAll(QStringLiteral("O"), {QStringLiteral("k")}, {}));
        // Looks only for the overview between its line breaks: copyAll() supplies the headings
        // itself, and their words depend on the language.
        QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("\nO\n\n")));
    }

    void fill_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two in order") << "第 %1/%2 段" << QVariantList{3, 10} << "第 3/10 段";
        QTest::newRow("reordered") << "%2 of %1" << QVariantList{"a", "b"} << "b of a";
        // Values must go in during a single pass. Chained QString::arg() calls would first turn
        // this into "%2 and %2" and then into "x and x", replacing a marker that came from the
        // user's data.
        QTest::newRow("a value holding a marker stays") << "%1 and %2" << QVariantList{"%2", "x"} << "%2 and x";
        // A text lookup that finds nothing gives back its key, which holds no markers; the value
        // is then dropped and the key shown as it is.
        QTest::newRow("missing key: no markers")
            << "transcript.duration" << QVariantList{"1分"} << "transcript.duration";
        // %3 has no value and stays visible, and the percent sign at the end, with no digit after
        // it, is ordinary text.
        QTest::newRow("marker without value kept") << "%1 %3 100%" << QVariantList{"a"} << "a %3 100%";
    }

    void fill()
    {
        QFETCH(QString, format);
        QFETCH(QVariantList, values);
        QFETCH(QString, expected);
        QCOMPARE(PanelRules::fill(format, values), expected);
    }

    // Each case has its own capture, so the lines of one report cannot be counted in the next. A
    // mismatch gives four lines, the last naming the video that is used, which is the selected
    // one.
    void videoMismatchLog()
    {
        {
            LogCapture output;
            PanelRules::reportVideoMismatch(videoA, QStringLiteral("Title A"), videoB, QStringLiteral("Title B"));
            QCOMPARE(output.finish(),
                     (QStringList{QStringLiteral("⚠️ 视频状态不一致:"),
                                  QStringLiteral("  playerViewModel.currentVideo: Title A"),
                                  QStringLiteral("  appState.selectedVideo: Title B"),
                                  QStringLiteral("  最终使用: Title B")}));
        }
        {
            LogCapture output;
            // A player without a video is reported as "nil", and the selected video is still the
            // one used.
            PanelRules::reportVideoMismatch(QString(), QString(), videoB, QStringLiteral("Title B"));
            const QStringList lines = output.finish();
            QCOMPARE(lines.value(1), QStringLiteral("  playerViewModel.currentVideo: nil"));
            QCOMPARE(lines.value(3), QStringLiteral("  最终使用: Title B"));
        }
        // One capture covers both calls, neither of which may log: no video on either side, and
        // the same video on both, count as agreement.
        LogCapture output;
        PanelRules::reportVideoMismatch(QString(), QString(), QString(), QString());
        PanelRules::reportVideoMismatch(videoA, QStringLiteral("A"), videoA, QStringLiteral("A"));
        QVERIFY(output.finish().isEmpty());
    }

    // An empty result means there is nothing to send. Only the ends are trimmed, so a question
    // written over several lines keeps its shape.
    void questionToSend_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("spaces only") << "   "
                                     << "";
        QTest::newRow("line breaks and tabs only") << "\n\t \r\n"
                                                   << "";
        QTest::newRow("trimmed both ends") << "  what is it? \n"
                                           << "what is it?";
        QTest::newRow("inner breaks kept") << "a\nb"
                                           << "a\nb";
    }

    void questionToSend()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QCOMPARE(PanelRules::questionToSend(typed), sent);
    }

    // A growing transcript appends rows; a changed row is updated; nothing is reset.
    void segmentRowsChangeInPlace()
    {
        kv::TranscriptSegmentModel rows;
        // Checks the model against Qt's rules for item models on each change, so a wrong row range
        // in an insert or remove signal fails the test even where no spy looks at it.
        QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
        // The segments are made once and then copied with mid(), so their ids stay the same from
        // one apply() to the next; only the text or the number of rows differs.
        QList segments{segment(0, "a"), segment(10, "b"), segment(20, "c")};
        rows.apply(segments.mid(0, 2));
        rows.apply(segments);
        // The first apply() inserts rows 0 and 1 as one block and the second adds row 2 alone.
        // Arguments 1 and 2 of rowsInserted are the first and last new row, so both are 2 here.
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(inserted.last().at(1).toInt(), 2);
        QCOMPARE(inserted.last().at(2).toInt(), 2);
        QVERIFY(changed.isEmpty());

        // One apply() with both a changed text and a new row at the end: the change must be
        // announced for row 1 alone, and the new segment must arrive as row 3.
        segments[1].text = QStringLiteral("b2");
        segments.append(segment(30, "d"));
        rows.apply(segments);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().at(0).toModelIndex().row(), 1);
        QCOMPARE(changed.last().at(1).toModelIndex().row(), 1);
        QCOMPARE(rows.data(rows.index(1), kv::TranscriptSegmentModel::TextRole).toString(), QStringLiteral("b2"));
        QCOMPARE(rows.data(rows.index(3), kv::TranscriptSegmentModel::FormattedStartTimeRole).toString(),
                 QStringLiteral("00:30"));

        // Shrinking from four rows to one is announced as a single removal of rows 1 to 3, not row
        // by row.
        rows.apply(segments.mid(0, 1));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(rows.rowCount(), 1);
        QVERIFY(reset.isEmpty());
    }

    // The summary tab's status line is a looked-up text: a language switch says it again.
    void summaryStatusLineFollowsLanguage()
    {
        kv::test::ServiceFixture services;
        TestDatabase database;
        kv::SummaryViewModel summary(services.summary, std::make_shared<kv::SummaryRepository>(*database.db),
                                     database.db->dbQueue(), services.lookup());
        QSignalSpy changed(&summary, &kv::SummaryViewModel::lastUpdatedChanged);
        // The spy is read straight after the post, without running the event loop, so the view
        // model has to react within the call.
        kv::NotificationCenter::instance().post(QStringLiteral("languageDidChange"));
        QCOMPARE(changed.count(), 1);
    }

    void copySegmentsPutsLinesOnClipboard()
    {
        // Copying reveals no file, so the callback does nothing.
        kv::TranscriptActions actions([](const QString &) {});
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QVERIFY(!actions.copySegments({}));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        // The start of 62.5 s is cut to 01:02, as in the rule for copied text.
        QVERIFY(actions.copySegments({segment(61, "one"), segment(62.5, "two")}));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("[01:01] one\n[01:02] two"));
    }

    void exportRevealsWrittenFileOrShowsFailure()
    {
        kvtest::RecordingExporter exporter;
        exporter.path = QStringLiteral("/docs/transcript_x.txt");
        // The exporter records the transcript it is handed, so an empty value here shows that the
        // exporter was never asked.
        std::optional<kv::Transcript> &exported = exporter.exported;
        // Switches the exporter between failing and succeeding, so one actions object goes through
        // failure, success and failure again and the changes between them can be checked.
        const auto fail = [&](bool failing) {
            if (failing)
                exporter.failure = kv::TranscriptExportError{kv::TranscriptExportError::Kind::fileAccessError,
                                                             QStringLiteral("disk full")};
            else
                exporter.failure.reset();
        };
        QStringList revealed;
        kv::TranscriptActions actions([&](const QString &path) { revealed.append(path); });
        QSignalSpy failureChanged(&actions, &kv::TranscriptActions::exportFailureChanged);
        QSignalSpy pathChanged(&actions, &kv::TranscriptActions::exportedPathChanged);
        const QUuid video = QUuid::createUuid();
        const QList segments{segment(1, "hello"), segment(2, "world")};

        // Nothing to export: the service is not even asked.
        QVERIFY(!actions.exportSegments(QUuid(), segments, exporter));
        QVERIFY(!actions.exportSegments(video, {}, exporter));
        QVERIFY(!exported);

        fail(true);
        {
            LogCapture output;
            QVERIFY(exportAndWait(actions, video, segments, exporter));
            const QStringList lines = output.finish();
            QCOMPARE(lines.size(), 1);
            QVERIFY(lines.first().startsWith(QStringLiteral("❌ ")));
            // The log line ends with the very message the panel shows, so the two cannot drift
            // apart.
            QVERIFY(lines.first().endsWith(QStringLiteral(": ") + actions.exportFailure()));
        }
        QVERIFY(revealed.isEmpty());
        QVERIFY(actions.exportFailure().contains(QStringLiteral("disk full")));
        QCOMPARE(failureChanged.count(), 1);
        QCOMPARE(actions.exportedPath(), QString());
        // The path was empty before the failure and still is, so no change may be announced.
        QCOMPARE(pathChanged.count(), 0);

        fail(false);
        {
            LogCapture output;
            QVERIFY(exportAndWait(actions, video, segments, exporter));
            const QStringList lines = output.finish();
            QCOMPARE(lines.size(), 1);
            QVERIFY(lines.first().startsWith(QStringLiteral("✅ ")));
            QVERIFY(lines.first().endsWith(QStringLiteral(": /docs/transcript_x.txt")));
        }
        QCOMPARE(revealed, QStringList{QStringLiteral("/docs/transcript_x.txt")});
        QCOMPARE(actions.exportFailure(), QString());
        // The second change is the success clearing the earlier message; without it the panel
        // would show a failure beside the new path.
        QCOMPARE(failureChanged.count(), 2);
        // The panel names the written file whether or not a file manager showed it.
        QCOMPARE(actions.exportedPath(), QStringLiteral("/docs/transcript_x.txt"));
        QCOMPARE(pathChanged.count(), 1);

        // A later failure replaces the path: the panel never shows a stale success.
        fail(true);
        {
            LogCapture output;
            QVERIFY(exportAndWait(actions, video, segments, exporter));
        }
        QCOMPARE(actions.exportedPath(), QString());
        // The first change set the path and the second cleared it.
        QCOMPARE(pathChanged.count(), 2);
        QVERIFY(!actions.exportFailure().isEmpty());
        // Still the one file from the successful export: a failure never calls the reveal
        // callback.
        QCOMPARE(revealed.size(), 1);
        fail(false);

        // Checks the transcript put together from the loose segments: their texts are joined with
        // a space, language and confidence stay unset because nothing supplied them, and it gets
        // an id of its own instead of borrowing the video's.
        QCOMPARE(exported->videoID, video);
        QCOMPARE(exported->segments.size(), 2);
        QCOMPARE(exported->fullText, std::optional<QString>(QStringLiteral("hello world")));
        QVERIFY(!exported->language);
        QVERIFY(!exported->confidence);
        QVERIFY(exported->id != video && !exported->id.isNull());
    }

    // A Documents folder whose writes block (a network mount that went away) holds up neither
    // the thread nor what the panel says: it says it is exporting until the write ends, then
    // names the file and shows it; a second export waits for the first.
    void exportBlockedInOpenLeavesTheThreadFree()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("transcript.txt"));
        QVERIFY(kvtest::makeFifo(target));
        BlockingOpenExporter exporter(target);
        QStringList revealed;
        kv::TranscriptActions actions([&](const QString &path) { revealed.append(path); });
        QSignalSpy exporting(&actions, &kv::TranscriptActions::exportingChanged);
        const QUuid video = QUuid::createUuid();

        kvtest::GuiGapRecorder gaps;
        gaps.start();
        const std::chrono::milliseconds block(3000); // what a write on this thread would stop it for
        // The reader's delay starts to count before the export does. The export's open then waits
        // for nearly the full 3 s, which is long enough to show up clearly if it ran on this
        // thread.
        LateFifoReader reader(target, block);
        // Has to return while the FIFO is still unread; accepting the export must not depend on
        // the file being opened.
        QVERIFY(actions.exportSegments(video, {segment(65, "hi")}, exporter));
        QVERIFY(actions.isExporting());
        // A second export for the same video is refused, not queued, so the FIFO receives only the
        // first text.
        QVERIFY(!actions.exportSegments(video, {segment(65, "again")}, exporter));
        // 300 ms is a tenth of the reader's delay, so the write is surely still waiting, and the
        // event loop gets the chance to deliver an outcome that came too early.
        QTest::qWait(300);
        QVERIFY(actions.isExporting());
        QCOMPARE(actions.exportedPath(), QString());
        QVERIFY(revealed.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!actions.isExporting(), 10000);
        gaps.stop();
        // The limit is derived from the 3 s block, so the check tells a thread that waited for the
        // write from the ordinary pauses of a busy machine.
        QVERIFY2(gaps.longestMs() < kvtest::GuiGapRecorder::boundFor(block.count()),
                 QByteArray::number(gaps.longestMs()));
        // Once on and once off; the refused second export must not announce anything.
        QCOMPARE(exporting.count(), 2);
        QCOMPARE(actions.exportedPath(), target);
        QCOMPARE(revealed, QStringList{target});
        // The reader has kept its end open, so the text is still in the FIFO after the writer has
        // closed it. The segment starts at 65 s and lasts one second, which gives the range shown.
        QCOMPARE(reader.readAll(), QByteArray("[01:05 - 01:06] hi"));
    }

    // Another video shown while an export is written: its outcome is not said under that
    // video, which can be exported at once; the first export is still logged and shown.
    void exportOutcomeStaysWithItsVideo()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("transcript.txt"));
        QVERIFY(kvtest::makeFifo(target));
        BlockingOpenExporter blocked(target);
        kvtest::RecordingExporter quick;
        quick.path = QStringLiteral("/docs/transcript_b.txt");
        QStringList revealed;
        kv::TranscriptActions actions([&](const QString &path) { revealed.append(path); });
        actions.setVideoId(videoA);
        // Half a second is meant to cover the switch to the other video and its quick export; only
        // then does the first export get to finish.
        LateFifoReader reader(target, std::chrono::milliseconds(500));
        LogCapture output;
        QVERIFY(actions.exportSegments(QUuid::fromString(videoA), {segment(1, "a")}, blocked));
        // Showing B makes the actions report on B, which has no export running. A's export goes on
        // in the background.
        actions.setVideoId(videoB);
        QVERIFY(!actions.isExporting());
        QVERIFY(exportAndWait(actions, QUuid::fromString(videoB), {segment(1, "b")}, quick));
        QCOMPARE(actions.exportedPath(), quick.path);
        // Waits on the reveal callback, since isExporting() speaks for B and says nothing about
        // A's write.
        QTRY_COMPARE_WITH_TIMEOUT(revealed.size(), 2, 10000);
        // The order shows that the quick export did not wait for the blocked one: B's file is
        // revealed first, although A's export was started earlier.
        QCOMPARE(revealed, (QStringList{quick.path, target}));
        // A's late success must not replace the path shown under B.
        QCOMPARE(actions.exportedPath(), quick.path);
        const QStringList lines = output.finish();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.last().endsWith(QStringLiteral(": ") + target));
    }

    // The panel builds its actions from QML alone: the export goes through the exporter handed
    // to the transcript view model, whose refusal the panel shows.
    void exportFromThePanelUsesTheViewModelsExporter_data()
    {
        QTest::addColumn<bool>("written");
        QTest::newRow("written") << true;
        QTest::newRow("refused by the exporter") << false;
    }

    void exportFromThePanelUsesTheViewModelsExporter()
    {
        QFETCH(bool, written);
        TestDatabase database;
        kv::Project project;
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("p");
        project.createdAt = project.updatedAt = QDateTime::currentDateTime();
        // The project goes in first, because the video is stored under its id, and the transcript
        // in turn under the video's.
        QVERIFY(kv::ProjectRepository(*database.db).createProject(project).ok());
        kv::VideoItem video;
        video.id = QUuid::createUuid();
        video.title = QStringLiteral("v");
        video.duration = 60;
        video.status = kv::TranscriptionStatus::done;
        video.createdAt = video.updatedAt = QDateTime::currentDateTime();
        QVERIFY(kv::VideoRepository(*database.db).saveVideo(video, project.id));
        kv::TranscriptRepository transcripts(*database.db);
        kv::Transcript stored;
        stored.id = QUuid::createUuid();
        stored.videoID = video.id;
        stored.segments = {segment(3, "stored words")};
        stored.createdAt = stored.updatedAt = QDateTime::currentDateTime();
        QVERIFY(transcripts.saveTranscript(stored, video.id).ok());

        // Created after the rows are stored, so loading finds them. The load does not finish
        // inside the call, hence the wait for isLoaded() before anything is selected.
        const std::unique_ptr<kv::AppState> state = kvtest::productionState(*database.db);
        QTRY_VERIFY(state->isLoaded());
        kvtest::RecordingExporter exporter;
        exporter.path = QStringLiteral("/docs/transcript_v.txt");
        if (!written)
            exporter.failure = kv::TranscriptExportError{kv::TranscriptExportError::Kind::fileAccessError,
                                                         QStringLiteral("read-only folder")};
        // The view model works with this very exporter, as the later look at exporter.exported
        // relies on, so the exporter is declared first and outlives it.
        kv::TranscriptViewModel viewModel(std::make_shared<kv::TranscriptRepository>(*database.db),
                                          std::make_shared<kv::SubtitleRepository>(*database.db),
                                          database.db->dbQueue(), std::make_unique<kv::DefaultSubtitleService>(),
                                          exporter);
        viewModel.setAppState(state.get());
        state->selectProject(project.id);
        state->selectVideo(video.id);
        // The segments are read from the database after the selection, and an export asked for
        // before they arrive would have nothing to write.
        QTRY_COMPARE(viewModel.segments().size(), 1);

        QStringList revealed;
        kv::TranscriptActions actions([&](const QString &path) { revealed.append(path); });
        const QString videoId = video.id.toString(QUuid::WithoutBraces);
        actions.setVideoId(videoId);
        // Takes the view model and the video's id as text, the way QML can pass them; the segments
        // and the exporter come from the view model.
        QVERIFY(actions.exportTranscript(&viewModel, videoId));
        QTRY_VERIFY(!actions.isExporting());
        // Holds in both rows: the exporter is asked in either case, and what differs is the answer
        // it gives back.
        QVERIFY(exporter.exported);
        QCOMPARE(exporter.exported->videoID, video.id);
        QCOMPARE(exporter.exported->fullText, QStringLiteral("stored words"));
        if (written) {
            QCOMPARE(revealed, QStringList{QStringLiteral("/docs/transcript_v.txt")});
            QCOMPARE(actions.exportedPath(), QStringLiteral("/docs/transcript_v.txt"));
            QCOMPARE(actions.exportFailure(), QString());
        } else {
            QVERIFY(revealed.isEmpty());
            QCOMPARE(actions.exportedPath(), QString());
            QVERIFY(actions.exportFailure().contains(QStringLiteral("read-only folder")));
        }
        // The outcome belongs to the video it was made for: another one shown forgets it.
        actions.setVideoId(QUuid::createUuid().toString(QUuid::WithoutBraces));
        QCOMPARE(actions.exportedPath(), QString());
        QCOMPARE(actions.exportFailure(), QString());
    }

    // The window's exporter writes plain text into its folder, making the folder first (a new
    // account may have no Documents folder yet).
    void exportWithRealServiceWritesPlainText()
    {
        QTemporaryDir home;
        // Only the path is made here, not the folder, so the export can succeed only if the
        // exporter creates it.
        const QString documents = home.filePath(QStringLiteral("Documents"));
        kv::DocumentsTranscriptExporter exporter(documents);
        QStringList revealed;
        kv::TranscriptActions actions([&](const QString &path) { revealed.append(path); });
        const QUuid video = QUuid::createUuid();
        QVERIFY(exportAndWait(actions, video, {segment(65, "hi")}, exporter));
        QCOMPARE(revealed.size(), 1);
        QCOMPARE(actions.exportedPath(), revealed.first());
        const QFileInfo file(revealed.first());
        // Both sides are made absolute before they are compared, so only the folder itself counts
        // and not how its path was written.
        QCOMPARE(file.absolutePath(), QFileInfo(documents).absoluteFilePath());
        // The name carries the first eight characters of the video's id, compared without regard
        // to case, because the id can be spelled in either.
        QVERIFY(file.fileName().startsWith(QStringLiteral("transcript_") + video.toString(QUuid::WithoutBraces).left(8),
                                           Qt::CaseInsensitive));
        QVERIFY(file.fileName().endsWith(QStringLiteral(".txt")));
        QFile written(file.filePath());
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(written.readAll());
        // Checks the start time and the words but leaves the end time open. That the text ends
        // with the words also shows that no line break follows the last segment.
        QVERIFY2(text.startsWith(QStringLiteral("[01:05 - ")) && text.endsWith(QStringLiteral("] hi")),
                 qPrintable(text));
    }
};

// The clipboard tests need a QGuiApplication, which this macro creates when the test is built with
// Qt's GUI module.
QTEST_MAIN(PanelRulesTest)
#include "tst_panel_rules.moc"
