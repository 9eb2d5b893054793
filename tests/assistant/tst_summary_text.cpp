/*
 * Turns sample provider answers, transcripts and response bodies into summaries, prompts and
 * answer texts, and compares the results with expected values. A test with many cases is a pair of
 * slots: the one ending in _data fills a table, and its partner runs once per row and fetches the
 * columns by name. Parser and summary prompt tests read the real language tables through lookup(),
 * while the chat prompt layout is checked with marked(), whose short markers make order, blank
 * lines and argument places visible. Prompt and parser are also run against each other, so that
 * the headings one asks for are the headings the other finds.
 */
#include "TestSupport.h"

#include "assistant/PromptTemplateBuilder.h"
#include "assistant/ProviderResponses.h"
#include "assistant/SummaryText.h"
#include "model/TextTable.h"

#include <QTranslator>

using namespace kv;

namespace {

// Marks every key so a test sees exactly which texts were put where.
QString marked(const char *key)
{
    // The returned marker normally contains the key's own name, but four cases below give texts
    // with placeholders or outer white space, so that argument order and trimming can be checked
    // as well.
    const QString k = QString::fromLatin1(key);
    if (k == QLatin1String("prompt.video_title_label"))
        return QStringLiteral("<title %1>");
    // Two placeholders with a bar between them show which argument landed where: the times 3599.9
    // and 3600 come out as "<59:59|1:00:00>".
    if (k == QLatin1String("prompt.video_time_label") || k == QLatin1String("prompt.base_video_info"))
        return QStringLiteral("<%1|%2>");
    // The blank and tab in front must be gone from the finished chat prompt, where this text comes
    // first. The marker for prompt.task_instruction_3 does the same for the end.
    if (k == QLatin1String("prompt.video_info_title"))
        return QStringLiteral(" \t<info>");
    if (k == QLatin1String("prompt.task_instruction_3"))
        return QStringLiteral("<t3>\n ");
    // section() with start 1 drops what stands before the first dot, so "prompt.ai_style_1"
    // becomes "<ai_style_1>".
    return QLatin1Char('<') + k.section(u'.', 1) + QLatin1Char('>');
}

// Builds a transcript whose segments differ only in id and text. An absent full text (nullopt) and
// a present but empty one (QString()) are different inputs, and transcriptTextPrefersFullText()
// relies on being able to pass both.
Transcript transcript(const QStringList &segments, std::optional<QString> fullText = std::nullopt)
{
    Transcript t;
    for (const QString &text : segments)
        t.segments.append({QUuid::createUuid(), 0, 1, text, std::nullopt, std::nullopt});
    t.fullText = std::move(fullText);
    return t;
}

} // namespace

// The two tables are built once with the object and the tests only read them, so they can be
// shared by all the slots without a reset between rows.
class TestSummaryText : public QObject
{
    Q_OBJECT

    TextTable zh{QStringLiteral("zh_CN")};
    TextTable en{QStringLiteral("en")};

    // The returned function keeps a reference to the table, not a copy, so the table must live as
    // long as the lookup is used. A temporary passed here would leave it dangling.
    TextLookup lookup(const TextTable &table) const
    {
        return [&table](const char *key) { return table.text(key); };
    }

private slots:
    // Each row gives a raw answer and the three parts expected from it. Expected texts are spelled
    // out even for odd input, because the fallbacks (the whole answer as overview or as single key
    // point) are part of the behaviour being fixed.
    void parseAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("overview");
        QTest::addColumn<QStringList>("keyPoints");
        QTest::addColumn<QStringList>("actionItems");

        // Covers the usual shape in one text: a line before the first heading is dropped, the two
        // overview lines are trimmed and joined by one space, and the markers "-", "1.", "•" and
        // "*" are taken off the list items.
        const QString templ =
            QStringLiteral("前言会被丢掉\n## 核心摘要\n第一句。\n  第二句。\n## 关键要点\n- 甲\n1. 乙\n"
                           "• 丙\n## 行动建议\n* 丁\n\n");
        const QStringList kp{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};
        QTest::newRow("template") << templ << QStringLiteral("第一句。 第二句。") << kp
                                  << QStringList{QStringLiteral("丁")};
        // Built from the same template, so a difference in the result can come only from the line
        // ends. The expected parts must hold no stray carriage return.
        QString crlf = templ;
        crlf.replace(u'\n', QStringLiteral("\r\n"));
        QTest::newRow("CRLF line ends") << crlf << QStringLiteral("第一句。 第二句。") << kp
                                        << QStringList{QStringLiteral("丁")};
        // With bare carriage returns there is no line feed left at all; a split on line feeds
        // alone would see one single line and find no sections.
        QString cr = templ;
        cr.replace(u'\n', u'\r');
        QTest::newRow("CR line ends") << cr << QStringLiteral("第一句。 第二句。") << kp
                                      << QStringList{QStringLiteral("丁")};

