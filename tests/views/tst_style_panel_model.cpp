// The subtitle style editor's decisions, with the store replaced where a result must be forced.

#include "views/main/SubtitleStylePanelModel.h"
#include "database/DatabaseSubtitleStyleStore.h"
#include "database/SubtitleRepository.h"
#include "model/NotificationCenter.h"

#include <QFuture>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kv;
using FontSize = SubtitleStyle::FontSize;

// Drives the model through its public calls and observes three things: the styles handed to the
// saver, the signals it emits, and the confirmation or error state that follows a save. Most cases
// use makeModel, whose saver answers at once from m_failure; one supplies a promise it completes
// by hand, and one uses the real store on a database file. Save results are awaited with the QTRY
// macros, which keep the event loop running.
class TestStylePanelModel : public QObject
{
    Q_OBJECT
    QList<SubtitleStyle> m_saved;
    // Empty means the save succeeded; a text is the failure reported to the model.
    std::optional<QString> m_failure;
    QTemporaryDir m_dataHome;

    // Without a saver of the case's own, saves are recorded and answered with m_failure.
    std::unique_ptr<SubtitleStylePanelModel> makeModel(const SubtitleStyle &style = {},
                                                       SubtitleStylePanelModel::Saver saver = {})
    {
        // An empty std::function tests as false, which is how an omitted saver is recognised.
        if (!saver)
            saver = [this](const SubtitleStyle &saved) {
                // The lambda reads m_failure when a save happens, not when the model is built, so
                // a case may change the outcome after calling makeModel.
                m_saved.append(saved);
                return QtFuture::makeReadyFuture(m_failure);
            };
        auto model = std::make_unique<SubtitleStylePanelModel>(std::move(saver));
        model->setStyle(style);
        // Cleared after the initial style is set, so the counts in the cases cover just their own
        // edits.
        m_saved.clear();
        return model;
    }

private slots:
    void initTestCase()
    {
        // The application's database, in a folder of this test's own.
        QVERIFY(m_dataHome.isValid());
        // Runs once ahead of all cases, because the variable has to be in place before anything
        // looks up the data folder.
        qputenv("XDG_DATA_HOME", m_dataHome.path().toUtf8());
    }

    void init()
    {
        // Qt Test calls init before each case and each data row, so neither recorded saves nor a
        // forced failure leaks into the next one.
        m_saved.clear();
        m_failure.reset();
    }

    void presetChangesTheColoursAndKeepsTheSize()
    {
        auto model = makeModel({FontSize::large, "#FFFFFF", "#00000080"});
        // A preset matches on the two colours alone: the size here is large, and preset 0 still
        // counts as selected.
        QVERIFY(model->isPresetSelected(0));
        QSignalSpy announced(model.get(), &SubtitleStylePanelModel::styleAnnounced);
        model->applyPreset(4); // blue
        QCOMPARE(model->fontPointSize(), 18);
        QCOMPARE(model->fontColor(), QStringLiteral("#FFFFFF"));
        // The text is RRGGBBAA with the opacity last, so CC is the alpha here. QColor's own
        // eight-digit form puts alpha first, so the two must not be mixed.
        QCOMPARE(model->backgroundColor(), QStringLiteral("#003366CC"));
        QVERIFY(model->isPresetSelected(4));
        QVERIFY(!model->isPresetSelected(0));
        QCOMPARE(m_saved.size(), 1);
        QCOMPARE(m_saved.first().fontSize, FontSize::large);
        QCOMPARE(announced.count(), 1);
        QCOMPARE(announced.first().at(2).toString(), QStringLiteral("#003366CC"));
    }

    void pickedColoursKeepTheirOpacity_data()
    {
        QTest::addColumn<QColor>("picked");
        QTest::addColumn<QString>("text");
        QTest::newRow("half-transparent red") << QColor(255, 0, 0, 128) << "#ff000080";
        QTest::newRow("fully transparent") << QColor(0, 0, 0, 0) << "#00000000";
        // An opaque colour is written with six digits, without a trailing ff; 128 in the first row
        // becomes the suffix 80.
        QTest::newRow("opaque white") << QColor(Qt::white) << "#ffffff";
    }

