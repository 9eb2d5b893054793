/*
 * Exercises logging both inside this process and from outside it. The in-process tests call the
 * logging functions directly and look at the result through LogCapture, Qt's expected-message
 * check or printableLogLine. The others run the program named by KV_LOG_PRINTER, scripted by its
 * arguments as prefixed steps such as "info:" or "block-begin", and compare the bytes on its
 * standard streams. With --writes the output carries a marker before each hand-over, which
 * printedWrites splits back into a list. Filter rules are global to a process, so cleanup resets
 * them here, while child processes take theirs from the environment.
 */
#include "LogCapture.h"
#include "model/Log.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QTest>

using namespace kv;

// Log lines keep their text on standard output, one line per event whatever text from
// outside they carry, and the usual logging rules quiet or focus them by subsystem and level.
class TestLog : public QObject
{
    Q_OBJECT

    // What the printer handed to its writer, one entry per hand-over.
    static QList<QByteArray> printedWrites(const QStringList &arguments)
    {
        QProcess printer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Rules inherited from the developer's shell could silence lines that the rows expect, so
        // the child starts without them.
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        printer.setProcessEnvironment(environment);
        printer.start(QStringLiteral(KV_LOG_PRINTER), QStringList{"--writes"} + arguments);
        // Failures come back as a one-entry list, so the caller's comparison fails and shows the
        // reason instead of an empty result that could pass for "no writes".
        if (!printer.waitForFinished(30000) || printer.exitCode() != 0)
            return {QByteArray("printer failed")};
        const QByteArray out = printer.readAllStandardOutput();
        const QByteArray mark = "@@write\n";
        if (!out.isEmpty() && !out.startsWith(mark))
            return {QByteArray("unmarked output: ") + out};
        QList<QByteArray> writes;
        // "at" always sits on the start of a marker. For "@@write\na\n@@write\nb\n" the 8-byte
        // marker is at 0, the next one is found at 10, and mid(8, 2) yields "a\n"; the second
        // search finds nothing, so the end of the output closes "b\n". Empty output skips the loop
        // and gives an empty list. Logged text must not contain the marker itself, or one write
        // would be counted as two.
        for (qsizetype at = 0; at < out.size();) {
            qsizetype next = out.indexOf(mark, at + mark.size());
            if (next < 0)
                next = out.size();
            writes << out.mid(at + mark.size(), next - at - mark.size());
            at = next;
        }
        return writes;
    }

private slots:
    // Qt Test calls this after each data row, so the rules one row installs do not leak into the
    // next row or test.
    void cleanup() { QLoggingCategory::setFilterRules(QString()); }

