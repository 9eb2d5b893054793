/*
 * Builds model values with fixed content, encodes them to JSON, decodes them again and checks both
 * what survives and what is refused. The helpers in the unnamed namespace supply the samples, edit
 * one place in a sample's JSON by path, and turn a type name from a test table into a call of that
 * type's decoder. The strictness tests chain these steps: sample, one change, decode, then compare
 * error kind and path. Other tests start from raw bytes and go through the text parser first.
 * Samples carry random ids, so a test that compares must keep one sample and reuse it.
 */
#include "model/AISettings.h"
#include "model/Subtitle.h"
#include "model/VideoItem.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <limits>

using namespace kv;

namespace {

// Fixed and in UTC, so results depend on neither the clock nor the local time zone. The 890
// milliseconds are there to show up lost sub-second precision.
const QDateTime t0 = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);

// Sets each optional field that the tests later remove, and puts one element in each list they
// index, so paths such as "chatHistory[0].role" exist. Ids are new on each call: two calls never
// give equal JSON.
VideoItem fullVideo()
{
    Transcript transcript{QUuid::createUuid(),
                          QUuid::createUuid(),
                          {{QUuid::createUuid(), 0.25, 1.5, "你好", 0.9, QStringLiteral("A")}},
                          QStringLiteral("你好"),
                          QStringLiteral("zh"),
                          0.8,
                          t0,
                          t0.addSecs(1)};
    // Shares the transcript's videoID, but the video returned below gets an id of its own.
    // Decoding is expected to accept that mismatch.
    Summary summary{QUuid::createUuid(),
                    transcript.videoID,
                    "overview",
                    {"k1", "k2"},
                    {"a1"},
                    {"t"},
                    QStringLiteral("edu"),
                    QStringLiteral("positive"),
                    t0,
                    t0};
    ChatMessage message{QUuid::createUuid(), ChatRole::assistant, "answer", t0, VideoContext{"title", 75.5, "preview"}};
    VideoTimestamp bookmark{QUuid::createUuid(), 12.5, "mark", QStringLiteral("note"), t0};
    // The blank and the '#' in the file name test URL escaping, since a raw '#' would start a
    // fragment and cut the path short. The three dates differ, by a millisecond and by a day, so a
    // decoder that swaps two of them fails the round trip.
    return VideoItem{QUuid::createUuid(),
                     "标题",
                     123.456,
                     0.5,
                     0.25,
                     TranscriptionStatus::completed,
                     QUrl::fromLocalFile("/videos/a b#c.mp4"),
                     QUrl::fromLocalFile("/tmp/a.wav"),
                     AudioExtractionStatus::completed,
                     transcript,
                     summary,
                     t0,
                     t0.addMSecs(1),
                     t0.addDays(1),
                     42,
                     17.5,
                     {bookmark},
                     {message}};
}

// The counterpart of fullVideo(): empty braces leave the optionals unset and the lists empty,
// which is what absentOptionalsAreLeftOut() depends on.
VideoItem minimalVideo()
{
    return VideoItem{QUuid::createUuid(),
                     "t",
                     1,
                     0,
                     0,
                     TranscriptionStatus::notStarted,
                     {},
                     {},
                     AudioExtractionStatus::idle,
                     {},
                     {},
                     t0,
                     t0,
                     {},
                     0,
                     0,
                     {},
                     {}};
}

// The order of the videos matters: the path "videos[1].status" in the strictness table reaches the
// minimal one.
Project fullProject()
{
    return Project{QUuid::createUuid(), "p", "", t0, t0, t0.addSecs(5), {fullVideo(), minimalVideo()}};
}

// Encodes, decodes and encodes again. If decoding fails, the result is an object holding the error
// text, so the later comparison fails with the reason on show instead of reading a value that
// isn't there.
template <typename T> QJsonObject reencoded(const T &value)
{
    const JsonResult<T> decoded = T::fromJson(value.toJson());
    return decoded ? decoded->toJson() : QJsonObject{{"decode failed", decoded.error().description()}};
}