    void pickedColoursKeepTheirOpacity()
    {
        QFETCH(QColor, picked);
        QFETCH(QString, text);
        auto model = makeModel();
        model->pickBackgroundColor(picked);
        QCOMPARE(model->backgroundColor(), text);
        QCOMPARE(model->pickerBackgroundColor(), picked);
        QCOMPARE(m_saved.size(), 1);
        QCOMPARE(m_saved.first().backgroundColor, text);
        // A picked text is lower-case: no upper-case preset matches it, not even the same colour.
        model->pickFontColor(Qt::white);
        QCOMPARE(model->fontColor(), QStringLiteral("#ffffff"));
        for (int i = 0; i < 8; ++i)
            QVERIFY(!model->isPresetSelected(i));
    }

    void theSavedMarkFollowsTheSaveResult()
    {
        // Keeps the save pending until the case completes it, which makes the time before the
        // answer observable.
        QPromise<std::optional<QString>> store;
        auto model = makeModel({}, [&store](const SubtitleStyle &) { return store.future(); });
        model->setConfirmationDuration(60);
        QSignalSpy notifications(&NotificationCenter::instance(), &NotificationCenter::posted);
        model->applyPreset(3);
        // Gives anything already queued a chance to run; without it the next check could pass
        // merely because no event had been handled.
        QCoreApplication::processEvents();
        QVERIFY(!model->showSaveConfirmation()); // not before the store has answered
        store.start();
        // An empty optional is the success answer, as with m_failure.
        store.addResult(std::nullopt);
        store.finish();
        QTRY_VERIFY(model->showSaveConfirmation());
        QVERIFY(!model->showingSaveError());
        QTRY_VERIFY(!model->showSaveConfirmation());
        QCOMPARE(notifications.count(), 1);
        // The notification's third argument is a map holding the style; #FFFF99 is the background
        // of preset 3.
        QCOMPARE(notifications.first().at(2).toMap().value("backgroundColor").toString(), QStringLiteral("#FFFF99"));
    }

    void aFailedSaveShowsTheFailureAndNoMark()
    {
        auto model = makeModel();
        m_failure = QStringLiteral("disk I/O error");
        model->applyPreset(1);
        QTRY_VERIFY(model->showingSaveError());
        QVERIFY(!model->showSaveConfirmation());
        QVERIFY(model->saveErrorMessage().contains(QStringLiteral("disk I/O error")));
        // The edit itself stays.
        QCOMPARE(model->backgroundColor(), QStringLiteral("#FFFFFF80"));

        // The next successful save must both show the mark and clear the earlier error.
        m_failure.reset();
        model->applyPreset(2);
        QTRY_VERIFY(model->showSaveConfirmation());
        QVERIFY(!model->showingSaveError());
    }

