// The real window on a real display (run under Xvfb): a generated clip plays with a cue in
// the classic preset, and the subtitle box is where it belongs, in its colours.

#include "DatabaseWork.h"
#include "LiveWindow.h"
#include "TestSupport.h"
#include "app/LocalizationService.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QTemporaryDir>
#include <QScreen>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(KelvarionPlugin)

using namespace kv;

namespace {

const QColor classicBackground(0xFF, 0xFF, 0x99);

bool near(const QColor &a, const QColor &b, int tolerance = 14)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// How many pixels of `area` are close to `colour`.
int countNear(const QImage &image, const QRect &area, const QColor &colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += near(image.pixelColor(x, y), colour) ? 1 : 0;
    return count;
}

int countDark(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y).lightness() < 70 ? 1 : 0;
    return count;
}

// The window's four corners, a few pixels in: no dialog reaches them.
QList<QPoint> corners(const QImage &image)
{
    const int right = image.width() - 7;
    const int bottom = image.height() - 7;
    return {{6, 6}, {right, 6}, {6, bottom}, {right, bottom}};
}

// Whether every corner of `shown` is the corner of `before` under a scrim of the palette's dark
// blue-grey at `alpha` (0: not dimmed at all); `why` names the first corner that is not.
bool dimmedBy(const QImage &shown, const QImage &before, double alpha, QString *why)
{
    if (shown.isNull() || shown.size() != before.size()) {
        *why = QStringLiteral("no picture of the window");
        return false;
    }
    const QColor scrim = QColor::fromRgbF(0.07f, 0.09f, 0.15f);
    for (const QPoint &corner : corners(before)) {
        const QColor under = before.pixelColor(corner);
        const auto blend = [alpha](int below, int above) { return qRound(below * (1 - alpha) + above * alpha); };
        const QColor expected(blend(under.red(), scrim.red()), blend(under.green(), scrim.green()),
                              blend(under.blue(), scrim.blue()));
        const QColor seen = shown.pixelColor(corner);
        if (!near(seen, expected, 3)) {
            *why = QStringLiteral("at (%1, %2): %3 where %4 was expected over %5")
                       .arg(corner.x())
                       .arg(corner.y())
                       .arg(seen.name(), expected.name(), under.name());
            return false;
        }
    }
    return true;
}

} // namespace

class TestWindowPixels : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<test::LiveWindow> m_live;
    QRect m_box; // where the box showed while the cue played

    // The window once `ready` holds and the subtitle has stopped moving (its fade at either end,
    // the text's enlargement back at rest); a null image if it never does.
    QImage grabWhen(const std::function<bool()> &ready)
    {
        if (!QTest::qWaitFor(ready, 30000))
            return {};
        const auto atRest = [this] {
            const QQuickItem *block = m_live->item(QStringLiteral("subtitleBlock"));
            const QQuickItem *text = m_live->item(QStringLiteral("subtitleText"));
            return (!block || block->opacity() == 0 || block->opacity() == 1) && (!text || text->scale() == 1);
        };
        if (!QTest::qWaitFor(atRest, 30000))
            return {};
        return m_live->grab();
    }