// Replaces (or, with an undefined replacement, removes) the value at a path such as
// "transcript.segments[0].startTime".
QJsonValue changed(const QJsonValue &node, QStringList tokens, const QJsonValue &replacement)
{
    // The list is passed by value, so each level consumes its own copy. It must hold at least one
    // token, because takeFirst() may not be called on an empty list.
    const QString token = tokens.takeFirst();
    const bool last = tokens.isEmpty();
    if (token.startsWith(QLatin1Char('['))) {
        QJsonArray array = node.toArray();
        // Strips the brackets: "[12]" has size 4, so mid(1, 2) gives "12" and the index 12.
        const int index = token.mid(1, token.size() - 2).toInt();
        // The index must already exist in the array, as QJsonArray's operator[] demands. Removal
        // by an undefined replacement is handled for object keys only, not for elements.
        array[index] = last ? replacement : changed(array[index], tokens, replacement);
        return array;
    }
    // A node that isn't an object turns into an empty one here, so a misspelt path adds new keys
    // rather than failing. The "extra key ignored" row relies on keys being added.
    QJsonObject object = node.toObject();
    if (last && replacement.isUndefined())
        object.remove(token);
    else
        object[token] = last ? replacement : changed(object[token], tokens, replacement);
    return object;
}

// Splits the path into tokens and hands over to the recursive overload. The caller's object stays
// as it was; the edited copy is returned. An empty path gives no tokens and isn't allowed.
QJsonObject changed(const QJsonObject &object, const QString &path, const QJsonValue &replacement)
{
    QStringList tokens;
    // Matches either a run of characters without '.' or '[', or a bracketed index. Dots match
    // neither and drop out: "transcript.segments[0].startTime" becomes "transcript", "segments",
    // "[0]", "startTime".
    static const QRegularExpression token(QStringLiteral("[^.\\[]+|\\[\\d+\\]"));
    for (const auto &match : token.globalMatch(path))
        tokens.append(match.captured());
    return changed(QJsonValue(object), tokens, replacement).toObject();
}

// Names not listed here fall through to a full video, and decodeAs() does the same. A new type has
// to be added to both, or its rows would quietly test VideoItem.
QJsonObject sampleOf(const QString &type)
{
    if (type == u"Project")
        return fullProject().toJson();
    if (type == u"AppSettings")
        return AppSettings::defaults().toJson();
    if (type == u"SubtitleStyle")
        return SubtitleStyle::defaultStyle().toJson();
    // One cue is needed for the path "cues[0].style" to lead somewhere.
    if (type == u"SubtitleData")
        return SubtitleData{QUuid::createUuid(), {{QUuid::createUuid(), 0, 1, "a", SubtitleStyle{}}}, {}, t0, true}
            .toJson();
    return fullVideo().toJson();
}

// Keeps only the failure: an empty result means the object decoded. The error is read only once
// the result is known to have failed.
template <typename T> std::optional<JsonError> errorOf(const QJsonObject &object)
{
    const JsonResult<T> result = T::fromJson(object);
    return result ? std::nullopt : std::optional(result.error());
}

// Test tables carry type names as text, while fromJson is chosen at compile time; this chain links
// the two.
std::optional<JsonError> decodeAs(const QString &type, const QJsonObject &object)
{
    if (type == u"Project")
        return errorOf<Project>(object);
    if (type == u"AppSettings")
        return errorOf<AppSettings>(object);
    if (type == u"SubtitleStyle")
        return errorOf<SubtitleStyle>(object);
    if (type == u"SubtitleData")
        return errorOf<SubtitleData>(object);
    return errorOf<VideoItem>(object);
}

// Works in two stages. If the text doesn't parse to an object, that error is returned and no model
// decoder runs.
std::optional<JsonError> decodeTextAs(const QString &type, const QByteArray &text)
{
    const JsonResult<QJsonObject> object = json::parseObject(text);
    return object ? decodeAs(type, *object) : std::optional(object.error());
}

// Undefined is not the same as null: QJsonValue() stays in the object as a null value, while this
// one makes changed() drop the key.
const QJsonValue removed = QJsonValue(QJsonValue::Undefined);
// Stands in the "kind" column for "no error", so it must differ from each JsonError::Kind value.
const int accepted = -1;

} // namespace