    // One restartable timer: a second save keeps the mark for its own full duration.
    void theMarkStaysForTheLastSave()
    {
        auto model = makeModel();
        constexpr int duration = 400;
        model->setConfirmationDuration(duration);
        // The test's timers start at the very moment a save is confirmed, so what is checked
        // depends only on the order in which due timers fire, not on the machine's speed:
        // the second save comes 0.6 of the duration after the first, the probe half a duration
        // after the second, past the first save's end and before the second's.
        QTimer secondSave, probe;
        for (QTimer *timer : {&secondSave, &probe}) {
            timer->setSingleShot(true);
            // Qt's default coarse timers may be off by about 5 percent, which would eat into the
            // margins between these deadlines.
            timer->setTimerType(Qt::PreciseTimer);
        }
        // 240 ms, with the probe at 200 ms. Counted from the first confirmation, the probe fires
        // near 440, after the first mark would have ended at 400 and before the second ends near
        // 640.
        secondSave.setInterval(duration * 6 / 10);
        probe.setInterval(duration / 2);
        int confirmations = 0;
        connect(model.get(), &SubtitleStylePanelModel::saveStateChanged, this, [&] {
            // The signal also comes when the mark disappears; counting that would start the probe
            // at the wrong moment.
            if (!model->showSaveConfirmation())
                return;
            if (++confirmations == 1)
                secondSave.start();
            else if (confirmations == 2)
                probe.start();
        });
        connect(&secondSave, &QTimer::timeout, this, [&] { model->applyPreset(2); });
        // Optional, so that a probe that has not fired yet differs from one that found the mark
        // hidden.
        std::optional<bool> shownAtProbe;
        connect(&probe, &QTimer::timeout, this, [&] { shownAtProbe = model->showSaveConfirmation(); });
        model->applyPreset(1);
        QTRY_VERIFY(shownAtProbe.has_value());
        QVERIFY(*shownAtProbe);
        QTRY_VERIFY(!model->showSaveConfirmation());
    }

    void resetWritesSavesAndReportsTheDefault()
    {
        auto model = makeModel({FontSize::huge, "#000000", "#FFFF99"});
        QSignalSpy reset(model.get(), &SubtitleStylePanelModel::resetFinished);
        QSignalSpy announced(model.get(), &SubtitleStylePanelModel::styleAnnounced);
        // Forces the save to fail, to show that the reset still applies the default and reports
        // its end, with the error arriving afterwards.
        m_failure = QStringLiteral("locked");
        model->resetToDefault();
        QCOMPARE(model->fontPointSize(), 16);
        QCOMPARE(model->fontColor(), QStringLiteral("#FFFFFF"));
        QCOMPARE(model->backgroundColor(), QStringLiteral("#00000080"));
        QVERIFY(model->isPresetSelected(0));
        // No event loop has run since resetToDefault, so both signals must be emitted within that
        // call.
        QCOMPARE(reset.count(), 1);
        QCOMPARE(announced.count(), 1);
        QCOMPARE(m_saved.size(), 1);
        QTRY_VERIFY(model->showingSaveError());
        QVERIFY(model->saveErrorMessage().contains(QStringLiteral("locked")));
    }

    void sizeChangesSaveAndAnnounce_data()
    {
        QTest::addColumn<bool>("button");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("saves");
        QTest::addColumn<int>("announcements");
        QTest::newRow("menu, another size") << false << 24 << 1 << 1;
        QTest::newRow("menu, same size") << false << 16 << 0 << 0;
        QTest::newRow("button, another size") << true << 24 << 1 << 1;
        // A new model starts at 16 points. Choosing 16 again does nothing through chooseFontSize,
        // but selectFontSize saves and announces it all the same.
        QTest::newRow("button, same size") << true << 16 << 1 << 1;
    }

    void sizeChangesSaveAndAnnounce()
    {
        QFETCH(bool, button);
        QFETCH(int, points);
        QFETCH(int, saves);
        QFETCH(int, announcements);
        auto model = makeModel();
        QSignalSpy announced(model.get(), &SubtitleStylePanelModel::styleAnnounced);
        if (button)
            model->selectFontSize(points);
        else
            model->chooseFontSize(points);
        QCOMPARE(model->fontPointSize(), points);
        QCOMPARE(m_saved.size(), saves);
        QCOMPARE(announced.count(), announcements);
        for (const SubtitleStyle &saved : std::as_const(m_saved))
            QCOMPARE(pointSize(saved.fontSize), points);
    }

    void withSubtitlesOffASizeChangeIsNotSaved()
    {
        auto model = makeModel();
        model->setSubtitleEnabled(false);
        model->chooseFontSize(32);
        // The size still changes in the model; just the save is skipped.
        QCOMPARE(model->fontPointSize(), 32);
        QCOMPARE(m_saved.size(), 0);
    }