private slots:
    void initTestCase()
    {
        const QString clip = test::makeMedia(m_dir.path(), QStringLiteral("clip.mp4"), {.seconds = 4});
        QVERIFY(!clip.isEmpty());
        m_live = std::make_unique<test::LiveWindow>(
            SubtitleStyle{SubtitleStyle::FontSize::xxlarge, QStringLiteral("#000000"), QStringLiteral("#FFFF99")});
        QVERIFY(kvtest::resultOf(m_live->state().createProject(QStringLiteral("字幕"), {})));
        const VideoItem video =
            m_live->addVideo(QStringLiteral("clip"), clip, QStringLiteral("字幕 Subtitle"), 0.2, 2.6);
        QVERIFY(m_live->load());
        m_live->state().selectVideo(video.id);
        PlayerViewModel &player = m_live->player();
        QTRY_VERIFY_WITH_TIMEOUT(player.duration() > 0 && player.hasSubtitleData(), 10000);
        player.setSubtitleEnabled(true);
    }

    void cleanupTestCase() { m_live.reset(); }

    // On a 1440 x 900 screen the whole window is on the screen.
    void windowFitsTheScreen()
    {
        const QQuickWindow *window = m_live->window();
        const QSize available = window->screen()->availableGeometry().size();
        QVERIFY2(window->width() <= available.width() && window->height() <= available.height(),
                 qPrintable(QStringLiteral("%1 x %2 on %3 x %4")
                                .arg(window->width())
                                .arg(window->height())
                                .arg(available.width())
                                .arg(available.height())));
    }

    // In the 1296 x 810 window, in English and in Chinese: the assistant's question hint is
    // not cut, and the about page is seen whole, its last line too, without scrolling.
    void textsAreSeenWhole_data()
    {
        QTest::addColumn<LocalizationService::SupportedLanguage>("language");
        QTest::newRow("English") << LocalizationService::SupportedLanguage::english;
        QTest::newRow("Chinese") << LocalizationService::SupportedLanguage::chinese;
    }
    void textsAreSeenWhole()
    {
        QFETCH(LocalizationService::SupportedLanguage, language);
        QCOMPARE(m_live->window()->size(), QSize(1296, 810));
        LocalizationService::shared().setCurrentLanguage(language);
        test::StudyViewModels &study = m_live->study();
        study.services.configure(ModelProvider::deepseek);
        study.services.secrets.item = QStringLiteral("sk-test-0123456789");
        study.settings.loadSettings();
        QQuickItem *field = m_live->item(QStringLiteral("questionField"));
        QVERIFY(field);
        QTRY_VERIFY(field->isVisible());
        QTRY_VERIFY(field->width() > 0);
        const QString hint = field->property("placeholderText").toString();
        const qreal room =
            field->width() - field->property("leftPadding").toReal() - field->property("rightPadding").toReal();
        const qreal needed = QFontMetricsF(field->property("font").value<QFont>()).horizontalAdvance(hint);
        QVERIFY2(needed <= room, qPrintable(QStringLiteral("%1: %2 in %3").arg(hint).arg(needed).arg(room)));

        m_live->state().setShowingSettings(true);
        QQuickItem *about = nullptr;
        QTRY_VERIFY((about = m_live->item(QStringLiteral("category_2"))) && about->isVisible());
        QTest::mouseClick(m_live->window(), Qt::LeftButton, {}, m_live->sceneRect(about).center().toPoint());
        QQuickItem *footer = nullptr;
        QTRY_VERIFY((footer = m_live->item(QStringLiteral("aboutFooter"))) && footer->isVisible());
        QQuickItem *detail = m_live->item(QStringLiteral("settingsDetail"));
        QTRY_VERIFY(footer->height() > 0);
        const QRectF shown = m_live->sceneRect(detail);
        const QRectF line = m_live->sceneRect(footer);
        QVERIFY2(shown.contains(line),
                 qPrintable(QStringLiteral("footer %1..%2, page %3..%4")
                                .arg(line.top())
                                .arg(line.bottom())
                                .arg(shown.top())
                                .arg(shown.bottom())));
        m_live->state().setShowingSettings(false);
        QTRY_VERIFY(!m_live->item(QStringLiteral("aboutFooter")));
    }

    void playingShowsTheBoxAboveTheVideoBottom()
    {
        PlayerViewModel &player = m_live->player();
        player.togglePlayPause();
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() >= 0.7, 10000);
        player.togglePlayPause(); // paused inside the cue, so the picture holds still
        player.seek(1.0); // back inside it, should a busy machine have played past its end
        QQuickItem *box = nullptr;
        const QImage image = grabWhen([&] {
            box = m_live->item(QStringLiteral("subtitleBox"));
            return box && box->isVisible() && box->opacity() > 0
                && m_live->item(QStringLiteral("subtitleBlock"))->opacity() == 1;
        });
        const QRectF boxRect = m_live->sceneRect(box);
        const QRectF surface = m_live->sceneRect(m_live->item(QStringLiteral("videoSurface")));
        QVERIFY(!image.isNull());
        m_box = boxRect.toAlignedRect();

        QCOMPARE(qRound(surface.bottom() - boxRect.bottom()), 60);
        QVERIFY(std::abs(boxRect.center().x() - surface.center().x()) <= 1);

        // The box's own colour along its left edge (inside the rounded corners), dark text inside.
        const QRect edge(m_box.left() + 3, m_box.top() + 10, 4, m_box.height() - 20);
        QVERIFY2(countNear(image, edge, classicBackground) >= edge.width() * edge.height() * 9 / 10,
                 qPrintable(image.pixelColor(edge.center()).name()));
        QVERIFY(countDark(image, m_box.adjusted(8, 4, -8, -4)) > 40);
        // Moving picture beside the box: not black. The picture may be narrower than the
        // surface (black bars left and right), so the strip starts at the picture's edge.
        QQuickItem *output = m_live->item(QStringLiteral("videoOutput"));
        QVERIFY(output);
        const QRectF content = output->property("contentRect").toRectF();
        const int pictureLeft = int(m_live->sceneRect(output).left() + content.left());
        const QRect beside(pictureLeft + 4, m_box.top(), std::max(4, m_box.left() - pictureLeft - 8), m_box.height());
        QVERIFY(countDark(image, beside) < beside.width() * beside.height() / 2);
        if (const QByteArray dir = qgetenv("KV_SCREENSHOT_DIR"); !dir.isEmpty())
            image.save(QString::fromLocal8Bit(dir) + QStringLiteral("/playing-with-subtitles.png"));
    }

    // Every kind of modal window (the settings window, a sheet, an alert) dims the whole window
    // behind it with its own scrim while it is open, and the dimming goes when it closes.
    void modalWindowsDimTheWindowBehind_data()
    {
        QTest::addColumn<QString>("modal");
        QTest::addColumn<double>("scrimAlpha");
        QTest::newRow("settings window") << QStringLiteral("settings") << 0.35;
        QTest::newRow("upgrade alert (sheet)") << QStringLiteral("upgradeAlert") << 0.35;
        QTest::newRow("new project sheet") << QStringLiteral("newProject") << 0.25;
        QTest::newRow("failure alert") << QStringLiteral("failureAlert") << 0.25;
    }
    void modalWindowsDimTheWindowBehind()
    {
        QFETCH(QString, modal);
        QFETCH(double, scrimAlpha);
        const auto show = [this, &modal](bool shown) {
            if (modal == QLatin1String("settings")) {
                m_live->state().setShowingSettings(shown);
            } else if (modal == QLatin1String("newProject")) {
                m_live->sidebar().setShowNewProjectDialog(shown);
            } else {
                // The window's alerts, opened as their presenters open them.
                auto *popup = m_live->window()->property(modal.toLatin1()).value<QObject *>();
                return popup && QMetaObject::invokeMethod(popup, shown ? "open" : "close");
            }
            return true;
        };
        // The window at rest first: the same picture twice.
        QImage before;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QImage first = m_live->grab();
                before = m_live->grab();
                return !before.isNull() && first == before;
            }(),
            30000);
        QString why;
        QVERIFY(show(true));
        QTRY_VERIFY2_WITH_TIMEOUT(dimmedBy(m_live->grab(), before, scrimAlpha, &why), qPrintable(why), 30000);
        if (const QByteArray dir = qgetenv("KV_SCREENSHOT_DIR"); !dir.isEmpty())
            m_live->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/modal-%1.png").arg(modal));
        QVERIFY(show(false));
        QTRY_VERIFY2_WITH_TIMEOUT(dimmedBy(m_live->grab(), before, 0, &why), qPrintable(why), 30000);
    }

    void subtitlesOffOrAGapShowNoBox_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<double>("time");
        QTest::newRow("switched off") << false << 1.0;
        QTest::newRow("a gap") << true << 3.2;
    }

    void subtitlesOffOrAGapShowNoBox()
    {
        QFETCH(bool, enabled);
        QFETCH(double, time);
        QVERIFY(!m_box.isEmpty());
        PlayerViewModel &player = m_live->player();
        player.setSubtitleEnabled(enabled);
        player.seek(time);
        const QImage image = grabWhen([&] {
            QQuickItem *block = m_live->item(QStringLiteral("subtitleBlock"));
            return std::abs(player.currentTime() - time) < 0.3 && (!block || !block->isVisible());
        });
        QVERIFY(!image.isNull());
        QVERIFY(countNear(image, m_box, classicBackground) < m_box.width() * m_box.height() / 10);
        player.setSubtitleEnabled(true);
    }
};

int main(int argc, char **argv)
{
    kv::test::isolateUserFolders();
    QApplication app(argc, argv);
    test::prepareApplication(app);
    TestWindowPixels test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window_pixels.moc"
