/*
 * Exercises the repositories for everything stored around a video, and for the settings rows, on a
 * real SQLite database. A test typically creates a Library, writes through a repository and reads
 * back either with plain SQL, to check the stored form, or through the repository, to check the
 * round trip. Several concerns recur: a replacement happens completely or not at all, writers in
 * other threads or processes lose nothing, and unusable stored values lead to defaults instead of
 * errors. Some tests compare log lines literally, so rewording a message changes their outcome.
 */
#include "TestDatabase.h"

#include "database/ChatRepository.h"
#include "database/ProjectRepository.h"
#include "database/SettingsRepository.h"
#include "database/SubtitleRepository.h"
#include "database/SummaryRepository.h"
#include "database/TranscriptRepository.h"
#include "database/VideoRepository.h"
#include "database/VideoTimestampRepository.h"

#include <QProcess>

#include <algorithm>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

using namespace kv;

// What hangs off a video: transcripts, summaries, chat, subtitles, bookmarks, and the
// settings rows beside the library.
class TestStorage : public QObject
{
    Q_OBJECT

    // A database with one project and one video.
    struct Library : TestDatabase
    {
        // Id of the library's single video. Tests that must show that other videos are left alone
        // add a second one themselves.
        QUuid video;
        // The project comes first because the video row refers to it.
        Library()
        {
            addProject(uuidText(1));
            video = QUuid(addVideo(uuidText(2), uuidText(1)));
        }
    };

    // Makes one cue per text, where cue i runs from i to i + 0.5 seconds: two texts give 0 to 0.5
    // and 1 to 1.5. Each call creates new cue ids, so data from two calls can be stored side by
    // side, while saving the same object twice collides. Size and colour differ from the default
    // style, so a round trip that lost them would show.
    static SubtitleData subtitles(const QStringList &texts)
    {
        SubtitleData data;
        // Matches no video in the fixture, so a save that used this id instead of the one passed
        // to it would be noticed.
        data.videoId = QUuid::createUuid();
        for (int i = 0; i < texts.size(); ++i)
            data.cues.append({QUuid::createUuid(), double(i), i + 0.5, texts[i], std::nullopt});
        data.style.fontSize = SubtitleStyle::FontSize::large;
        data.style.fontColor = QStringLiteral("#ffcc00");
        data.createdAt = at(1);
        data.isEnabled = false;
        return data;
    }

    // The generic row operations of one repository over its main table: `record` is a new
    // row that fits the Library fixture, `change` edits one column and `column` reads it.
    template <CRUDRepository R, typename Change, typename Column>
    static void checkRowOperations(Library &t, typename R::Record record, Change change, Column column)
    {
        // Takes one row through its whole life: insert, duplicate insert, update, delete, second
        // delete and update after deletion. The count is checked between the steps, so an
        // operation that adds or loses a row on the side is caught as well.
        R repository(*t);
        // Counted first because the fixture already fills some tables: this is 1 for projects and
        // videos, and 0 for subtitles and chat messages.
        const qint64 before = *repository.countRecords();
        QVERIFY(repository.insertRecord(record).ok());
        QVERIFY(!repository.insertRecord(record).ok()); // an existing id is an error, not a replacement
        QCOMPARE(*repository.countRecords(), before + 1);
        // Requires the new row to be listed last, so the record passed in has to sort behind the
        // fixture's own row.
        QCOMPARE(repository.fetchAllRows()->last().id, record.id);

        change(record);
        QVERIFY(repository.updateRecord(record).ok());
        const auto fetched = repository.fetchRecordByID(record.id);
        QVERIFY(fetched.ok() && fetched->has_value());
        QCOMPARE(column(**fetched), column(record));
        QCOMPARE(*repository.countRecords(), before + 1);

        // Deleting reports whether there was a row, so a repeated delete is a normal false.
        // Updating an absent row, by contrast, is an error.
        QCOMPARE(*repository.deleteRecord(record.id), true);
        QCOMPARE(*repository.deleteRecord(record.id), false);
        QVERIFY(!repository.fetchRecordByID(record.id)->has_value());
        QVERIFY(!repository.updateRecord(record).ok()); // the row is gone
        QCOMPARE(*repository.countRecords(), before);
    }

    // A repository whose first style save takes a while before it reaches the database, as
    // on a busy disk; it records the order in which styles reach the database.
    class SlowFirstSave : public SubtitleRepository
    {
    public:
        using SubtitleRepository::SubtitleRepository;
        // Delays the first call, then notes the colour, then lets the base class write. If a later
        // save could overtake the first, it would note its colour during the delay and the list
        // would come out in the wrong order.
        RepositoryResult<void> saveGlobalSubtitleStyle(const SubtitleStyle &style) override
        {
            // exchange() hands back the old value in one step, so a single call sees true even if
            // several threads arrive together. The sleep happens before the mutex is taken, so it
            // does not hold back other callers by itself.
            if (m_first.exchange(false))
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            {
                std::lock_guard lock(m_mutex);
                m_stored << style.fontColor;
            }
            // The write lies outside the mutex. The list therefore stands for the order in the
            // database only as long as the calls themselves do not overlap, which is what the
            // queue has to provide.
            return SubtitleRepository::saveGlobalSubtitleStyle(style);
        }
        // Hands out a copy made under the lock, so the caller can compare it while saves might
        // still append.
        QStringList stored()
        {
            std::lock_guard lock(m_mutex);
            return m_stored;
        }

    private:
        // True until the first save has claimed the delay.
        std::atomic<bool> m_first{true};
        // Guards m_stored, which is appended to by saves and read by the test's thread.
        std::mutex m_mutex;
        QStringList m_stored;
    };

private slots:
    // --- transcripts ---