    void pickersFollowTheStyleExceptRightAfterAPick()
    {
        auto model = makeModel();
        model->setStyle({FontSize::medium, "#CCFFCC", "#003300CC"});
        QCOMPARE(model->pickerFontColor(), QColor(0xCC, 0xFF, 0xCC));
        QCOMPARE(model->pickerBackgroundColor(), QColor(0x00, 0x33, 0x00, 0xCC));

        // 0.1 of 255 is 25.5, which falls between two 8-bit steps, so a picker refilled from the
        // hex text would not compare equal to this colour.
        const QColor chosen = QColor::fromRgbF(0.1f, 0.2f, 0.3f, 0.4f);
        model->pickFontColor(chosen);
        model->setStyle({FontSize::medium, "#000000", "#FFFF99"});
        // The style set straight after the pick must not overwrite what the picker holds.
        QCOMPARE(model->pickerFontColor(), chosen);
        // Once the pick has settled, the pickers follow the style again.
        QTRY_VERIFY((model->setStyle({FontSize::medium, "#FFFF00", "#000000"}),
                     model->pickerFontColor() == QColor(0xFF, 0xFF, 0x00)));
    }

    // The application's store on a real database file: bursts of quick clicks, and after each
    // burst the style kept is the one the panel shows.
    void quickEditsAreStoredInTheOrderMade()
    {
        AppDatabase database(m_dataHome.filePath(QStringLiteral("styles.sqlite")));
        QVERIFY(database.open().ok());
        // Declared after the database and before the model, so destruction runs model, store,
        // database and nothing outlives what it refers to.
        DatabaseSubtitleStyleStore store(database);
        SubtitleStylePanelModel model;
        model.setStyleStore(&store);
        model.setConfirmationDuration(600000); // its timeout would add a state change
        QSignalSpy saved(&model, &SubtitleStylePanelModel::saveStateChanged);
        int edits = 0;
        for (int burst = 0; burst < 25; ++burst) {
            for (int i = 0; i < 8; ++i, ++edits)
                model.applyPreset((i + burst) % 8);
            // The burst number in the red channel makes each background unique, so a row left by
            // an earlier burst cannot pass for the current one.
            model.pickBackgroundColor(QColor(burst, 2, 3));
            ++edits;
            // Each edit yields one state change, and the spy is not cleared, so both counts run
            // on: 9 after the first burst, 225 after the last.
            QTRY_COMPARE_WITH_TIMEOUT(saved.count(), edits, 30000);
            QVERIFY(!model.showingSaveError());
            // Read back from the database rather than from the model, so a save that landed out of
            // order would show up here.
            const SubtitleStyle stored = GlobalSubtitleStyle::loadFromDatabase(database);
            QCOMPARE(stored.fontColor, model.fontColor());
            QCOMPARE(stored.backgroundColor, model.backgroundColor());
        }
    }

    void tablesInOrder()
    {
        auto model = makeModel();
        const QVariantList sizes = model->fontSizes();
        QCOMPARE(sizes.size(), 8);
        QList<int> points;
        for (const QVariant &size : sizes)
            points << size.toMap().value("points").toInt();
        QCOMPARE(points, (QList<int>{12, 14, 16, 18, 20, 24, 32, 48}));
        QCOMPARE(sizes.first().toMap().value("label").toString(), QStringLiteral("极小"));
        QCOMPARE(sizes.last().toMap().value("label").toString(), QStringLiteral("极大"));
        // Other cases address presets by index, such as 4 for blue, so reordering this table
        // changes what they test.
        QCOMPARE(model->presets().size(), 8);
        QCOMPARE(model->presets().at(7).toMap().value("key").toString(),
                 QStringLiteral("subtitle.theme_high_contrast"));
    }
};

// A core application is enough: QColor is a plain value type, and timers and futures need just the
// event loop.
QTEST_GUILESS_MAIN(TestStylePanelModel)
#include "tst_style_panel_model.moc"
