// The subtitle overlay's state over real cues and the default cue search.

#include "QueueRoundTrip.h"
#include "views/main/SubtitleOverlayModel.h"
#include "database/DatabaseSubtitleStyleStore.h"
#include "database/SubtitleRepository.h"
#include "model/NotificationCenter.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kv;

namespace {

// Drives a SubtitleOverlayModel through playback times, new cue data, visibility switches and
// style announcements, and checks the text, opacity, size and colours it then reports. Tests build
// the model with makeModel, call appear and move the time by hand; only the store test builds its
// own model over a real database. A cue is shown by a delayed step, so a plain comparison reads
// the state before that step, while QTRY_COMPARE or waitForStep runs the event loop until it has
// fired. Styles come from two fields of the test class, which the model reads through callbacks.
SubtitleCue cue(double start, double end, const QString &text)
{
    return {QUuid::createUuid(), start, end, text, std::nullopt};
}

// Two adjacent cues, a gap, and a third cue.
SubtitleData sampleData()
{
    SubtitleData data;
    data.videoId = QUuid::createUuid();
    // The times used by the tests fall well inside these ranges: 1.0 is in the first cue, 2.5 and
    // 3.0 in the second, 4.5 and 5.0 in the gap from 4 to 6, and 7.0 in the third. Moving a
    // boundary means checking those times again.
    data.cues = {cue(0, 2, QStringLiteral("first")), cue(2, 4, QStringLiteral("second")),
                 cue(6, 8, QStringLiteral("third"))};
    // Equal to the saved style that init sets, so appearing leaves the look unchanged unless a
    // test gives m_saved another value first.
    data.style = {SubtitleStyle::FontSize::large, QStringLiteral("#FFFFFF"), QStringLiteral("#00000080")};
    return data;
}

// Shared by makeModel, which sets it on the model, and waitForStep, which waits past a timer of
// that length. With two separate values the wait could end before the step has run.
constexpr int stepDelay = 40;

} // namespace

class TestSubtitleOverlayModel : public QObject
{
    Q_OBJECT
    SubtitleStyle m_saved;
    // The style being edited, as opposed to the stored one in m_saved. Announcements that carry
    // both colours take their size from here.
    SubtitleStyle m_live;

    // Leaves appear to the caller, so a test can attach spies first or read the state from before
    // appearing. The style callbacks capture this and read the fields on each call, so a test may
    // change m_saved or m_live after the model is built.
    std::unique_ptr<SubtitleOverlayModel> makeModel(double time, bool visible = true)
    {
        auto model =
            std::make_unique<SubtitleOverlayModel>(std::make_unique<DefaultSubtitleService>(),
                                                   SubtitleOverlayModel::StyleSource{[this] { return m_saved; },
                                                                                     [this] { return m_live; }});
        model->setStepDelay(stepDelay);
        model->setSubtitleData(sampleData());
        model->setCurrentTime(time);
        model->setVisible(visible);
        return model;
    }

    // A step scheduled before this call has run when it returns.
    static void waitForStep() { QVERIFY(kvtest::waitPastTimerOf(stepDelay)); }

private slots:
    void init()
    {
        // Runs before each test function and each data row, so a style set by one row does not
        // reach the next.
        m_saved = SubtitleStyle{SubtitleStyle::FontSize::large, QStringLiteral("#FFFFFF"), QStringLiteral("#00000080")};
        m_live = m_saved;
    }

    void appearingInsideACueFadesItInAfterTheStep()
    {
        auto model = makeModel(1.0);
        QSignalSpy applied(model.get(), &SubtitleOverlayModel::cueApplied);
        model->appear();
        // No event loop has run since appear, so these three checks see the state before the step:
        // no text, zero opacity and no block, although 1.0 is inside a cue.
        QCOMPARE(model->displayText(), QString());
        QCOMPARE(model->opacity(), 0.0);
        QVERIFY(!model->showsBlock());
        QTRY_COMPARE(model->displayText(), QStringLiteral("first"));
        QCOMPARE(model->opacity(), 1.0);
        QCOMPARE(model->textScale(), 1.0);
        QCOMPARE(applied.count(), 1);
        QVERIFY(model->showsBlock());
    }

    void ticksInsideOneCueChangeNothing()
    {
        auto model = makeModel(0.5);
        model->appear();
        QTRY_COMPARE(model->displayText(), QStringLiteral("first"));
        // The spies are attached only after the first cue is shown; otherwise the changes made by
        // appearing would be counted too.
        QSignalSpy text(model.get(), &SubtitleOverlayModel::displayTextChanged);
        QSignalSpy opacity(model.get(), &SubtitleOverlayModel::opacityChanged);
        QSignalSpy scale(model.get(), &SubtitleOverlayModel::textScaleChanged);
        QSignalSpy style(model.get(), &SubtitleOverlayModel::styleChanged);
        // The last tick is about 1.9. The bound is 1.95 rather than 2 because repeated addition of
        // 0.1 is inexact and could otherwise let in a tick at the edge of the second cue.
        for (double t = 0.6; t < 1.95; t += 0.1)
            model->setCurrentTime(t);
        // A step wrongly scheduled by a tick would change something only later, so the counts are
        // read after its delay has passed.
        waitForStep();
        QCOMPARE(text.count() + opacity.count() + scale.count() + style.count(), 0);
    }