// Qt Test runs the private slots. A slot ending in _data fills a table, and the slot with the same
// name without that ending runs once per row.
class TestJson : public QObject
{
    Q_OBJECT
private slots:
    // Decoding already happens here, while the table is built; the test itself only compares the
    // two objects.
    void roundTrips_data()
    {
        QTest::addColumn<QJsonObject>("original");
        QTest::addColumn<QJsonObject>("again");
        // Held in a variable because both columns must come from the same ids.
        const VideoItem video = fullVideo();
        QTest::newRow("full video") << video.toJson() << reencoded(video);
        const VideoItem minimal = minimalVideo();
        QTest::newRow("minimal video") << minimal.toJson() << reencoded(minimal);
        const Project project = fullProject();
        QTest::newRow("project") << project.toJson() << reencoded(project);
        QTest::newRow("transcript") << video.transcript->toJson() << reencoded(*video.transcript);
        QTest::newRow("summary") << video.summary->toJson() << reencoded(*video.summary);
        QTest::newRow("chat message") << video.chatHistory[0].toJson() << reencoded(video.chatHistory[0]);
        const SubtitleData data{video.id, {{QUuid::createUuid(), 1, 2, "a", SubtitleStyle{}}}, {}, t0, false};
        QTest::newRow("subtitle data") << data.toJson() << reencoded(data);
        AppSettings settings;
        // The largest qint64, 9223372036854775807, has no exact double and would round to
        // 9223372036854775808. The row passes only if token counts travel as integers all the way.
        settings.aiSettings = {ModelProvider::minimax, "m", std::numeric_limits<qint64>::max(), 1.25};
        settings.version = -3;
        QTest::newRow("settings") << settings.toJson() << reencoded(settings);
    }
    // Compares JSON with JSON, so the models need no equality operator. A field lost by the
    // encoder would be missing on both sides and go unnoticed, which is why
    // decodedValuesEqualTheOriginal() looks at the fields themselves.
    void roundTrips()
    {
        QFETCH(QJsonObject, original);
        QFETCH(QJsonObject, again);
        QCOMPARE(again, original);
    }

    void decodedValuesEqualTheOriginal()
    {
        const VideoItem video = fullVideo();
        const JsonResult<VideoItem> back = VideoItem::fromJson(video.toJson());
        QVERIFY(back.ok());
        QCOMPARE(back->id, video.id);
        QCOMPARE(back->status, TranscriptionStatus::completed); // not folded into done
        QCOMPARE(back->fileURL, video.fileURL);
        // Comparing URLs alone wouldn't show that the path is still usable; this proves that '#'
        // and the blank come back as part of the file name.
        QCOMPARE(back->fileURL->toLocalFile(), QStringLiteral("/videos/a b#c.mp4"));
        QCOMPARE(back->createdAt, t0);
        // updatedAt is t0 plus one millisecond, so 890 + 1 = 891. A format with whole seconds
        // would give 0.
        QCOMPARE(back->updatedAt.time().msec(), 891);
        QCOMPARE(back->duration, 123.456);
        QCOMPARE(back->transcript->segments[0].confidence, std::optional<double>(0.9));
        QCOMPARE(back->chatHistory[0].videoContext->currentTime, 75.5);
    }

    void absentOptionalsAreLeftOut()
    {
        const QJsonObject object = minimalVideo().toJson();
        for (const char *key : {"fileURL", "audioFileURL", "transcript", "summary", "lastWatchedAt"})
            QVERIFY2(!object.contains(QLatin1String(key)), key);
        // An empty list is still written, because the decoder treats a video without this key as
        // an error.
        QVERIFY(object.contains(QLatin1String("timestamps")));
        const QJsonObject message = ChatMessage{QUuid::createUuid(), ChatRole::user, "q", t0, std::nullopt}.toJson();
        QVERIFY(!message.contains(QLatin1String("videoContext")));
        QVERIFY(!ChatMessage::fromJson(message)->videoContext);
    }