        // This heading opens none of the three sections, so nothing is collected. The answer is
        // short enough for both slices to hold it whole: it becomes the overview and also the one
        // key point.
        const QString outline = QStringLiteral("## 内容大纲\n- 第一章\n- 第二章");
        QTest::newRow("outline only falls back to slices")
            << outline << outline << QStringList{outline} << QStringList{};
        // A heading with a section keyword counts at a different depth too (three hashes here),
        // and a later hash line without a keyword is dropped but does not close the section: the
        // text after it still reaches the overview. With no key points found, the whole answer
        // stands in as one.
        QTest::newRow("hash lines dropped, keyword heading switches")
            << QStringLiteral("# 总标题\n### 核心摘要\n# 注释\n正文") << QStringLiteral("正文")
            << QStringList{QStringLiteral("# 总标题\n### 核心摘要\n# 注释\n正文")} << QStringList{};
        // A marker needs a blank after it: "---" and "-无空格" stay whole, while "2024 年发布" loses its
        // digits. One blank goes with the marker, so the item written with two keeps the second.
        // No overview section exists, so the overview is a fixed lead-in followed by the whole
        // answer.
        QTest::newRow("numbered bullet loses its number; a year counts as one")
            << QStringLiteral("## 关键要点\n12. 十二\n2024 年发布\n---\n-无空格\n-  两个空格")
            << QStringLiteral("视频内容摘要：## 关键要点\n12. 十二\n2024 年发布\n---\n-无空格\n-  两个空格")
            << QStringList{QStringLiteral("十二"), QStringLiteral("年发布"), QStringLiteral("---"),
                           QStringLiteral("-无空格"), QStringLiteral(" 两个空格")}
            << QStringList{};
        // White space alone leaves the lead-in with nothing after it, and a key point list that
        // has one empty entry rather than no entries.
        QTest::newRow("blank answer") << QStringLiteral(" \n\t\n ") << QStringLiteral("视频内容摘要：")
                                      << QStringList{QString()} << QStringList{};
        // The heading is recognised in the middle of a bullet as well. The bullet itself lands in
        // neither list, and the items after it are counted as actions.
        QTest::newRow("content line holding a heading switches and is lost")
            << QStringLiteral("## 关键要点\n- 甲\n- 见 ## 行动建议\n- 乙")
            << QStringLiteral("视频内容摘要：## 关键要点\n- 甲\n- 见 ## 行动建议\n- 乙")
            << QStringList{QStringLiteral("甲")} << QStringList{QStringLiteral("乙")};
        // Half an emoji (a lone surrogate) must not leave the answer as one line.
        QString cut = templ;
        // Only the end of the overview's second sentence is changed, so the sections after it must
        // still be split as in the first row, and the half character must come through unchanged.
        cut.replace(QStringLiteral("第二句。"), QStringLiteral("第二句") + QChar(0xD83D));
        QTest::newRow("lone surrogate") << cut << QStringLiteral("第一句。 第二句") + QChar(0xD83D) << kp
                                        << QStringList{QStringLiteral("丁")};
    }
    void parseAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(QString, overview);
        QFETCH(QStringList, keyPoints);
        QFETCH(QStringList, actionItems);
        // A fresh id per row shows that the summary carries the id passed in, while its own id is
        // newly made and its tags stay empty.
        const QUuid video = QUuid::createUuid();
        const Summary s = parseSummaryText(answer, video, lookup(zh));
        QCOMPARE(s.overview, overview);
        QCOMPARE(s.keyPoints, keyPoints);
        QCOMPARE(s.actionItems, actionItems);
        QCOMPARE(s.videoID, video);
        QVERIFY(s.tags.isEmpty());
        QVERIFY(!s.id.isNull());
    }

    // Only the template's headings open a section: key points and actions that merely
    // mention a section word stay where they are, in both languages.
    void everydayWordsStayContent_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("keyPoints");
        QTest::addColumn<QStringList>("actionItems");
        // The local lists named en and zh hide the tables of the same name in this function. The
        // row therefore carries the language as text, and the test builds its own table from it.
        const QStringList en{QStringLiteral("Data Structure choice affects speed"),
                             QStringLiteral("An Overview of sorting helps"), QStringLiteral("Key Takeaways come last"),
                             QStringLiteral("Outline the proof first")};
        // The text before the list ends in "- " and the join adds "\n- " between items, so each
        // phrase becomes a bullet of its own under the proper heading.
        QTest::newRow("en") << QStringLiteral("en")
                            << QStringLiteral("## Core Summary\nAbout sorting.\n## Key Points\n- ")
                + en.join(QStringLiteral("\n- "))
                + QStringLiteral("\n## Action Items\n- Read the Recommendations chapter\n- Plan Next Steps")
                            << en
                            << QStringList{QStringLiteral("Read the Recommendations chapter"),
                                           QStringLiteral("Plan Next Steps")};
        const QStringList zh{QStringLiteral("内容概述要短"), QStringLiteral("核心要点在第二章"),
                             QStringLiteral("内容大纲见附录")};
        QTest::newRow("zh_CN") << QStringLiteral("zh_CN")
                               << QStringLiteral("## 核心摘要\n排序。\n## 关键要点\n- ")
                + zh.join(QStringLiteral("\n- ")) + QStringLiteral("\n## 行动建议\n- 按学习建议复习\n- 写下实践建议")
                               << zh << QStringList{QStringLiteral("按学习建议复习"), QStringLiteral("写下实践建议")};
    }
    void everydayWordsStayContent()
    {
        QFETCH(QString, language);
        QFETCH(QString, answer);
        QFETCH(QStringList, keyPoints);
        QFETCH(QStringList, actionItems);
        // The table must be a named local: the lookups made from it below hold a reference to it.
        const TextTable table(language);
        const Summary s = parseSummaryText(answer, {}, lookup(table));
        QCOMPARE(s.keyPoints, keyPoints);
        QCOMPARE(s.actionItems, actionItems);
        // The prompt's own headings are what the parser looks for.
        const QString prompt = buildSummaryPrompt(Transcript(), lookup(table));
        QVERIFY(prompt.contains(table.text("summary.parse_keyword_overview")));
        QVERIFY(prompt.contains(table.text("summary.parse_keyword_keypoints")));
        QVERIFY(prompt.contains(table.text("summary.parse_keyword_actions")));
    }

    // Fallback slices count what a reader sees as characters, never splitting an emoji.
    void fallbackSlicesCountCharacters()
    {
        // Three emoji tied by two joiners: one character to a reader, but 3 × 2 + 2 = 8 UTF-16
        // units in the string.
        const QString family = QStringLiteral("👨‍👩‍👧");
        QString answer;
        for (int i = 0; i < 150; ++i)
            answer += family;
        const Summary s = parseSummaryText(answer, {}, lookup(zh));
        // The answer is exactly 150 families, 1200 units, and the overview must hold them all. The
        // key point stops after 100 families, 800 units; a limit of 100 units would have cut the
        // thirteenth family in half.
        QCOMPARE(s.overview, answer.left(family.size() * 150));
        QCOMPARE(s.keyPoints, QStringList{answer.left(family.size() * 100)});
        // Asking for more characters than there are gives the whole string back.
        QCOMPARE(firstCharacters(QStringLiteral("ab"), 5), QStringLiteral("ab"));
    }

    void summaryPromptInBothLanguages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("zh_CN") << QStringLiteral("zh_CN");
        QTest::newRow("en") << QStringLiteral("en");
    }
    void summaryPromptInBothLanguages()
    {
        QFETCH(QString, language);
        const TextTable &table = language == QLatin1String("en") ? en : zh;
        const TextLookup text = lookup(table);
        const QString prompt = buildSummaryPrompt(transcript({QStringLiteral("a"), QStringLiteral("b")}), text);
        QVERIFY(prompt.startsWith(text("prompt.summary_intro") + QStringLiteral("\n\n")
                                  + text("prompt.summary_goal_title") + u'\n'));
        QVERIFY(prompt.contains(text("prompt.summary_goal_4") + QStringLiteral("\n\n")
                                + text("prompt.summary_requirements_title")));
        // The sample bullets are expected in Chinese whichever language is chosen; only the titles
        // around them come from the table.
        QVERIFY(prompt.contains(
            text("prompt.summary_key_points_title")
            + QStringLiteral("\n- [知识点1]\n- [知识点2]\n- [知识点3]\n- [知识点4]\n- [知识点5]\n\n")
            + text("prompt.summary_action_items_title") + QStringLiteral("\n- [建议1]\n- [建议2]\n- [建议3]\n\n")));
        // Without a full text the segments are joined by single blanks, and nothing follows the
        // transcript in the prompt.
        QVERIFY(prompt.endsWith(text("prompt.summary_transcript_content") + QStringLiteral("\na b")));
        QVERIFY(!prompt.contains(QLatin1String("prompt.")));

        // Every heading the prompt asks for is recognised when the answer repeats it.
        QVERIFY(text("prompt.summary_core_summary_title").contains(text("summary.parse_keyword_overview")));
        QVERIFY(text("prompt.summary_key_points_title").contains(text("summary.parse_keyword_keypoints")));
        QVERIFY(text("prompt.summary_action_items_title").contains(text("summary.parse_keyword_actions")));
        // An answer made of the prompt's own headings goes back through the parser. If a title
        // were reworded without its keyword, the single letters below would end up in the wrong
        // part or in a fallback.
        const QString answer = text("prompt.summary_core_summary_title") + QStringLiteral("\nO\n")
            + text("prompt.summary_key_points_title") + QStringLiteral("\n- K\n")
            + text("prompt.summary_action_items_title") + QStringLiteral("\n- A\n");
        const Summary s = parseSummaryText(answer, {}, text);
        QCOMPARE(s.overview, QStringLiteral("O"));
        QCOMPARE(s.keyPoints, QStringList{QStringLiteral("K")});
        QCOMPARE(s.actionItems, QStringList{QStringLiteral("A")});
    }

    // A full text that is set wins over the segments, but one that is set and empty counts as
    // missing, so the segments are used.
    void transcriptTextPrefersFullText()
    {
        const TextLookup text = marked;
        QVERIFY(buildSummaryPrompt(transcript({QStringLiteral("seg")}, QStringLiteral("全文")), text)
                    .endsWith(QStringLiteral("\n全文")));
        QVERIFY(
            buildSummaryPrompt(transcript({QStringLiteral("seg")}, QString()), text).endsWith(QStringLiteral("\nseg")));
    }

    void chatPrompts()
    {
        const PromptTemplateBuilder builder(marked);
        // Lines within a group are joined by one newline and groups by an empty line, with no
        // newline at the very end.
        QCOMPARE(builder.chatSystemPrompt(),
                 QStringLiteral(
                     "<ai_learning_assistant_intro>\n\n<ai_abilities_title>\n<ai_ability_1>\n<ai_ability_2>\n"
                     "<ai_ability_3>\n<ai_ability_4>\n\n<ai_style_requirements_title>\n<ai_style_1>\n<ai_style_2>\n"
                     "<ai_style_3>\n<ai_style_4>\n<ai_style_5>\n\n<ai_video_content_title>\n<ai_video_content_1>\n"
                     "<ai_video_content_2>"));
        // Ends trimmed, inside kept; a "%2" in the title is not replaced a second time.
        QCOMPARE(builder.buildChatPrompt(QStringLiteral("T %2"), 3599.9, 3600, QStringLiteral("line1\nline2\n"),
                                         QString()),
                 QStringLiteral(
                     "<info>\n<title T %2>\n<59:59|1:00:00>\n\n<transcript_title>\nline1\nline2\n\n\n"
                     "<user_question_title>\n\n\n<task_title>\n<task_instruction_1>\n<task_instruction_2>\n<t3>"));
        // Sections count from zero, so 2 picks the third line, the one with the times. 0.4 seconds
        // shows as 00:00.
        QCOMPARE(builder.buildChatPrompt(QString(), 0.4, 59, QString(), QStringLiteral("q")).section(u'\n', 2, 2),
                 QStringLiteral("<00:00|00:59>"));
        // The transcript is passed before the title, yet the title fills the first placeholder. A
        // "%1" inside the transcript must survive as text.
        QCOMPARE(builder.buildPresetPrompt(QuickActionMode::takeNotes, QStringLiteral("全文 %1"),
                                           QStringLiteral("标题")),
                 QStringLiteral("<标题|全文 %1><take_notes_instruction>"));
        QCOMPARE(builder.buildPresetPrompt(QuickActionMode::summarize, QString(), QString()),
                 QStringLiteral("<|><summarize_instruction>"));
        QCOMPARE(builder.buildPresetPrompt(QuickActionMode::askQuestion, QString(), QString()),
                 QStringLiteral("<|><ask_question_instruction>"));
    }

    // The default builder reads the tables installed in the application at each build.
    void chatPromptsFollowInstalledLanguage()
    {
        // Built before a translator is installed and used under two of them, so texts fetched once
        // in the constructor would fail here. Each translator is removed again before the next is
        // installed and before the test ends.
        const PromptTemplateBuilder builder;
        QTranslator english;
        QVERIFY(english.load(QStringLiteral(":/i18n/assistant_en.qm")));
        QCoreApplication::installTranslator(&english);
        QVERIFY(builder.chatSystemPrompt().startsWith(en.text("prompt.ai_learning_assistant_intro")));
        QCoreApplication::removeTranslator(&english);
        QTranslator chinese;
        QVERIFY(chinese.load(QStringLiteral(":/i18n/assistant_zh_CN.qm")));
        QCoreApplication::installTranslator(&chinese);
        QVERIFY(builder.chatSystemPrompt().startsWith(zh.text("prompt.ai_learning_assistant_intro")));
        QCoreApplication::removeTranslator(&chinese);
    }

    void quickActionModes()
    {
        QCOMPARE(fromRaw<QuickActionMode>(QStringLiteral("takeNotes")), std::optional(QuickActionMode::takeNotes));
        // Names must match exactly: a capital letter, a related word, an underscore form and the
        // empty string each give no mode.
        for (const char *bad : {"Summarize", "summary", "take_notes", ""})
            QCOMPARE(fromRaw<QuickActionMode>(QString::fromLatin1(bad)), std::nullopt);
        QCOMPARE(allCases<QuickActionMode>(),
                 (QList<QuickActionMode>{QuickActionMode::summarize, QuickActionMode::takeNotes,
                                         QuickActionMode::askQuestion}));
    }

    // The error kind is stored as a number so that -1 can stand for success. A body that is
    // understood but holds no usable answer is expected to give invalidResponse; one that fits
    // neither answer form gives decodingError.
    void answerForms_data()
    {
        using K = SummaryServiceError::Kind;
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text"); // expected answer, when no error
        QTest::addColumn<int>("error"); // -1: none
        QTest::newRow("chat completions") << QByteArray(R"({"choices":[{"message":{"content":"hi"}}]})") << "hi" << -1;
        QTest::newRow("no choices") << QByteArray(R"({"choices":[]})") << "" << int(K::invalidResponse);
        QTest::newRow("null content fails both forms")
            << QByteArray(R"({"choices":[{"message":{"content":null}}]})") << "" << int(K::decodingError);
        QTest::newRow("messages") << QByteArray(R"({"content":[{"type":"text","text":"yo"},{"text":"later"}]})") << "yo"
                                  << -1;
        // Just the first block counts: a text in a later one is not searched for, although it is
        // there.
        QTest::newRow("first block without text")
            << QByteArray(R"({"content":[{"type":"tool_use"},{"text":"later"}]})") << "" << int(K::invalidResponse);
        QTest::newRow("no blocks") << QByteArray(R"({"content":[]})") << "" << int(K::invalidResponse);
        QTest::newRow("malformed") << QByteArray(R"({"choices":[)") << "" << int(K::decodingError);
        QTest::newRow("other object") << QByteArray(R"({"error":{"message":"x"}})") << "" << int(K::decodingError);
    }
    void answerForms()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(int, error);
        const SummaryResult<QString> answer = answerText(body, QStringLiteral("unreadable"));
        if (error < 0) {
            QVERIFY(answer.ok());
            QCOMPARE(*answer, text);
        } else {
            QVERIFY(!answer.ok());
            QCOMPARE(int(answer.error().kind()), error);
            // The text passed to answerText() is expected back as the message of a decoding error;
            // for the other kind the message is not checked.
            if (answer.error().kind() == SummaryServiceError::Kind::decodingError)
                QCOMPARE(answer.error().message, QStringLiteral("unreadable"));
        }
    }
};

KV_APP_TEST_MAIN(TestSummaryText)
#include "tst_summary_text.moc"