    void rulesQuietOrFocusSubsystems_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QStringList>("printed");
        QTest::newRow("no rules") << QString() << QStringList{"media event", "❌ media failure", "app event"};
        QTest::newRow("media quiet") << QStringLiteral("kelvarion.media.info=false")
                                     << QStringList{"❌ media failure", "app event"};
        // Later rules override earlier ones, so the order matters: everything is switched off
        // first and media is then switched back on. Swapped, nothing would be printed.
        QTest::newRow("only media") << QStringLiteral("kelvarion.*=false\nkelvarion.media=true")
                                    << QStringList{"media event", "❌ media failure"};
        QTest::newRow("failures only") << QStringLiteral("kelvarion.*.info=false") << QStringList{"❌ media failure"};
        QTest::newRow("everything off") << QStringLiteral("kelvarion.*=false") << QStringList{};
    }
    void rulesQuietOrFocusSubsystems()
    {
        QFETCH(QString, rules);
        QFETCH(QStringList, printed);
        // The rules must be in force before the three events are logged, because a category
        // decides at the moment of the call whether the event goes out.
        QLoggingCategory::setFilterRules(rules);
        LogCapture output;
        log(lcMedia(), QStringLiteral("media event"));
        warn(lcMedia(), QStringLiteral("❌ media failure"));
        log(lcApp(), QStringLiteral("app event"));
        QCOMPARE(output.finish(), printed);
    }

    // Events are Qt messages of their category, at the info or the warning level, with the
    // text exactly as given: nothing quoted, no space added or taken away. A line marked as a
    // failure or a warning is at the warning level whichever call wrote it.
    void eventsAreQtMessagesAtTheirLevel_data()
    {
        QTest::addColumn<bool>("warned");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("level");
        QTest::newRow("event") << false << "✅ [AppDatabase] 数据库初始化成功" << int(QtInfoMsg);
        QTest::newRow("failure") << true << "❌ RemoteConfig: 数据格式损坏" << int(QtWarningMsg);
        QTest::newRow("text kept as given") << false << "  \"quoted\" ends with a space " << int(QtInfoMsg);
        // This row and the next two go through log(), not warn(), yet expect the warning level:
        // the leading mark alone raises it. The sign counts with or without the variation selector
        // that usually follows it.
        QTest::newRow("failure mark") << false << "❌ 检测到新任务，中断转录" << int(QtWarningMsg);
        QTest::newRow("warning mark") << false << "⚠️ [SummaryRepository] 警告" << int(QtWarningMsg);
        QTest::newRow("warning sign alone") << false << "⚠ 删除临时目录失败" << int(QtWarningMsg);
        // The same mark after three leading spaces leaves the event at the info level, so only a
        // mark at the very start of the line raises it; the row with the mark further on confirms
        // this.
        QTest::newRow("detail of an event")
            << false << "   ⚠️ 数据库中无此视频的摘要记录" << int(QtInfoMsg);
        QTest::newRow("mark further on") << false << "🔄 状态: ❌" << int(QtInfoMsg);
    }
    void eventsAreQtMessagesAtTheirLevel()
    {
        QFETCH(bool, warned);
        QFETCH(QString, line);
        QFETCH(int, level);
        // The expectation has to be registered before the line is logged. It matches on both level
        // and full text, and Qt Test fails the row if no such message arrives, which is why no
        // comparison follows.
        QTest::ignoreMessage(QtMsgType(level), qUtf8Printable(line));
        if (warned)
            warn(lcApp(), line);
        else
            log(lcDatabase(), line);
    }

    void printableLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("printed");
        const QString plain = QStringLiteral(
            "⚠️ [VideoRepository] 视频 A 的字幕无法读取，已跳过: C:\\clip «1».mp4 🎬");
        // Backslashes pass through unescaped, so ordinary text such as a Windows path is printed
        // unchanged.
        QTest::newRow("plain text, emoji, backslash") << plain << plain;
        QTest::newRow("forged line")
            << QStringLiteral("错误响应: body\n✅ [SummaryViewModel] 摘要生成完成并已保存 (forged)")
            << QStringLiteral("错误响应: body\\n✅ [SummaryViewModel] 摘要生成完成并已保存 (forged)");
        QTest::newRow("carriage return, tab") << QStringLiteral("a\r\nb\tc\rd") << QStringLiteral("a\\r\\nb\\tc\\rd");
        // The space before "bell" also ends the hex escape in the source; without it the compiler
        // would read the letters "be" as further digits of \x07.
        QTest::newRow("terminal controls")
            << QStringLiteral("\x1b[2J\x1b]0;title\x07 bell") << QStringLiteral("\\x1b[2J\\x1b]0;title\\x07 bell");
        // The explicit length of 6 is needed because the text holds a NUL, where a length search
        // would stop after "a". Control characters below 0x20 and DEL print as two hex digits,
        // apart from newline, carriage return and tab, which have short forms.
        QTest::newRow("nul, other C0, DEL")
            << QString::fromUtf16(u"a\0b\x01\x1f\x7f", 6) << QStringLiteral("a\\x00b\\x01\\x1f\\x7f");
        QTest::newRow("C1 controls") << QString::fromUtf16(u"next\u0085line \u009b31m \u0080\u009f")
                                     << QStringLiteral("next\\u{85}line \\u{9b}31m \\u{80}\\u{9f}");
        QTest::newRow("line and paragraph separators")
            << QString::fromUtf16(u"one\u2028two\u2029three") << QStringLiteral("one\\u{2028}two\\u{2029}three");
        QTest::newRow("right-to-left override hiding a file's real ending")
            << QString::fromUtf16(u"导入失败: clip\u202egpj.exe") << QStringLiteral("导入失败: clip\\u{202e}gpj.exe");
        QTest::newRow("every embedding, override and isolate")
            << QString::fromUtf16(u"\u202a\u202b\u202c\u202d\u202e|\u2066\u2067\u2068\u2069")
            << QStringLiteral("\\u{202a}\\u{202b}\\u{202c}\\u{202d}\\u{202e}|\\u{2066}\\u{2067}\\u{2068}\\u{2069}");
        // Guards against ranges that are one too wide: U+00A0, U+2027, U+202F, U+2065 and U+206A
        // each border an escaped range and must come through as they are. U+2029 in the middle
        // shows that escaping still happens in the same line.
        QTest::newRow("next to the escaped ranges")
            << QString::fromUtf16(u" ~\u00a0\u2027\u2029a\u2065\u206a\u200f\u202f")
            << QString::fromUtf16(u" ~\u00a0\u2027\\u{2029}a\u2065\u206a\u200f\u202f");
    }
    void printableLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, printed);
        // The function is checked by itself first, then through a real warning. The one-entry list
        // in the second check shows that a newline in the text neither splits the event nor gets
        // escaped twice.
        QCOMPARE(printableLogLine(line), printed);
        LogCapture output;
        warn(lcAssistant(), line);
        QCOMPARE(output.finish(), QStringList{printed});
    }

    // The installed handler in a process of its own: the events on standard output, exactly
    // their lines; Qt's own messages on standard error, as Qt prints them.
    void handlerPrintsEventLinesOnStandardOutput_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QStringList>("err");
        const QStringList arguments{"info:🔧 [AppDatabase] 开始初始化数据库...", "qt:QObject: qt's own diagnostic",
                                    "warn:❌ 错误响应: {\"error\":\"bad\"}\n✅ [SummaryViewModel] forged\x1b[0m",
                                    "info:   记录ID: 0BADF00D"};
        QTest::newRow("every level") << arguments << QString()
                                     << QByteArray("🔧 [AppDatabase] 开始初始化数据库...\n"
                                                   "❌ 错误响应: {\"error\":\"bad\"}\\n✅ [SummaryViewModel] "
                                                   "forged\\x1b[0m\n"
                                                   "   记录ID: 0BADF00D\n")
                                     << QStringList{"QObject: qt's own diagnostic"};
        // The rule covers only kelvarion categories, so Qt's own message still reaches standard
        // error while the info events disappear.
        QTest::newRow("failures only") << arguments << QStringLiteral("kelvarion.*.info=false")
                                       << QByteArray(
                                              "❌ 错误响应: {\"error\":\"bad\"}\\n✅ [SummaryViewModel] forged\\x1b[0m\n")
                                       << QStringList{"QObject: qt's own diagnostic"};
        QTest::newRow("nothing logged") << QStringList{} << QString() << QByteArray() << QStringList{};
        QTest::newRow("nothing after the log is closed, from any thread")
            << QStringList{"info:a", "close", "info:b", "thread:warn:❌ c"} << QString() << QByteArray("a\n")
            << QStringList{};
    }

    // A worker nobody joins, still logging while the process exits, neither holds up nor
    // breaks the exit, and whatever it wrote are whole lines.
    void workerLoggingThroughTheExit()
    {
        QProcess printer;
        printer.start(QStringLiteral(KV_LOG_PRINTER), {"detached:info:busy worker", "info:main ends"});
        QVERIFY(printer.waitForFinished(60000));
        QCOMPARE(printer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(printer.exitCode(), 0);
        const QByteArray out = printer.readAllStandardOutput();
        QVERIFY(out.contains("main ends\n"));
        QVERIFY(out.endsWith('\n'));
        // Splitting after the final newline leaves an empty last element, hence the isEmpty case.
        // How many worker lines get out before the exit is a matter of timing, so the count is not
        // checked, only that no line is cut or mixed with another.
        for (const QByteArray &line : out.split('\n'))
            QVERIFY2(line.isEmpty() || line == "busy worker" || line == "main ends", line.constData());
        QCOMPARE(printer.readAllStandardError(), QByteArray());
    }
    void handlerPrintsEventLinesOnStandardOutput()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, rules);
        QFETCH(QByteArray, out);
        QFETCH(QStringList, err);
        QProcess printer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A custom pattern from the surrounding environment would change how Qt prints its own
        // messages and break the comparison of standard error.
        environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
        // Set even when empty, so that a value inherited from the environment is replaced.
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
        printer.setProcessEnvironment(environment);
        printer.start(QStringLiteral(KV_LOG_PRINTER), arguments);
        QVERIFY(printer.waitForFinished(30000));
        QCOMPARE(printer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(printer.exitCode(), 0);
        QCOMPARE(printer.readAllStandardOutput(), out);
        const QStringList errLines = QString::fromUtf8(printer.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(errLines, err);
    }

    // While a block lives on a thread, that thread's lines reach the writer together, in
    // order and still one per event, when the block ends (or each time a block's worth has
    // gathered); other threads' lines are written at once, and a nested block changes nothing.
    void blockHandsLinesOverTogether_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::newRow("without a block, one write per line")
            << QStringList{"info:a", "warn:❌ b"} << QList<QByteArray>{"a\n", "❌ b\n"};
        QTest::newRow("a block's lines in one write at its end")
            << QStringList{"info:before", "block-begin", "info:a",    "warn:❌ b\nforged",
                           "info:c",      "block-end",   "info:after"}
            << QList<QByteArray>{"before\n", "a\n❌ b\\nforged\nc\n", "after\n"};
        // "elsewhere" is logged after "a" but written before it: the other thread's line goes
        // straight out, while "a" waits for the block to end.
        QTest::newRow("another thread's line is not held")
            << QStringList{"block-begin", "info:a", "thread:info:elsewhere", "info:b", "block-end"}
            << QList<QByteArray>{"elsewhere\n", "a\nb\n"};
        QTest::newRow("nested blocks end with the outer one")
            << QStringList{"block-begin", "block-begin", "info:a", "block-end", "info:b", "block-end", "info:c"}
            << QList<QByteArray>{"a\nb\n", "c\n"};
        // The step inside the block is a Qt message, not an event, so nothing gathers and ending
        // an empty block makes no write at all.
        QTest::newRow("quieted lines are not gathered")
            << QStringList{"block-begin", "qt:QObject: qt's own", "block-end"} << QList<QByteArray>{};
    }
    void blockHandsLinesOverTogether()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QList<QByteArray>, writes);
        QCOMPARE(printedWrites(arguments), writes);
    }

    // A long block goes out in pieces of about the block size, each ending on a line break,
    // with nothing lost or reordered.
    void longBlockIsWrittenInPieces()
    {
        const QString line = QStringLiteral("   摘要记录: ID=0BADF00D, type=概览 ") + QString(60, u'x');
        const QByteArray bytes = line.toUtf8() + '\n';
        // Chosen to give exactly four pieces. A line is 103 bytes, so the total exceeds three
        // block sizes by 619 to 721 bytes, allowing for the rounding down. Three full pieces
        // overshoot by at most 102 bytes each, 306 together, which leaves at least 313 bytes for
        // the fourth. Changing the text or the 7 means redoing this sum, and the block size must
        // stay above that remainder.
        const int count = int(3 * EventLineBlock::blockBytes / bytes.size()) + 7;
        const QList<QByteArray> writes =
            printedWrites({"block-begin", QStringLiteral("repeat:%1:info:").arg(count) + line, "block-end"});
        QCOMPARE(writes.size(), 4);
        QByteArray all;
        for (qsizetype i = 0; i < writes.size(); ++i) {
            QVERIFY(writes[i].endsWith('\n'));
            // The last piece is whatever remained when the block ended, so it has no minimum size.
            // The others pass the block size by less than one line, meaning a piece goes out as
            // soon as it is full.
            if (i + 1 < writes.size()) {
                QVERIFY(writes[i].size() >= EventLineBlock::blockBytes);
                QVERIFY(writes[i].size() < EventLineBlock::blockBytes + bytes.size());
            }
            all += writes[i];
        }
        QCOMPARE(all, bytes.repeated(count));
    }

    // Logging rules match on these strings, so renaming a category would make existing rules
    // silently stop applying to it.
    void categoriesAreNamedBySubsystem()
    {
        const QStringList names{QString::fromLatin1(lcModel().categoryName()),
                                QString::fromLatin1(lcDatabase().categoryName()),
                                QString::fromLatin1(lcApp().categoryName()),
                                QString::fromLatin1(lcMedia().categoryName()),
                                QString::fromLatin1(lcAssistant().categoryName()),
                                QString::fromLatin1(lcViews().categoryName())};
        QCOMPARE(names,
                 (QStringList{"kelvarion.model", "kelvarion.database", "kelvarion.app", "kelvarion.media",
                              "kelvarion.assistant", "kelvarion.views"}));
    }
};

// Provides a main with a QCoreApplication and no GUI. The moc include after it is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