    // Several optional keys missing at once still decode, each to an absent field.
    void missingOptionalsReadAsAbsent()
    {
        QJsonObject object = fullVideo().toJson();
        // Each pass edits the result of the one before, so after the loop the six keys are missing
        // together.
        for (const char *path : {"transcript.fullText", "transcript.language", "transcript.confidence",
                                 "summary.category", "summary.sentiment", "lastWatchedAt"})
            object = changed(object, QString::fromLatin1(path), removed);
        const JsonResult<VideoItem> back = VideoItem::fromJson(object);
        QVERIFY(back.ok());
        QVERIFY(!back->transcript->fullText);
        QVERIFY(!back->transcript->language);
        QVERIFY(!back->transcript->confidence);
        QCOMPARE(back->transcript->segments.size(), 1);
        QVERIFY(!back->summary->category);
        QVERIFY(!back->summary->sentiment);
        QCOMPARE(back->summary->tags, QStringList{"t"});
        QVERIFY(!back->lastWatchedAt);

        // Goes one step further and drops the whole nested objects, not just keys within them.
        object.remove(QStringLiteral("transcript"));
        object.remove(QStringLiteral("summary"));
        const JsonResult<VideoItem> bare = VideoItem::fromJson(object);
        QVERIFY(bare.ok());
        QVERIFY(!bare->transcript);
        QVERIFY(!bare->summary);
    }