    void adjacentCuesReplaceTheText()
    {
        auto model = makeModel(1.0);
        model->appear();
        QTRY_COMPARE(model->displayText(), QStringLiteral("first"));
        model->setCurrentTime(2.5);
        // The opacity drops at once, but the text changes only in the step. Clearing it here would
        // make the old cue vanish instead of fading.
        QCOMPARE(model->opacity(), 0.0);
        QCOMPARE(model->displayText(), QStringLiteral("first")); // fading out, text kept
        QTRY_COMPARE(model->displayText(), QStringLiteral("second"));
        QCOMPARE(model->opacity(), 1.0);
    }

    // The step scheduled for a cue must not show it once playback has left it.
    void aGapReachedBeforeTheStepEndsEmpty_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("next");
        QTest::newRow("appearing in a cue") << 1.0 << 5.0;
        QTest::newRow("entering a cue from a gap") << 5.0 << 7.0;
    }

    void aGapReachedBeforeTheStepEndsEmpty()
    {
        QFETCH(double, start);
        QFETCH(double, next);
        auto model = makeModel(start);
        model->appear();
        waitForStep();
        model->setCurrentTime(next);
        // In the second row, 7.0 schedules the step for "third" and this call follows with no
        // event loop between them, so the cue is left while its step is still pending.
        model->setCurrentTime(4.5); // the gap, within the step's delay
        waitForStep();
        QCOMPARE(model->displayText(), QString());
        QCOMPARE(model->opacity(), 0.0);
        QVERIFY(!model->showsBlock());
    }

    void leavingACueForAGapClearsTheText()
    {
        auto model = makeModel(3.0);
        model->appear();
        QTRY_COMPARE(model->displayText(), QStringLiteral("second"));
        model->setCurrentTime(5.0);
        // Compared without waiting: entering a gap clears the text immediately, unlike the change
        // to an adjacent cue, which keeps the old text until the step.
        QCOMPARE(model->displayText(), QString());
        QCOMPARE(model->opacity(), 0.0);
    }

    // A switch of video while paused: the time does not move, the data does.
    void newDataWhilePausedIsLookedUpAtOnce()
    {
        auto model = makeModel(1.0);
        model->appear();
        QTRY_COMPARE(model->displayText(), QStringLiteral("first"));

        SubtitleData other;
        other.videoId = QUuid::createUuid();
        other.cues = {cue(0.5, 1.5, QStringLiteral("other video"))};
        other.style = {SubtitleStyle::FontSize::huge, QStringLiteral("#FF0000"), QStringLiteral("#000000")};
        // The time stays at 1.0, which the new cue from 0.5 to 1.5 covers, so the text can only
        // change if setting the data triggers a lookup itself.
        model->setSubtitleData(other);
        QTRY_COMPARE(model->displayText(), QStringLiteral("other video"));
        // The style stays the overlay's own.
        QCOMPARE(model->fontPointSize(), 18);
        QCOMPARE(model->fontColor(), QStringLiteral("#FFFFFF"));

        // Same video id and style, but its cue from 10 to 11 does not cover 1.0, so the text must
        // be gone as soon as the data is set.
        SubtitleData silent = other;
        silent.cues = {cue(10, 11, QStringLiteral("later"))};
        model->setSubtitleData(silent);
        QCOMPARE(model->displayText(), QString());
    }

    void visibilityFollowsTheSwitch()
    {
        auto model = makeModel(1.0);
        model->appear();
        QTRY_COMPARE(model->displayText(), QStringLiteral("first"));
        model->setVisible(false);
        QVERIFY(!model->showsBlock());
        QCOMPARE(model->opacity(), 0.0);
        model->setVisible(true);
        // Switching back on within the same cue restores the block and full opacity at once, with
        // no step to wait for.
        QVERIFY(model->showsBlock());
        QCOMPARE(model->opacity(), 1.0);

        // Switched on in a gap: nothing until the next cue.
        model->setVisible(false);
        // The time moves while the overlay is hidden, so switching it on must reflect the gap at
        // 5.0 and not the cue it was hidden in.
        model->setCurrentTime(5.0);
        model->setVisible(true);
        QVERIFY(!model->showsBlock());
        QCOMPARE(model->opacity(), 0.0);
    }

    void styleStartsFromTheDataThenTheSavedStyle()
    {
        m_saved = {SubtitleStyle::FontSize::small, QStringLiteral("#000000"), QStringLiteral("#FFFF99")};
        auto model = makeModel(1.0);
        // Before appear the size is that of the data, large, which is 18 points. Appearing then
        // replaces it with the saved small, 14 points.
        QCOMPARE(model->fontPointSize(), 18);
        model->appear();
        QCOMPARE(model->fontPointSize(), 14);
        QCOMPARE(model->backgroundColor(), QStringLiteral("#FFFF99"));
    }

    // Announcements name the colours; the size goes with the style being edited.
    void styleAnnouncements_data()
    {
        QTest::addColumn<QVariantMap>("userInfo");
        QTest::addColumn<SubtitleStyle>("live");
        QTest::addColumn<SubtitleStyle>("saved");
        QTest::addColumn<int>("points");
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("background");

        const SubtitleStyle largeWhite{SubtitleStyle::FontSize::large, "#FFFFFF", "#00000080"};
        const SubtitleStyle hugeWhite{SubtitleStyle::FontSize::huge, "#FFFFFF", "#00000080"};
        const SubtitleStyle hugeClassic{SubtitleStyle::FontSize::huge, "#000000", "#FFFF99"};
        const QVariantMap classic{{"fontColor", "#000000"}, {"backgroundColor", "#FFFF99"}};

        // Both colours are in the announcement, so they are used as given, and the size comes from
        // the live style: huge gives 48, where the saved large would give 18.
        QTest::newRow("colours applied, size of the edited style")
            << classic << hugeWhite << largeWhite << 48 << "#000000"
            << "#FFFF99";
        QTest::newRow("only the size changed")
            << QVariantMap{{"fontColor", "#FFFFFF"}, {"backgroundColor", "#00000080"}} << hugeWhite << largeWhite << 48
            << "#FFFFFF"
            << "#00000080";
        QTest::newRow("no user info reloads, size compared too")
            << QVariantMap() << largeWhite << hugeWhite << 48 << "#FFFFFF"
            << "#00000080";
        QTest::newRow("a colour that is not text reloads")
            << QVariantMap{{"fontColor", 12}, {"backgroundColor", "#000000"}} << largeWhite << hugeClassic << 48
            << "#000000"
            << "#FFFF99";
        // A single colour is not applied on its own: #123456 is dropped and the whole saved style
        // is loaded, giving 18 points and #FFFFFF.
        QTest::newRow("one key missing reloads")
            << QVariantMap{{"fontColor", "#123456"}} << largeWhite << largeWhite << 18 << "#FFFFFF"
            << "#00000080";
    }

    void styleAnnouncements()
    {
        QFETCH(QVariantMap, userInfo);
        QFETCH(SubtitleStyle, live);
        QFETCH(SubtitleStyle, saved);
        QFETCH(int, points);
        QFETCH(QString, font);
        QFETCH(QString, background);
        auto model = makeModel(1.0);
        model->appear();
        // Set after appear, which has already read the defaults from init, so the values checked
        // below can only come from the announcement.
        m_live = live;
        m_saved = saved;
        // The comparisons follow directly, so the model has to handle the announcement before post
        // returns.
        NotificationCenter::instance().post(subtitleStyleDidChangeNotification, {}, userInfo);
        QCOMPARE(model->fontPointSize(), points);
        QCOMPARE(model->fontColor(), font);
        QCOMPARE(model->backgroundColor(), background);
    }

    // The saved style is read from the store the overlay is handed, on appearing and on an
    // announcement without colours, and from nowhere else.
    void theSavedStyleIsReadFromTheStoreHandedIn()
    {
        QTemporaryDir dir;
        AppDatabase database(dir.filePath(QStringLiteral("styles.sqlite")));
        QVERIFY(database.open().ok());
        // Declared before the model, which keeps a pointer to it. Locals are destroyed in reverse
        // order, so the store and database outlive the model, and the folder outlives the
        // database.
        DatabaseSubtitleStyleStore store(database);
        QVERIFY(
            GlobalSubtitleStyle::saveToDatabase({SubtitleStyle::FontSize::small, "#000000", "#FFFF99"}, database).ok());

        SubtitleOverlayModel model;
        model.setStyleStore(&store);
        model.setSubtitleData(sampleData());
        QCOMPARE(model.backgroundColor(), QStringLiteral("#00000080"));
        model.appear();
        QCOMPARE(model.fontPointSize(), 14);
        QCOMPARE(model.backgroundColor(), QStringLiteral("#FFFF99"));

        QVERIFY(
            GlobalSubtitleStyle::saveToDatabase({SubtitleStyle::FontSize::huge, "#FFFF00", "#000000"}, database).ok());
        // Saving alone does not tell the model. This announcement carries no colours, so it makes
        // the model read the row just written.
        NotificationCenter::instance().post(subtitleStyleDidChangeNotification, {}, {});
        QCOMPARE(model.fontPointSize(), 48);
        QCOMPARE(model.fontColor(), QStringLiteral("#FFFF00"));
        QCOMPARE(model.backgroundColor(), QStringLiteral("#000000"));
    }
};

// A core application is enough, as no window is created; its event loop is what lets the delayed
// steps fire.
QTEST_GUILESS_MAIN(TestSubtitleOverlayModel)
#include "tst_subtitle_overlay_model.moc"