    void transcriptSavesRowAndNumberedSegments()
    {
        Library t;
        TranscriptRepository repo(*t);
        const Transcript saved = makeTranscript({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        const auto record = repo.saveTranscript(saved, t.video);
        QVERIFY(record.ok());
        // Segments are numbered from zero by their place in the list, and that number is what
        // reading sorts by.
        QCOMPARE(
            t.column("SELECT segment_index FROM transcript_segments WHERE transcript_id = ? ORDER BY segment_index",
                     record->id),
            (QStringList{"0", "1", "2"}));
        QCOMPARE(t.column("SELECT full_text FROM transcripts"), QStringList{QStringLiteral("a b c")});

        const auto back = repo.fetchTranscript(t.video);
        QVERIFY(back->has_value());
        const Transcript &read = **back;
        // Reading gives the transcript a new id that is neither the saved object's nor the row's.
        // Code that wants to address the row later, for example to delete it, has to keep the id
        // of the record returned by the save.
        QVERIFY(read.id != saved.id && read.id != record->id);
        // Checks that the new id is a well-formed random UUID and not merely some different value.
        QCOMPARE(read.id.version(), QUuid::Random);
        QCOMPARE(read.id.variant(), QUuid::DCE);
        QCOMPARE(read.videoID, t.video);
        QCOMPARE(read.language, std::optional<QString>(QStringLiteral("en")));
        QCOMPARE(read.segments.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(read.segments[i].text, saved.segments[i].text);
            QCOMPARE(read.segments[i].startTime, saved.segments[i].startTime);
            QCOMPARE(read.segments[i].confidence, saved.segments[i].confidence);
            QVERIFY(!read.segments[i].speaker);
            // Segment ids are not carried through either; a reader can match segments by position,
            // not by id.
            QVERIFY(read.segments[i].id != saved.segments[i].id);
        }
    }

    // Every field of a segment survives the JSON form whole, and the stored fields the
    // database and the library's start-up read; a missing confidence or speaker stays
    // missing and a present one, even zero or empty, stays present.
    void segmentFieldsRoundTrip_data()
    {
        // The columns cover a segment's input values plus one expected value. The expected
        // confidence is kept apart because it can differ from the input: not-a-number goes in and
        // nothing comes out.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<std::optional<double>>("confidence");
        QTest::addColumn<std::optional<QString>>("speaker");
        QTest::addColumn<std::optional<double>>("storedConfidence");
        // A typed empty optional, since a bare std::nullopt would have a type other than the
        // column's.
        const std::optional<double> none;
        // Repeated until it passes 1.2 million UTF-16 units. The mix of Chinese, Latin and an
        // emoji outside the basic plane makes a wrong length or a cut in the middle visible.
        QString huge;
        while (huge.size() < 1200000)
            huge += QStringLiteral("长文本 long text 🎬 ");
        QTest::newRow("plain") << "hello there" << 1.5 << 2.25 << std::optional(0.9) << std::optional<QString>()
                               << std::optional(0.9);
        // An optional that holds a null QString still has a value, and so does one that holds 0.0.
        // This row catches code that tests for emptiness or zero where it should test for
        // presence.
        QTest::newRow("empty text, zero confidence, empty speaker")
            << QString() << 0.0 << 0.0 << std::optional(0.0) << std::optional(QString()) << std::optional(0.0);
        QTest::newRow("CJK and emoji, no confidence, CJK speaker")
            << QStringLiteral("这是一段中文，带表情 😀 与 surrogate 𠀋") << 3600.125 << 7322.5 << none
            << std::optional(QStringLiteral("讲者 A")) << none;
        QTest::newRow("huge text") << huge << 1e6 << 1e6 + 1 << std::optional(1.0) << std::optional(QStringLiteral("B"))
                                   << std::optional(1.0);
        // Not-a-number is unequal even to itself, so it could not be compared after a round trip;
        // the expected result is no confidence at all.
        QTest::newRow("not-a-number confidence is none")
            << QStringLiteral("x") << 0.5 << 1.0 << std::optional(std::nan("")) << std::optional<QString>() << none;
    }

    // Sends one segment along three paths: a plain copy, the JSON form, and the database. The
    // database result is read twice, through TranscriptRepository and through the video details,
    // since both have to rebuild the same segment from the same rows.
    void segmentFieldsRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(std::optional<double>, confidence);
        QFETCH(std::optional<QString>, speaker);
        QFETCH(std::optional<double>, storedConfidence);
        TranscriptSegment segment{QUuid::createUuid(), start, end, text, confidence, speaker};
        // Compares the fields that survive on every path. The speaker is left out because the
        // database does not keep it, so each path checks it separately. A failed comparison leaves
        // only this lambda; the test is marked as failed but runs on.
        const auto checkStoredFields = [&](const TranscriptSegment &read) {
            QCOMPARE(read.text, text);
            QCOMPARE(read.startTime, start);
            QCOMPARE(read.endTime, end);
            // The explicit conversion gives both sides the same type, which QCOMPARE needs.
            QCOMPARE(std::optional<double>(read.confidence), storedConfidence);
        };

        // A copy is a value of its own: changing the original leaves it as it was.
        const TranscriptSegment copy = segment;
        segment.speaker = QStringLiteral("changed");
        segment.confidence = 0.25;
        QCOMPARE(std::optional<QString>(copy.speaker), speaker);
        checkStoredFields(copy);
        // Puts the row's values back after the changes above, so that the JSON and database paths
        // test the intended speaker and confidence.
        segment = copy;

        const auto fromJson = TranscriptSegment::fromJson(segment.toJson());
        QVERIFY(fromJson.ok());
        QCOMPARE(fromJson->id, segment.id);
        checkStoredFields(*fromJson);
        // Presence is checked before the value, so an empty speaker that came back as missing is
        // reported as exactly that.
        QCOMPARE(fromJson->speaker.has_value(), speaker.has_value());
        QCOMPARE(std::optional<QString>(fromJson->speaker), speaker);

        Library t;
        Transcript transcript = makeTranscript({QStringLiteral("before")});
        // Goes to index 1, behind another segment, so the checks below also show that fields of
        // neighbouring rows are not mixed up.
        transcript.segments.append(segment);
        QVERIFY(TranscriptRepository(*t).saveTranscript(transcript, t.video).ok());
        const auto fetched = TranscriptRepository(*t).fetchTranscript(t.video);
        QVERIFY(fetched.ok() && fetched->has_value());
        const auto details = VideoRepository(*t).fetchVideoDetails({t.video});
        QVERIFY(details.ok() && details->size() == 1 && details->first().transcript);
        // Both readers are held to the same expectations, in one loop over pointers to avoid
        // copying the huge text.
        for (const Transcript *read : {&**fetched, &*details->first().transcript}) {
            QCOMPARE(read->segments.size(), 2);
            QCOMPARE(read->segments[0].text, QStringLiteral("before"));
            checkStoredFields(read->segments[1]);
            QVERIFY(!read->segments[1].speaker); // not a stored column
        }
    }

    void transcriptTextAndLanguageFallbacks_data()
    {
        // A missing language becomes zh-CN, while an empty one counts as given and stays empty.
        // The full text is handled the other way round: empty is as good as missing, and the
        // segment texts joined by spaces take its place, so "x" and "y" give "x y". With no
        // segments either, the stored text is empty.
        QTest::addColumn<std::optional<QString>>("language");
        QTest::addColumn<std::optional<QString>>("fullText");
        QTest::addColumn<QStringList>("segments");
        QTest::addColumn<QString>("storedLanguage");
        QTest::addColumn<QString>("storedText");
        QTest::newRow("no language") << std::optional<QString>() << std::optional<QString>(QStringLiteral("whole"))
                                     << QStringList{"x"} << "zh-CN"
                                     << "whole";
        QTest::newRow("empty language kept")
            << std::optional<QString>(QString()) << std::optional<QString>() << QStringList{"x", "y"} << ""
            << "x y";
        QTest::newRow("empty full text") << std::optional<QString>(QStringLiteral("en"))
                                         << std::optional<QString>(QString()) << QStringList{"p", "q"} << "en"
                                         << "p q";
        QTest::newRow("nothing at all") << std::optional<QString>(QStringLiteral("en")) << std::optional<QString>()
                                        << QStringList{} << "en"
                                        << "";
    }

    void transcriptTextAndLanguageFallbacks()
    {
        QFETCH(std::optional<QString>, language);
        QFETCH(std::optional<QString>, fullText);
        QFETCH(QStringList, segments);
        QFETCH(QString, storedLanguage);
        QFETCH(QString, storedText);
        Library t;
        Transcript transcript = makeTranscript(segments);
        transcript.language = language;
        transcript.fullText = fullText;
        QVERIFY(TranscriptRepository(*t).saveTranscript(transcript, t.video).ok());
        QCOMPARE(t.column("SELECT language FROM transcripts"), QStringList{storedLanguage});
        QCOMPARE(t.column("SELECT full_text FROM transcripts"), QStringList{storedText});
        // Holds for zero segments too: the transcript row is stored without any segment rows.
        QCOMPARE(t.count("SELECT COUNT(*) FROM transcript_segments"), segments.size());
    }

    // The random video id breaks the foreign key. Counting both tables in one sum shows that
    // neither a transcript nor stray segments are left behind by the failed save.
    void transcriptForMissingVideoStoresNothing()
    {
        Library t;
        const auto result =
            TranscriptRepository(*t).saveTranscript(makeTranscript({QStringLiteral("a")}), QUuid::createUuid());
        QVERIFY(!result.ok());
        QVERIFY(result.error().isForeignKeyViolation());
        QCOMPARE(t.count("SELECT (SELECT COUNT(*) FROM transcripts) + (SELECT COUNT(*) FROM transcript_segments)"), 0);
    }

    void segmentsReadInIndexOrderAndEmptyCases_data()
    {
        // Numbers need not start at zero or be consecutive; only their order matters. With {1, 2,
        // 3, -1} the row written last has to be read first, giving -1, 1, 2, 3.
        QTest::addColumn<QList<int>>("written"); // segment indexes in the order the rows are written
        QTest::newRow("in order") << QList<int>{0, 1, 2, 3};
        QTest::newRow("backwards") << QList<int>{3, 2, 1, 0};
        QTest::newRow("shuffled") << QList<int>{2, 0, 3, 1};
        QTest::newRow("one moved to the front") << QList<int>{1, 2, 3, -1};
        QTest::newRow("gaps") << QList<int>{10, 40, 20, 30};
    }

    // Tells three states apart: no transcript gives an empty optional, a transcript without
    // segments gives an empty list, and otherwise the segments come sorted by index. Rows are
    // inserted with SQL, because a normal save numbers them in order and could not produce these
    // cases.
    void segmentsReadInIndexOrderAndEmptyCases()
    {
        QFETCH(QList<int>, written);
        Library t;
        TranscriptRepository repo(*t);
        QVERIFY(!repo.fetchTranscript(t.video)->has_value());
        t.exec("INSERT INTO transcripts VALUES (?, ?, 't', 'en', NULL, ?, ?)", uuidText(3), t.video, at(0), at(0));
        QVERIFY((*repo.fetchTranscript(t.video))->segments.isEmpty());
        // Another video's transcript, its rows written between these.
        t.addVideo(uuidText(4), uuidText(1));
        t.exec("INSERT INTO transcripts VALUES (?, ?, 'u', 'en', NULL, ?, ?)", uuidText(5), uuidText(4), at(0), at(0));
        // Rows of the two transcripts alternate, so neither the physical order nor a missing
        // filter can yield the right answer by chance. Each text is the row's own index, which
        // lets the expected list be built from the sorted numbers. Ids start at 10 and at 50 to
        // keep the two sets apart.
        for (qsizetype i = 0; i < written.size(); ++i) {
            t.exec("INSERT INTO transcript_segments VALUES (?, ?, 0, 1, ?, NULL, ?)", uuidText(10 + int(i)),
                   uuidText(3), QString::number(written[i]), written[i]);
            t.exec("INSERT INTO transcript_segments VALUES (?, ?, 0, 1, 'other', NULL, ?)", uuidText(50 + int(i)),
                   uuidText(5), int(i));
        }
        QList<int> sorted = written;
        std::sort(sorted.begin(), sorted.end());
        const auto read = repo.fetchTranscript(t.video);
        QStringList texts;
        for (const TranscriptSegment &segment : (*read)->segments)
            texts << segment.text;
        QStringList expected;
        for (int index : sorted)
            expected << QString::number(index);
        QCOMPARE(texts, expected);
    }

    // The row is addressed by the id from the returned record. Its two segments have to go with
    // it, the other video's transcript has to stay, and deleting an unknown id counts as success.
    void deleteTranscriptRemovesOnlyThatTranscript()
    {
        Library t;
        const QUuid other(t.addVideo(uuidText(9), uuidText(1)));
        TranscriptRepository repo(*t);
        const auto mine = repo.saveTranscript(makeTranscript({QStringLiteral("a"), QStringLiteral("b")}), t.video);
        repo.saveTranscript(makeTranscript({QStringLiteral("c")}), other);
        QVERIFY(repo.deleteTranscript(*mine).ok());
        QVERIFY(repo.deleteTranscript(QUuid::createUuid()).ok());
        QCOMPARE(t.count("SELECT COUNT(*) FROM transcripts"), 1);
        QCOMPARE(t.column("SELECT text FROM transcript_segments"), QStringList{QStringLiteral("c")});
    }

    // Covers a replacement that fails and one that succeeds. After the failure both earlier
    // transcripts must still be there; after the success every one of them is gone, not just the
    // latest.
    void replacingATranscriptIsAllOrNothing()
    {
        Library t;
        TranscriptRepository repo(*t);
        // Two rows, as overlapping replacements used to leave behind.
        repo.saveTranscript(makeTranscript({QStringLiteral("old")}), t.video);
        repo.saveTranscript(makeTranscript({QStringLiteral("older")}), t.video);

        // The unusable value sits in the second segment, behind a good one, so a replacement that
        // wrote row by row without undoing it would leave "new 1" behind or lose the old rows.
        Transcript broken = makeTranscript({QStringLiteral("new 1"), QStringLiteral("new 2")});
        broken.segments[1].startTime = std::nan(""); // stored as NULL: the insert fails
        QVERIFY(!repo.replaceTranscript(broken, t.video).ok());
        QCOMPARE(t.column("SELECT text FROM transcript_segments ORDER BY text"), (QStringList{"old", "older"}));

        QVERIFY(repo.replaceTranscript(makeTranscript({QStringLiteral("new")}), t.video).ok());
        QCOMPARE(t.count("SELECT COUNT(*) FROM transcripts"), 1);
        QCOMPARE(t.column("SELECT text FROM transcript_segments"), QStringList{QStringLiteral("new")});
    }

    // --- summaries ---

    void summaryUpsertsTheVideosOverviewRow()
    {
        // Saves the same video's summary twice and expects one row. The first save sets id and
        // creation time; the second replaces the content and the update time and leaves those two
        // alone.
        Library t;
        SummaryRepository repo(*t);
        Summary s;
        s.id = QUuid::createUuid();
        s.overview = QStringLiteral("first");
        s.keyPoints = {QStringLiteral("k")};
        s.createdAt = at(1);
        s.updatedAt = at(2);
        const auto first = repo.saveSummary(s, t.video);
        QVERIFY(first.ok());
        // A new row takes both dates from the summary itself: at(1) and at(2) show up as one and
        // two minutes past midnight.
        QCOMPARE(t.column("SELECT type || '/' || status || '/' || created_at || '/' || updated_at FROM summaries"),
                 QStringList{QStringLiteral("overview/completed/2024-01-01 00:01:00.000/2024-01-01 00:02:00.000")});
        // Keys are in alphabetical order. Category and sentiment are absent while unset, not
        // stored as null.
        QCOMPARE(t.column("SELECT content FROM summaries"),
                 QStringList{QStringLiteral(R"({"actionItems":[],"keyPoints":["k"],"overview":"first","tags":[]})")});

        s.overview = QStringLiteral("second");
        s.category = QStringLiteral("lecture");
        // One millisecond of slack, so that an update within the same clock tick still counts as
        // not earlier.
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
        const auto second = repo.saveSummary(s, t.video);
        // The row found for the video wins over the new object. The update time is the moment of
        // saving, not the at(2) that the summary still carries.
        QCOMPARE(second->id, first->id);
        QCOMPARE(second->createdAt, at(1));
        QVERIFY(second->updatedAt >= before);
        const auto rows = repo.fetchSummaries(t.video);
        QCOMPARE(rows->size(), 1);
        const Summary read = rows->at(0).toSummary();
        QCOMPARE(read.overview, QStringLiteral("second"));
        QCOMPARE(read.category, std::optional<QString>(QStringLiteral("lecture")));
        QVERIFY(!read.sentiment);
        // Each conversion makes a new id, so even two conversions of the same row differ. Compare
        // records by the row's id instead.
        QVERIFY(read.id != rows->at(0).toSummary().id);
    }

    void summaryContentForms_data()
    {
        // Content counts as a summary document only if it has the expected lists; the last row is
        // valid JSON without tags and is shown whole as plain text. Whitespace is kept in the
        // overview as it is, but on its own it does not count as content.
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("overview");
        QTest::addColumn<int>("keyPoints");
        QTest::addColumn<bool>("hasContent");
        QTest::newRow("document") << R"({"overview":"o","keyPoints":["a","b"],"actionItems":[],"tags":["t"]})"
                                  << "o" << 2 << true;
        QTest::newRow("document with blank overview only")
            << R"({"overview":"  ","keyPoints":[],"actionItems":[],"tags":[]})"
            << "  " << 0 << false;
        QTest::newRow("plain text") << "just words"
                                    << "just words" << 0 << true;
        QTest::newRow("blank text") << " \n "
                                    << " \n " << 0 << false;
        QTest::newRow("JSON without tags") << R"({"overview":"o","keyPoints":[],"actionItems":[]})"
                                           << R"({"overview":"o","keyPoints":[],"actionItems":[]})" << 0 << true;
    }

    // Builds the record in memory, since interpreting the content needs no database.
    void summaryContentForms()
    {
        QFETCH(QString, content);
        QFETCH(QString, overview);
        QFETCH(int, keyPoints);
        QFETCH(bool, hasContent);
        const SummaryRecord record{QUuid::createUuid(),
                                   QUuid::createUuid(),
                                   QStringLiteral("overview"),
                                   content,
                                   QStringLiteral("completed"),
                                   at(0),
                                   at(0)};
        const Summary s = record.toSummary();
        QCOMPARE(s.overview, overview);
        QCOMPARE(s.keyPoints.size(), keyPoints);
        QCOMPARE(record.hasContent(), hasContent);
    }

    // The save warns about the absent video but still tries the insert, and it is the foreign key
    // that refuses it. The log is compared line by line, so its order is part of what is checked:
    // the warning comes before the attempt.
    void summaryForMissingVideoFailsAndStoresNothing()
    {
        Library t;
        Summary s;
        // Fixed ids make the log predictable: it shows their first eight digits in capitals, here
        // ABCDEF12, and 0BADF00D for the video.
        s.id = QUuid(QStringLiteral("abcdef12-0000-4000-8000-000000000001"));
        // A thumbs-up with a skin tone is one character, as is the ideograph.
        s.overview = QStringLiteral("👍🏽好");
        s.createdAt = s.updatedAt = at(0);
        const QUuid missing(QStringLiteral("0badf00d-0000-4000-8000-000000000002"));
        LogCapture log;
        const auto result = SummaryRepository(*t).saveSummary(s, missing);
        QStringList lines = log.finish();
        QVERIFY(!result.ok());
        QVERIFY(result.error().isForeignKeyViolation());
        QCOMPARE(t.count("SELECT COUNT(*) FROM summaries"), 0);
        QCOMPARE(lines.size(), 13);
        lines[7] = lines[7].left(QStringLiteral("   记录ID: ").size()); // a fresh random id
        // The logged content length counts characters as readers see them, like the overview
        // length. The JSON has 45 characters before the overview text and 12 after it, and the
        // text itself counts as 2, which makes 59.
        QCOMPARE(lines,
                 (QStringList{"💾 [SummaryRepository] 未找到现有记录，创建新记录", "   视频ID: 0BADF00D",
                              "   摘要ID: ABCDEF12", "   概述长度: 2 字符",
                              "⚠️ [SummaryRepository] 警告：视频ID 0BADF00D 在数据库中不存在",
                              "   这可能导致摘要保存失败（外键约束）", "💾 [SummaryRepository] 准备插入数据库记录:",
                              "   记录ID: ", "   视频ID: 0BADF00D", "   类型: overview", "   状态: completed",
                              "   内容长度: 59", "🔧 [SummaryRepository] 开始执行数据库插入..."}));

        // Reading for an unknown video is not an error: it gives an empty list and a remark in the
        // log. A second capture keeps these lines apart from those of the save.
        LogCapture listing;
        QVERIFY(SummaryRepository(*t).fetchSummaries(missing)->isEmpty());
        QCOMPARE(listing.finish(),
                 (QStringList{"📖 [SummaryRepository] 查询视频摘要记录", "   视频ID: 0BADF00D", "   找到记录数: 0",
                              "   ⚠️ 数据库中无此视频的摘要记录"}));
    }

    // --- chat ---

    void chatIndexesContinueAfterTheLargest()
    {
        // The next index is the largest one plus one, not the number of rows plus one. After two
        // saves and a row inserted at 7 there are three rows, and the next message gets 8, not 4.
        // The same message object can be saved repeatedly, so the row does not use the message's
        // id as its key.
        Library t;
        ChatRepository repo(*t);
        ChatMessage m{QUuid::createUuid(), ChatRole::user, QStringLiteral("q"), at(5), std::nullopt};
        QCOMPARE(repo.saveMessage(m, t.video)->messageIndex, 1);
        QCOMPARE(repo.saveMessage(m, t.video)->messageIndex, 2);
        t.exec("INSERT INTO chat_messages VALUES (?, ?, 'x', 0, ?, 7, NULL)", uuidText(7), t.video, at(0));
        QCOMPARE(repo.saveMessage(m, t.video)->messageIndex, 8);
    }

    // Index decides the order, not time: the first message is dated at(9), the second at(1), and
    // they still come in the order saved. Reading also gives each message a new id, as the second
    // fetch shows.
    void chatListsByIndexWithContexts()
    {
        Library t;
        ChatRepository repo(*t);
        const VideoContext context{QStringLiteral("Lecture"), 61.5, QStringLiteral("preview")};
        repo.saveMessage({QUuid::createUuid(), ChatRole::user, QStringLiteral("late but first"), at(9), context},
                         t.video);
        repo.saveMessage({QUuid::createUuid(), ChatRole::assistant, QStringLiteral("answer"), at(1), std::nullopt},
                         t.video);
        // A stored context that cannot be parsed costs only the context. The message itself must
        // still be listed, third by its index.
        t.exec("INSERT INTO chat_messages VALUES (?, ?, 'broken', 0, ?, 3, 'not json')", uuidText(3), t.video, at(0));

        const auto first = repo.fetchMessages(t.video);
        QCOMPARE(first->size(), 3);
        QCOMPARE(first->at(0).content, QStringLiteral("late but first"));
        QCOMPARE(first->at(0).role, ChatRole::user);
        QCOMPARE(first->at(0).videoContext->videoTitle, context.videoTitle);
        QCOMPARE(first->at(0).videoContext->currentTime, context.currentTime);
        QCOMPARE(first->at(0).videoContext->transcriptPreview, context.transcriptPreview);
        QCOMPARE(first->at(1).role, ChatRole::assistant);
        QVERIFY(!first->at(1).videoContext);
        QVERIFY(!first->at(2).videoContext);
        const auto second = repo.fetchMessages(t.video);
        QVERIFY(second->at(0).id != first->at(0).id);
        QVERIFY(repo.fetchMessages(QUuid::createUuid())->isEmpty());
    }

    // --- concurrent writers ---

    void concurrentAppendsAndSavesNeverCollide()
    {
        // Six threads save ten messages each, 60 in all, and just as many summaries for the same
        // video. Taking the largest index and inserting the next has to be one step, or two
        // threads would get the same number. Looking for a summary and creating one has to be one
        // step too, or several rows would appear.
        Library t;
        std::vector<std::thread> threads;
        for (int i = 0; i < 6; ++i) {
            // The thread number is captured by value because the loop variable changes while the
            // threads run. The library is captured by reference and outlives them, as they are
            // joined below. Each thread has its own repositories and shares only the database.
            threads.emplace_back([&t, i] {
                ChatRepository chat(*t);
                SummaryRepository summaries(*t);
                for (int n = 0; n < 10; ++n) {
                    chat.saveMessage({QUuid::createUuid(), ChatRole::user, QStringLiteral("m"), at(n), std::nullopt},
                                     t.video);
                    Summary s;
                    s.id = QUuid::createUuid();
                    s.overview = QString::number(i);
                    s.createdAt = s.updatedAt = at(n);
                    summaries.saveSummary(s, t.video);
                }
            });
        }
        // Joined before counting, so that all writes are in; destroying a std::thread that is
        // still joinable would also end the program.
        for (auto &thread : threads)
            thread.join();
        // Indexes start at 1, so 60 different values with a maximum of 60 mean no collision and no
        // gap. A failed save inside a thread is not checked there but would show here as a missing
        // number.
        QCOMPARE(t.count("SELECT COUNT(DISTINCT message_index) FROM chat_messages"), 60);
        QCOMPARE(t.count("SELECT MAX(message_index) FROM chat_messages"), 60);
        QCOMPARE(t.count("SELECT COUNT(*) FROM summaries"), 1);
    }

    // --- generic row operations ---

    void rowOperationsOverTheMainTable_data()
    {
        // The table name serves both as the row's label and as the key that picks the repository.
        QTest::addColumn<QString>("table");
        for (const char *table : {"projects", "videos", "subtitles", "chat_messages"})
            QTest::newRow(table) << table;
    }

    // Chooses the repository by name at run time, because the type is a template argument and
    // cannot be a data column. Each branch supplies a new record, a lambda that changes one column
    // and one that reads it back. The records refer to the fixture's project or video, since the
    // foreign keys would refuse anything else.
    void rowOperationsOverTheMainTable()
    {
        QFETCH(QString, table);
        Library t;
        if (table == QLatin1String("projects")) {
            checkRowOperations<ProjectRepository>(
                t, ProjectRecord::fromProject(makeProject(QStringLiteral("p"), 3)),
                [](ProjectRecord &r) { r.name = QStringLiteral("renamed"); },
                [](const ProjectRecord &r) { return r.name; });
        } else if (table == QLatin1String("videos")) {
            checkRowOperations<VideoRepository>(
                t, VideoRecord::fromVideoItem(makeVideo(QStringLiteral("v"), 3), QUuid(uuidText(1))),
                [](VideoRecord &r) { r.currentPosition = 42.5; },
                [](const VideoRecord &r) { return r.currentPosition; });
        } else if (table == QLatin1String("subtitles")) {
            checkRowOperations<SubtitleRepository>(
                t, SubtitleRecord::make(subtitles({QStringLiteral("a")}), t.video),
                [](SubtitleRecord &r) { r.isEnabled = !r.isEnabled; },
                [](const SubtitleRecord &r) { return r.isEnabled; });
        } else {
            checkRowOperations<ChatRepository>(
                t,
                ChatMessageRecord::make({QUuid::createUuid(), ChatRole::user, QStringLiteral("q"), at(1), std::nullopt},
                                        t.video, 1),
                [](ChatMessageRecord &r) { r.content = QStringLiteral("edited"); },
                [](const ChatMessageRecord &r) { return r.content; });
        }
    }

    // --- another process holding the file's lock for a moment ---

    void savesWaitOutAnotherProcessesLock_data()
    {
        // One row for each kind of save that has to wait. The last one goes through
        // GlobalSubtitleStyle, not directly through a repository.
        QTest::addColumn<QString>("what");
        QTest::newRow("transcript") << "transcript";
        QTest::newRow("summary") << "summary";
        QTest::newRow("chat message") << "chat";
        QTest::newRow("subtitle style") << "style";
    }

    // A helper program, named by the KV_LOCK_HOLDER macro, locks the database file from a process
    // of its own. The save that starts meanwhile must wait for the lock and then succeed, instead
    // of returning an error at once.
    void savesWaitOutAnotherProcessesLock()
    {
        QFETCH(QString, what);
        Library t;
        QProcess holder;
        holder.start(QStringLiteral(KV_LOCK_HOLDER), {t.path(), QStringLiteral("300")});
        // The helper prints "locked" once it has the lock. Without waiting for that line the save
        // could be over before the lock exists, and the test would pass without testing anything.
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

        // The save starts while the other process still holds the lock.
        std::optional<QString> failure;
        // Generic because every branch returns a result of another type. Only the error text is
        // kept, since the result itself is gone after the call.
        auto check = [&failure](const auto &result) {
            if (!result.ok())
                failure = result.error().description();
        };
        if (what == QLatin1String("transcript")) {
            check(TranscriptRepository(*t).replaceTranscript(makeTranscript({QStringLiteral("kept")}), t.video));
        } else if (what == QLatin1String("summary")) {
            Summary s;
            s.id = QUuid::createUuid();
            s.overview = QStringLiteral("kept");
            s.createdAt = s.updatedAt = at(1);
            check(SummaryRepository(*t).saveSummary(s, t.video));
        } else if (what == QLatin1String("chat")) {
            check(ChatRepository(*t).saveMessage({QUuid::createUuid(), ChatRole::user, QStringLiteral("kept"), at(1),
                                                  std::nullopt},
                                                 t.video));
        } else {
            SubtitleStyle style;
            // Carries the word that the final query searches for. It is no valid colour, but the
            // save stores the text as given.
            style.fontColor = QStringLiteral("#kept00");
            check(GlobalSubtitleStyle::saveToDatabase(style, *t));
        }
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(holder.exitCode(), 0);
        // Each run stores "kept" in just one of the four places, so the sum is 1 for every data
        // row and the query need not know which kind was saved.
        QCOMPARE(t.count("SELECT (SELECT COUNT(*) FROM transcript_segments WHERE text = 'kept')"
                         " + (SELECT COUNT(*) FROM summaries WHERE content LIKE '%kept%')"
                         " + (SELECT COUNT(*) FROM chat_messages WHERE content = 'kept')"
                         " + (SELECT COUNT(*) FROM app_settings WHERE value LIKE '%kept%')"),
                 1);
    }

    // --- subtitles ---

    void subtitlesRoundTrip()
    {
        // Follows one set of subtitles through save and read, first in the stored form and then as
        // rebuilt data. Text, times, style and the disabled flag survive; cue ids and the creation
        // time do not.
        Library t;
        SubtitleRepository repo(*t);
        QVERIFY(!repo.fetchSubtitleData(t.video)->has_value());
        const SubtitleData data = subtitles({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
        QVERIFY(repo.saveSubtitleData(data, t.video).ok());
        // Format and language are written as srt and zh-CN, and the 0 is the disabled flag from
        // subtitles().
        QCOMPARE(t.column("SELECT format || '/' || language || '/' || is_enabled || '/' || video_id FROM subtitles"),
                 QStringList{QStringLiteral("srt/zh-CN/0/") + uuidText(2)});
        QCOMPARE(t.column("SELECT cue_index FROM subtitle_cues ORDER BY cue_index"), (QStringList{"0", "1", "2"}));

        // Taken after the save. The data says at(1), so passing the check at the end means that
        // the creation time read back is the time of reading.
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
        const auto read = repo.fetchSubtitleData(t.video);
        QVERIFY(read->has_value());
        const SubtitleData &back = **read;
        QCOMPARE(back.videoId, t.video); // stored under the id passed, not the data's own
        QCOMPARE(back.cues.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(back.cues[i].text, data.cues[i].text);
            QCOMPARE(back.cues[i].endTime, data.cues[i].endTime);
            QVERIFY(back.cues[i].id != data.cues[i].id);
        }
        QCOMPARE(back.style.fontSize, SubtitleStyle::FontSize::large);
        QCOMPARE(back.style.fontColor, QStringLiteral("#ffcc00"));
        QVERIFY(!back.isEnabled);
        QVERIFY(back.createdAt >= before);
    }

    // The style is used whole or not at all. In the last row both colours are readable and only
    // the size is unknown, yet the expected result is the complete default and not a mixture.
    void subtitleStyleFallsBackToDefault_data()
    {
        QTest::addColumn<QVariant>("style");
        QTest::newRow("NULL") << QVariant();
        QTest::newRow("not JSON") << QVariant(QStringLiteral("bold"));
        QTest::newRow("unknown size") << QVariant(
            QStringLiteral(R"({"fontSize":"13","fontColor":"#fff","backgroundColor":"#000"})"));
    }

    void subtitleStyleFallsBackToDefault()
    {
        QFETCH(QVariant, style);
        Library t;
        // An invalid QVariant stands for SQL NULL and is passed on as an empty optional; anything
        // else is stored as text.
        t.exec("INSERT INTO subtitles VALUES (?, ?, 'srt', 'zh-CN', 1, ?, ?, ?)", uuidText(5), t.video,
               style.isValid() ? std::optional<QString>(style.toString()) : std::nullopt, at(0), at(0));
        const auto read = SubtitleRepository(*t).fetchSubtitleData(t.video);
        QCOMPARE((*read)->style.fontSize, SubtitleStyle::FontSize::medium);
        QCOMPARE((*read)->style.fontColor, QStringLiteral("#FFFFFF"));
        QCOMPARE((*read)->style.backgroundColor, QStringLiteral("#00000080"));
    }

    // The data saved second is dated at(1), the data saved first at(9). Reading must pick by
    // creation time and so returns the one saved last. Deleting then removes both sets with their
    // cues, and deleting again with nothing left is still a success.
    void oldestSubtitlesWinAndDeleteRemovesAll()
    {
        Library t;
        SubtitleRepository repo(*t);
        SubtitleData newer = subtitles({QStringLiteral("newer")});
        newer.createdAt = at(9);
        repo.saveSubtitleData(newer, t.video);
        repo.saveSubtitleData(subtitles({QStringLiteral("older")}), t.video);
        QCOMPARE((*repo.fetchSubtitleData(t.video))->cues.at(0).text, QStringLiteral("older"));

        QVERIFY(repo.deleteSubtitles(t.video).ok());
        QCOMPARE(t.count("SELECT (SELECT COUNT(*) FROM subtitles) + (SELECT COUNT(*) FROM subtitle_cues)"), 0);
        QVERIFY(repo.deleteSubtitles(t.video).ok());
    }

    // Cue ids are keys, so the second save fails on them. The subtitles row that belongs to it
    // must not remain either, which is why both tables are counted.
    void savingTheSameSubtitlesTwiceKeepsTheFirst()
    {
        Library t;
        SubtitleRepository repo(*t);
        const SubtitleData data = subtitles({QStringLiteral("a"), QStringLiteral("b")});
        QVERIFY(repo.saveSubtitleData(data, t.video).ok());
        QVERIFY(!repo.saveSubtitleData(data, t.video).ok()); // same cue ids
        QCOMPARE(t.count("SELECT COUNT(*) FROM subtitles"), 1);
        QCOMPARE(t.count("SELECT COUNT(*) FROM subtitle_cues"), 2);
    }

    // A failed replacement must leave the old subtitles in place, and a successful one must leave
    // nothing but the new ones.
    void replacingSubtitlesIsAllOrNothing()
    {
        Library t;
        SubtitleRepository repo(*t);
        const SubtitleData old = subtitles({QStringLiteral("old")});
        repo.saveSubtitleData(old, t.video);

        SubtitleData broken = subtitles({QStringLiteral("x"), QStringLiteral("y")});
        // Two cues with one id make the insert fail at the second cue, when the first could
        // already have been written.
        broken.cues[1].id = broken.cues[0].id;
        QVERIFY(!repo.replaceSubtitles(broken, t.video).ok());
        QCOMPARE(t.column("SELECT text FROM subtitle_cues"), QStringList{QStringLiteral("old")});

        // Replacing with the very same data works: the old cues go first.
        QVERIFY(repo.replaceSubtitles(old, t.video).ok());
        QVERIFY(repo.replaceSubtitles(subtitles({QStringLiteral("new")}), t.video).ok());
        QCOMPARE(t.count("SELECT COUNT(*) FROM subtitles"), 1);
        QCOMPARE(t.column("SELECT text FROM subtitle_cues"), QStringList{QStringLiteral("new")});
    }

    // --- the global subtitle style ---

    void globalStyleInsertsThenUpdates()
    {
        // Covers the three states of the style row: absent, which loads the default, then created,
        // then updated in place. The log shows which branch the save took.
        Library t;
        SubtitleRepository repo(*t);
        QCOMPARE(repo.loadGlobalSubtitleStyle()->fontColor, QStringLiteral("#FFFFFF"));
        SubtitleStyle style;
        style.fontColor = QStringLiteral("#112233");
        LogCapture first;
        QVERIFY(repo.saveGlobalSubtitleStyle(style).ok());
        QCOMPARE(first.finish(),
                 (QStringList{"💾 [SubtitleRepository] 保存全局字幕样式到数据库:",
                              "   字体颜色: #112233, 背景颜色: #00000080",
                              "➕ [SubtitleRepository] 创建新的全局字幕样式记录",
                              "✅ [SubtitleRepository] 全局字幕样式保存成功"}));
        // The only row in the table at this point. Its id is compared after the second save to
        // show that the row was updated and not replaced.
        const QString id = t.column("SELECT id FROM app_settings WHERE key = 'global_subtitle_style'").value(0);
        style.fontSize = SubtitleStyle::FontSize::huge;
        LogCapture second;
        QVERIFY(GlobalSubtitleStyle::saveToDatabase(style, *t).ok());
        const QStringList secondLines = second.finish();
        // Index 2 is where the log tells updating from creating. The repository writes four lines,
        // 0 to 3, so index 4 is the one that GlobalSubtitleStyle adds. value() gives an empty
        // string if a line is missing, so the comparison fails instead of the program.
        QCOMPARE(secondLines.value(2), QStringLiteral("🔄 [SubtitleRepository] 更新现有全局字幕样式记录"));
        QCOMPARE(secondLines.value(4), QStringLiteral("💾 [SubtitleStyle] 样式已保存到数据库"));
        QCOMPARE(t.column("SELECT id FROM app_settings"), QStringList{id});
        const SubtitleStyle loaded = GlobalSubtitleStyle::loadFromDatabase(*t);
        QCOMPARE(loaded.fontSize, SubtitleStyle::FontSize::huge);
        QCOMPARE(loaded.fontColor, QStringLiteral("#112233"));
    }

    // Either the fields are missing or the size is none of the known ones; in both cases the text
    // is valid JSON.
    void unusableGlobalStyleRowsLoadTheDefault_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("empty object") << "{}";
        QTest::newRow("size outside the table")
            << R"({"fontSize":"99","fontColor":"#000000","backgroundColor":"#000000"})";
    }

    // The row exists but yields no style, so the log first reports a record found and then a style
    // not found. That is the expected sequence here, and the result is the default style, not an
    // error. Later log lines are left unchecked.
    void unusableGlobalStyleRowsLoadTheDefault()
    {
        QFETCH(QString, value);
        Library t;
        t.exec("INSERT INTO app_settings VALUES (?, 'global_subtitle_style', ?, '2024-01-01 00:00:00.000')",
               uuidText(50), value);
        LogCapture log;
        const SubtitleStyle loaded = GlobalSubtitleStyle::loadFromDatabase(*t);
        QCOMPARE(log.finish().mid(0, 3),
                 (QStringList{"📖 [SubtitleRepository] 从数据库获取全局字幕样式",
                              "✅ [SubtitleRepository] 找到全局字幕样式记录",
                              "ℹ️ [SubtitleRepository] 未找到全局字幕样式，使用默认样式"}));
        QCOMPARE(loaded.fontSize, SubtitleStyle::FontSize::medium);
        QCOMPARE(loaded.backgroundColor, QStringLiteral("#00000080"));
    }

    // Checks both endings of saveInOrder(): an empty optional once the style is stored, or the
    // reason as text. result() blocks until the queued save has run, so the query after it already
    // sees the row.
    void styleSavesStoreOrSayWhy()
    {
        Library t;
        SubtitleStyle style;
        style.fontColor = QStringLiteral("#abcdef");
        style.backgroundColor = QStringLiteral("#01020304");
        QCOMPARE(GlobalSubtitleStyle::saveInOrder(style, *t).result(), std::nullopt);
        QCOMPARE(t.count("SELECT COUNT(*) FROM app_settings WHERE value LIKE '%abcdef%'"), 1);

        // A database that cannot be opened: the save says why, and loading gives the default.
        QTemporaryDir dir;
        // Creates a directory under the name of the database file, and SQLite cannot open a
        // directory as a database.
        QDir().mkpath(dir.filePath(QStringLiteral("db.sqlite")));
        AppDatabase broken(dir.filePath(QStringLiteral("db.sqlite")));
        LogCapture log;
        const std::optional<QString> failure = GlobalSubtitleStyle::saveInOrder(style, broken).result();
        QVERIFY(failure && failure->startsWith(QStringLiteral("数据库错误: ")));
        QCOMPARE(GlobalSubtitleStyle::loadFromDatabase(broken).fontColor, QStringLiteral("#FFFFFF"));
        const QStringList lines = log.finish();
        // The text handed to the caller and the one in the log have to agree.
        QVERIFY(lines.contains(QStringLiteral("❌ [SubtitleStyle] 异步保存样式失败: ") + *failure));
        // Picks the last line but one: loading logs its reason first and the use of the default
        // after it.
        QVERIFY(
            lines.last(2).first().startsWith(QStringLiteral("❌ [SubtitleStyle] 从数据库加载样式失败: 数据库错误: ")));
        QCOMPARE(lines.last(), QStringLiteral("🔄 [SubtitleStyle] 使用默认样式"));
    }

    // The first save is slow before it reaches the database; the later ones must still
    // wait for it, or the older style ends up stored last.
    void quickStyleSavesAreStoredInTheOrderAsked()
    {
        // Queues twelve saves without waiting in between. The first is held up for 200 ms, which
        // gives the others ample time to overtake it if the queue allowed that.
        Library t;
        auto repository = std::make_shared<SlowFirstSave>(*t);
        DatabaseQueue queue;
        QStringList asked;
        QList<QFuture<std::optional<QString>>> saves;
        for (int i = 0; i < 12; ++i) {
            SubtitleStyle style;
            // Pads the decimal counter to six digits, giving #000000 up to #000011, so each save
            // can be recognised by its colour.
            style.fontColor = QStringLiteral("#%1").arg(i, 6, 10, QLatin1Char('0'));
            asked << style.fontColor;
            saves << GlobalSubtitleStyle::saveInOrder(style, repository, queue);
        }
        // Waits for every save before the order is read; until then the list could still be
        // incomplete.
        for (QFuture<std::optional<QString>> &save : saves)
            QCOMPARE(save.result(), std::nullopt);
        // Comparing the whole sequence catches any overtaking, while the stored style alone would
        // only show which save came last.
        QCOMPARE(repository->stored(), asked);
        QCOMPARE(GlobalSubtitleStyle::loadFromDatabase(*t).fontColor, asked.last());
    }

    // --- bookmarks ---

    void bookmarksComeInTimeOrderForTheirVideoOnly()
    {
        // Times are saved as 30, 5, 12 and have to come back as 5, 12, 30. The other video's
        // bookmark at 1.0 would come first if the query did not filter by video.
        Library t;
        const QUuid other(t.addVideo(uuidText(9), uuidText(1)));
        VideoTimestampRepository repo(*t);
        for (double time : {30.0, 5.0, 12.0})
            QVERIFY(repo.saveTimestamp({QUuid::createUuid(), time, QStringLiteral("t"), std::nullopt, at(0)}, t.video)
                        .ok());
        repo.saveTimestamp({QUuid::createUuid(), 1.0, QStringLiteral("other"), QStringLiteral("note"), at(0)}, other);
        const auto marks = repo.fetchTimestamps(t.video);
        QCOMPARE(marks->size(), 3);
        QCOMPARE(marks->at(0).time, 5.0);
        QCOMPARE(marks->at(1).time, 12.0);
        QCOMPARE(marks->at(2).time, 30.0);
        QVERIFY(!marks->at(0).description);
        QCOMPARE(repo.fetchTimestamps(other)->at(0).description, std::optional<QString>(QStringLiteral("note")));
        // Removes the video with plain SQL, so it is the database itself that has to take the
        // bookmarks along.
        t.exec("DELETE FROM videos WHERE id = ?", t.video);
        QVERIFY(repo.fetchTimestamps(t.video)->isEmpty());
    }

    // The later event is saved first, so reading must sort by time. The payload is returned as the
    // text that was stored, and a missing payload stays missing.
    void analyticsEventsRoundTripAndGoWithTheirVideo()
    {
        Library t;
        LearningAnalyticsRepository repo(*t);
        const LearningAnalyticsRecord late{QUuid::createUuid(), t.video, QStringLiteral("pause"), at(9), std::nullopt};
        const LearningAnalyticsRecord early{QUuid::createUuid(), t.video, QStringLiteral("play"), at(1),
                                            QStringLiteral("{\"at\":3}")};
        QVERIFY(repo.saveEvent(late).ok());
        QVERIFY(repo.saveEvent(early).ok());
        const auto events = repo.fetchEvents(t.video);
        QCOMPARE(events->size(), 2);
        QCOMPARE(events->at(0).id, early.id);
        QCOMPARE(events->at(0).eventType, QStringLiteral("play"));
        QCOMPARE(events->at(0).timestamp, at(1));
        QCOMPARE(events->at(0).data, early.data);
        QVERIFY(!events->at(1).data);
        t.exec("DELETE FROM videos WHERE id = ?", t.video);
        QVERIFY(repo.fetchEvents(t.video)->isEmpty());
    }

    // --- settings and preferences ---

    void settingsRowLoadsSavesAndFallsBack()
    {
        // Settings share their table with the global subtitle style, each under its own key.
        // Saving and loading one must not disturb the other, which is why a style row is put in
        // beforehand and compared afterwards.
        Library t;
        SettingsRepository repo(*t);
        QVERIFY(!repo.loadAppSettings()->has_value());
        t.exec("INSERT INTO app_settings VALUES ('g', 'global_subtitle_style', 'style', 'x')");
        QVERIFY(repo.saveAppSettings(AppSettings::defaults()).ok());
        // The first star opens the repository result, the second the optional that tells a missing
        // row from a stored one.
        QCOMPARE(**repo.loadAppSettings(), AppSettings::defaults());
        const QString id = t.column("SELECT id FROM app_settings WHERE key = 'app_settings'").value(0);

        AppSettings changed;
        changed.aiSettings.maxTokens = 512;
        QVERIFY(repo.saveAppSettings(changed).ok());
        // A second save updates the row and keeps its id, like the subtitle style does.
        QCOMPARE(t.column("SELECT id FROM app_settings WHERE key = 'app_settings'"), QStringList{id});
        QCOMPARE((*repo.loadAppSettings())->aiSettings.maxTokens, 512);
        QCOMPARE(t.column("SELECT value FROM app_settings WHERE key = 'global_subtitle_style'"), QStringList{"style"});

        // An unreadable value loads as the defaults, but loading does not write: the row must
        // still hold the same text afterwards.
        t.exec("UPDATE app_settings SET value = '{}' WHERE key = 'app_settings'");
        QCOMPARE(**repo.loadAppSettings(), AppSettings::defaults());
        QCOMPARE(t.column("SELECT value FROM app_settings WHERE key = 'app_settings'"), QStringList{"{}"});
    }

    void preferenceValuesAreJsonText_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("stored");
        QTest::newRow("integer") << "autoSaveInterval" << QVariant(30) << "30";
        QTest::newRow("text") << "selectedTheme" << QVariant(QStringLiteral("system")) << "\"system\"";
        // A quote inside the text is escaped as JSON demands, so a"b is stored as "a\"b"; the
        // literal here needs a second level of escaping for C++.
        QTest::newRow("quote in text") << "note" << QVariant(QStringLiteral("a\"b")) << "\"a\\\"b\"";
        QTest::newRow("boolean") << "showLeftPanels" << QVariant(true) << "true";
    }

    // make() is called with the value's real type, as the JSON form depends on it. Turning
    // everything into a string first would store "true" and "30" with quotes.
    void preferenceValuesAreJsonText()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, stored);
        const UserPreferenceRecord record = value.typeId() == QMetaType::Bool
            ? UserPreferenceRecord::make(key, value.toBool())
            : value.typeId() == QMetaType::Int ? UserPreferenceRecord::make(key, value.toInt())
                                               : UserPreferenceRecord::make(key, value.toString());
        QCOMPARE(record.value, stored);
    }

    void repositoryErrorTexts_data()
    {
        // The numbers are this test's own codes, decoded below: 0 database, 1 not found, 2
        // validation, and anything else unknown. Most texts end in a colon and the payload even if
        // that is empty, whereas not found appends its payload directly and so leaves no trailing
        // mark.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("description");
        QTest::newRow("not found") << 1 << "视频"
                                   << "未找到视频";
        QTest::newRow("not found, empty") << 1 << ""
                                          << "未找到";
        QTest::newRow("database, empty") << 0 << ""
                                         << "数据库错误: ";
        QTest::newRow("validation") << 2 << "x"
                                    << "验证错误: x";
        QTest::newRow("unknown") << 3 << "y"
                                 << "未知错误: y";
    }

    void repositoryErrorTexts()
    {
        QFETCH(int, kind);
        QFETCH(QString, payload);
        QFETCH(QString, description);
        const RepositoryError error = kind == 0 ? RepositoryError::databaseError(payload)
            : kind == 1                         ? RepositoryError::notFound(payload)
            : kind == 2                         ? RepositoryError::validationError(payload)
                                                : RepositoryError::unknown(payload);
        QCOMPARE(error.description(), description);
    }
};

QTEST_GUILESS_MAIN(TestStorage)
#include "tst_storage.moc"