    // Each row makes one change to a valid sample, so an error can only come from that change.
    // "kind" holds an error kind or accepted; "errorPath" is the full path from the root, and
    // stays empty for accepted rows.
    void decodingIsStrict_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("replacement");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("errorPath");
        const int missing = int(JsonError::Kind::missingKey);
        const int wrong = int(JsonError::Kind::wrongType);
        const int corrupted = int(JsonError::Kind::dataCorrupted);
        QTest::newRow("video without timestamps") << "VideoItem"
                                                  << "timestamps" << removed << missing << "timestamps";
        QTest::newRow("video without chatHistory") << "VideoItem"
                                                   << "chatHistory" << removed << missing << "chatHistory";
        QTest::newRow("video without transcript") << "VideoItem"
                                                  << "transcript" << removed << accepted << "";
        // The value has the right JSON type but isn't a known name, so it counts as corrupted
        // data, not as a wrong type.
        QTest::newRow("unknown status") << "VideoItem"
                                        << "status" << QJsonValue("Done") << corrupted << "status";
        QTest::newRow("no extraction fallback")
            << "VideoItem"
            << "audioExtractionStatus" << QJsonValue("x") << corrupted << "audioExtractionStatus";
        QTest::newRow("number as text") << "VideoItem"
                                        << "duration" << QJsonValue("12") << wrong << "duration";
        // For a required key, null is reported like a missing key; for an optional one, the next
        // row expects it to read as absent.
        QTest::newRow("required null") << "VideoItem"
                                       << "title" << QJsonValue() << missing << "title";
        QTest::newRow("optional null") << "VideoItem"
                                       << "fileURL" << QJsonValue() << accepted << "";
        // Being optional doesn't excuse a wrong type: the value is refused, not dropped.
        QTest::newRow("optional of wrong type") << "VideoItem"
                                                << "fileURL" << QJsonValue(5) << wrong << "fileURL";
        QTest::newRow("bad uuid") << "VideoItem"
                                  << "id" << QJsonValue("not-a-uuid") << corrupted << "id";
        QTest::newRow("bad date") << "VideoItem"
                                  << "createdAt" << QJsonValue("yesterday") << corrupted << "createdAt";
        QTest::newRow("list as object") << "VideoItem"
                                        << "timestamps" << QJsonValue(QJsonObject{}) << wrong << "timestamps";
        QTest::newRow("extra key ignored") << "VideoItem"
                                           << "extra" << QJsonValue(1) << accepted << "";
        QTest::newRow("segment without start")
            << "VideoItem"
            << "transcript.segments[0].startTime" << removed << missing << "transcript.segments[0].startTime";
        QTest::newRow("transcript without optionals") << "VideoItem"
                                                      << "transcript.fullText" << removed << accepted << "";
        QTest::newRow("summary without tags") << "VideoItem"
                                              << "summary.tags" << removed << missing << "summary.tags";
        QTest::newRow("summary tag not text") << "VideoItem"
                                              << "summary.tags[0]" << QJsonValue(1) << wrong << "summary.tags[0]";
        QTest::newRow("summary without category") << "VideoItem"
                                                  << "summary.category" << removed << accepted << "";
        QTest::newRow("unknown role") << "VideoItem"
                                      << "chatHistory[0].role" << QJsonValue("system") << corrupted
                                      << "chatHistory[0].role";
        QTest::newRow("context incomplete") << "VideoItem"
                                            << "chatHistory[0].videoContext.currentTime" << removed << missing
                                            << "chatHistory[0].videoContext.currentTime";
        QTest::newRow("bookmark without note") << "VideoItem"
                                               << "timestamps[0].description" << removed << accepted << "";
        QTest::newRow("live project") << "Project"
                                      << "deletedAt" << removed << accepted << "";
        QTest::newRow("project without videos") << "Project"
                                                << "videos" << removed << missing << "videos";
        QTest::newRow("nested video status") << "Project"
                                             << "videos[1].status" << QJsonValue("") << corrupted << "videos[1].status";
        QTest::newRow("provider letter case")
            << "AppSettings"
            << "aiSettings.provider" << QJsonValue("DeepSeek") << corrupted << "aiSettings.provider";
        QTest::newRow("settings without version") << "AppSettings"
                                                  << "version" << removed << missing << "version";
        // Token counts must be whole: 2000.5 is refused rather than rounded.
        QTest::newRow("fractional tokens")
            << "AppSettings"
            << "aiSettings.maxTokens" << QJsonValue(2000.5) << wrong << "aiSettings.maxTokens";
        // 1e19 is whole but above the qint64 limit of about 9.22e18, so it must be refused and not
        // wrapped or clamped.
        QTest::newRow("tokens beyond int64")
            << "AppSettings"
            << "aiSettings.maxTokens" << QJsonValue(1e19) << wrong << "aiSettings.maxTokens";
        QTest::newRow("temperature as text")
            << "AppSettings"
            << "aiSettings.temperature" << QJsonValue("0.3") << wrong << "aiSettings.temperature";
        // Sizes are stored as text from a fixed set. "15" has the right type but isn't in the set,
        // while the number 16 in the next row has the wrong type although "16" is valid.
        QTest::newRow("font size outside table") << "SubtitleStyle"
                                                 << "fontSize" << QJsonValue("15") << corrupted << "fontSize";
        QTest::newRow("font size as number") << "SubtitleStyle"
                                             << "fontSize" << QJsonValue(16) << wrong << "fontSize";
        QTest::newRow("style without background") << "SubtitleStyle"
                                                  << "backgroundColor" << removed << missing << "backgroundColor";
        QTest::newRow("data without isEnabled") << "SubtitleData"
                                                << "isEnabled" << removed << missing << "isEnabled";
        QTest::newRow("cue without style") << "SubtitleData"
                                           << "cues[0].style" << removed << accepted << "";
    }
    void decodingIsStrict()
    {
        QFETCH(QString, type);
        QFETCH(QString, path);
        QFETCH(QJsonValue, replacement);
        QFETCH(int, kind);
        QFETCH(QString, errorPath);
        const std::optional<JsonError> error = decodeAs(type, changed(sampleOf(type), path, replacement));
        // Maps "no error" to -1, so a single comparison covers both accepted and refused rows.
        QCOMPARE(error ? int(error->kind()) : accepted, kind);
        if (error) {
            QCOMPARE(error->path, errorPath);
            QVERIFY(error->description().contains(errorPath));
        }
    }

    // Each text must give an error for all five types. "{}" is valid JSON, so that row also shows
    // that each type has at least one required key.
    void malformedTextNeverCrashes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("string") << QByteArray("\"x\"");
        QTest::newRow("unterminated") << QByteArray("{\"id\":");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("wrong shapes") << QByteArray(R"({"id":[],"videos":[1,null,{}],"aiSettings":7})");
        // A parser that recursed without a limit could run out of stack on 100000 levels.
        QTest::newRow("deep nesting") << QByteArray(100000, '[') + QByteArray(100000, ']');
        // The length is given because a QByteArray built from a plain char pointer stops at the
        // first zero byte. Nine bytes are the eight characters plus the literal's closing zero.
        QTest::newRow("nul bytes") << QByteArray("{\"a\0\":1}", 9);
        QByteArray noise(4096, '\0');
        // The fixed seed yields the same bytes on each run, so a failure can be repeated.
        QRandomGenerator random(7);
        for (char &c : noise)
            c = char(random.bounded(256));
        QTest::newRow("noise") << noise;
    }
    void malformedTextNeverCrashes()
    {
        QFETCH(QByteArray, text);
        for (const char *type : {"Project", "VideoItem", "AppSettings", "SubtitleStyle", "SubtitleData"})
            QVERIFY(decodeTextAs(QLatin1String(type), text).has_value());
    }

    void everyTruncationFails()
    {
        // Compact output ends with the closing brace. Indented output ends with a line break, and
        // cutting only that would leave valid text and fail the loop.
        const QByteArray text = QJsonDocument(fullProject().toJson()).toJson(QJsonDocument::Compact);
        // Cuts at each byte, including the middle of the multi-byte characters in the title and
        // transcript.
        for (qsizetype length = 0; length < text.size(); ++length)
            QVERIFY2(decodeTextAs(QStringLiteral("Project"), text.left(length)).has_value(),
                     text.left(length).constData());
        // The uncut text must decode; otherwise the loop would pass for a reason other than
        // truncation.
        QVERIFY(!decodeTextAs(QStringLiteral("Project"), text).has_value());
    }

    // Compares raw bytes because QJsonObject sorts its keys and would put "maxTokens" before
    // "provider"; comparing objects couldn't reveal the order.
    void settingsTextKeepsKeyOrder()
    {
        QCOMPARE(
            AppSettings::defaults().toJsonText(),
            QByteArray(
                R"({"aiSettings":{"provider":"deepseek","modelName":"deepseek-chat","maxTokens":2000,"temperature":0.3},"version":1})"));
        const JsonResult<AppSettings> back = fromJsonText<AppSettings>(AppSettings::defaults().toJsonText());
        QVERIFY(back.ok());
        QVERIFY(*back == AppSettings::defaults());
    }

    // Each unequal row changes a single field of the defaults, so a field left out of operator==
    // makes its own row fail.
    void settingsEquality_data()
    {
        QTest::addColumn<AppSettings>("other");
        QTest::addColumn<bool>("equal");
        AppSettings version = AppSettings::defaults();
        version.version = 2;
        AppSettings model = AppSettings::defaults();
        model.aiSettings.modelName = QStringLiteral("deepseek-reasoner");
        AppSettings provider = AppSettings::defaults();
        provider.aiSettings.provider = ModelProvider::openai;
        QTest::newRow("same") << AppSettings::defaults() << true;
        QTest::newRow("only version differs") << version << false;
        QTest::newRow("model differs") << model << false;
        QTest::newRow("provider differs") << provider << false;
    }
    void settingsEquality()
    {
        QFETCH(AppSettings, other);
        QFETCH(bool, equal);
        QCOMPARE(AppSettings::defaults() == other, equal);
    }

    // NaN is unequal to itself, so operator== must really compare the temperature, without a
    // shortcut for comparing an object with itself.
    void nanTemperatureEqualsNothing()
    {
        AISettings settings;
        settings.temperature = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(!(settings == settings));
    }

    void defaultStyleJson()
    {
        const QJsonObject object = SubtitleStyle::defaultStyle().toJson();
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments. The size is the text "16", which reads back as medium.
        QCOMPARE(object, (QJsonObject{{"fontSize", "16"}, {"fontColor", "#FFFFFF"}, {"backgroundColor", "#00000080"}}));
        const JsonResult<SubtitleStyle> back = SubtitleStyle::fromJson(object);
        QVERIFY(back.ok());
        QCOMPARE(back->fontSize, SubtitleStyle::FontSize::medium);
        QCOMPARE(back->backgroundColor, QStringLiteral("#00000080"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
