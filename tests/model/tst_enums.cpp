#include "model/AISettings.h"
#include "model/ChatMessage.h"
#include "model/Subtitle.h"
#include "model/Summary.h"
#include "model/TranscriptionService.h"
#include "model/VideoItem.h"

#include <QTest>

using namespace kv;

namespace {

// Raw texts of every case, in declaration order, for one enumeration.
template <RawEnum E> QStringList rawTexts()
{
    QStringList texts;
    for (E value : allCases<E>())
        texts.append(rawValue(value));
    return texts;
}

template <RawEnum E> bool roundTripsAll()
{
    for (E value : allCases<E>()) {
        if (fromRaw<E>(rawValue(value)) != value)
            return false;
    }
    return true;
}

// Looks `text` up in the enumeration called `type`; the case's raw text, or "<none>".
QString lookUp(const QString &type, const QString &text)
{
    const auto show = [](auto value) { return value ? rawValue(*value) : QStringLiteral("<none>"); };
    if (type == u"TranscriptionStatus")
        return show(fromRaw<TranscriptionStatus>(text));
    if (type == u"SummaryStatus")
        return show(fromRaw<SummaryStatus>(text));
    if (type == u"SummaryLength")
        return show(fromRaw<SummaryLength>(text));
    if (type == u"AudioExtractionStatus")
        return show(fromRaw<AudioExtractionStatus>(text));
    if (type == u"ChatRole")
        return show(fromRaw<ChatRole>(text));
    if (type == u"FontSize")
        return show(fromRaw<SubtitleStyle::FontSize>(text));
    if (type == u"TranscriptionStage")
        return show(fromRaw<TranscriptionStage>(text));
    if (type == u"ModelProvider")
        return show(fromRaw<ModelProvider>(text));
    return QStringLiteral("<unknown type>");
}

} // namespace

class TestEnums : public QObject
{
    Q_OBJECT
private slots:
    void allCasesInDeclarationOrder_data()
    {
        QTest::addColumn<QStringList>("actual");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("roundTrips");
        const QStringList eightStates{"idle",        "running",     "done",      "error",
                                      "not_started", "in_progress", "completed", "failed"};
        QTest::newRow("TranscriptionStatus")
            << rawTexts<TranscriptionStatus>() << eightStates << roundTripsAll<TranscriptionStatus>();
        QTest::newRow("SummaryStatus") << rawTexts<SummaryStatus>() << eightStates << roundTripsAll<SummaryStatus>();
        QTest::newRow("AudioExtractionStatus")
            << rawTexts<AudioExtractionStatus>() << QStringList{"idle", "extracting", "completed", "error"}
            << roundTripsAll<AudioExtractionStatus>();
        QTest::newRow("SummaryLength") << rawTexts<SummaryLength>() << QStringList{"简短", "中等", "详细"}
                                       << roundTripsAll<SummaryLength>();
        QTest::newRow("ChatRole") << rawTexts<ChatRole>() << QStringList{"user", "assistant"}
                                  << roundTripsAll<ChatRole>();
        QTest::newRow("FontSize") << rawTexts<SubtitleStyle::FontSize>()
                                  << QStringList{"12", "14", "16", "18", "20", "24", "32", "48"}
                                  << roundTripsAll<SubtitleStyle::FontSize>();
        QTest::newRow("TranscriptionStage")
            << rawTexts<TranscriptionStage>()
            << QStringList{"preparing", "uploading", "processing", "completed", "failed"}
            << roundTripsAll<TranscriptionStage>();
        QTest::newRow("ModelProvider") << rawTexts<ModelProvider>()
                                       << QStringList{"deepseek", "openai", "anthropic", "zhipuai", "kimi", "minimax"}
                                       << roundTripsAll<ModelProvider>();
    }
    void allCasesInDeclarationOrder()
    {
        QFETCH(QStringList, actual);
        QFETCH(QStringList, expected);
        QFETCH(bool, roundTrips);
        QCOMPARE(actual, expected);
        QVERIFY(roundTrips);
    }

    void lookupIsExact_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("raw value") << "TranscriptionStatus"
                                   << "not_started"
                                   << "not_started";
        QTest::newRow("case name is not a raw value") << "TranscriptionStatus"
                                                      << "notStarted"
                                                      << "<none>";
        QTest::newRow("other letter case") << "TranscriptionStatus"
                                           << "Not_Started"
                                           << "<none>";
        QTest::newRow("leading space") << "TranscriptionStatus"
                                       << " not_started"
                                       << "<none>";
        QTest::newRow("trailing space") << "TranscriptionStatus"
                                        << "not_started "
                                        << "<none>";
        QTest::newRow("empty") << "TranscriptionStatus"
                               << ""
                               << "<none>";
        QTest::newRow("done and completed stay apart") << "TranscriptionStatus"
                                                       << "completed"
                                                       << "completed";
        QTest::newRow("summary capitalised") << "SummaryStatus"
                                             << "Completed"
                                             << "<none>";
        QTest::newRow("summary empty") << "SummaryStatus"
                                       << ""
                                       << "<none>";
        QTest::newRow("length medium") << "SummaryLength"
                                       << "中等"
                                       << "中等";
        QTest::newRow("length english") << "SummaryLength"
                                        << "medium"
                                        << "<none>";
        QTest::newRow("extraction unknown") << "AudioExtractionStatus"
                                            << "running"
                                            << "<none>";
        QTest::newRow("role user") << "ChatRole"
                                   << "user"
                                   << "user";
        QTest::newRow("role capitalised") << "ChatRole"
                                          << "User"
                                          << "<none>";
        QTest::newRow("role system") << "ChatRole"
                                     << "system"
                                     << "<none>";
        QTest::newRow("font 16") << "FontSize"
                                 << "16"
                                 << "16";
        QTest::newRow("font 15") << "FontSize"
                                 << "15"
                                 << "<none>";
        QTest::newRow("font 16.0") << "FontSize"
                                   << "16.0"
                                   << "<none>";
        QTest::newRow("font empty") << "FontSize"
                                    << ""
                                    << "<none>";
        QTest::newRow("stage processing") << "TranscriptionStage"
                                          << "processing"
                                          << "processing";
        QTest::newRow("stage done") << "TranscriptionStage"
                                    << "done"
                                    << "<none>";
        QTest::newRow("provider capitalised") << "ModelProvider"
                                              << "DeepSeek"
                                              << "<none>";
        QTest::newRow("provider kimi") << "ModelProvider"
                                       << "kimi"
                                       << "kimi";
    }
    void lookupIsExact()
    {
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(lookUp(type, text), expected);
    }

    void fontSizeRawValueIsPointSize()
    {
        QList<int> sizes;
        for (auto size : allCases<SubtitleStyle::FontSize>())
            sizes.append(pointSize(size));
        QCOMPARE(sizes, (QList<int>{12, 14, 16, 18, 20, 24, 32, 48}));
    }
};

QTEST_GUILESS_MAIN(TestEnums)
#include "tst_enums.moc"
