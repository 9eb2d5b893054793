// The window as a screen reader gets it: the real window over a small library (three videos,
// a transcript, a chat), walked through its QAccessible interfaces, which are what the AT-SPI
// bridge hands to a screen reader. Every control is in the tree with a role and a name, in both
// languages and after a switch; the lists are lists of named items with their selected state;
// the API key field hands out no key while it is hidden.

#include "DatabaseWork.h"
#include "LiveWindow.h"
#include "TestSupport.h"
#include "WindowSettled.h"
#include "app/LocalizationService.h"
#include "AssistantFixtures.h"
#include "model/TextTable.h"

#include <QAccessible>
#include <QClipboard>
#include <QPointer>
#include <QSignalSpy>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/private/qquickaccessibleattached_p.h>

#include <functional>

Q_IMPORT_QML_PLUGIN(KelvarionPlugin)

using namespace kv;

namespace {

const QString apiKey = QStringLiteral("sk-a11y-4c7f0e2b9d");

// The roles of things a user operates or reads as one: each needs a name.
bool needsName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::PageTab:
    case QAccessible::PageTabList:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::MenuItem:
    case QAccessible::Dialog:
    case QAccessible::PropertyPage:
    case QAccessible::ScrollBar:
    case QAccessible::ToolBar:
    case QAccessible::Pane:
    case QAccessible::Notification:
        return true;
    default:
        return false;
    }
}

// Items a user operates or reads: buttons, fields, texts that can be selected, lists, menus.
bool isControl(const QQuickItem *item)
{
    for (const char *type : {"QQuickAbstractButton", "QQuickTextInput", "QQuickTextEdit", "QQuickComboBox",
                             "QQuickSlider", "QQuickItemView", "QQuickScrollBar"}) {
        if (item->inherits(type))
            return true;
    }
    return false;
}

QString describe(QAccessibleInterface *iface)
{
    QObject *object = iface->object();
    const QString name = object ? object->objectName() : QString();
    return QStringLiteral("%1 '%2' role 0x%3")
        .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("?"),
             name.isEmpty() ? iface->text(QAccessible::Name) : name)
        .arg(int(iface->role()), 0, 16);
}

// Everything reachable from the window's interface, as a screen reader walks it.
struct Tree
{
    QList<QAccessibleInterface *> all;
    QHash<QObject *, QAccessibleInterface *> byObject;

    explicit Tree(QWindow *window)
    {
        std::function<void(QAccessibleInterface *, int)> visit = [&](QAccessibleInterface *iface, int depth) {
            if (!iface || depth > 60)
                return;
            all << iface;
            if (iface->object())
                byObject.insert(iface->object(), iface);
            for (int i = 0; i < iface->childCount(); ++i)
                visit(iface->child(i), depth + 1);
        };
        visit(QAccessible::queryAccessibleInterface(window), 0);
    }

    // A popup's accessible is its item, which carries the popup's name only through its parent.
    QAccessibleInterface *named(const QString &objectName) const
    {
        for (QAccessibleInterface *iface : all) {
            const QObject *object = iface->object();
            if (!object)
                continue;
            if (object->objectName() == objectName
                || (object->inherits("QQuickPopupItem") && object->parent()
                    && object->parent()->objectName() == objectName))
                return iface;
        }
        return nullptr;
    }

    static bool shown(QAccessibleInterface *iface)
    {
        for (QAccessibleInterface *at = iface; at; at = at->parent()) {
            if (at->state().invisible)
                return false;
            if (at->role() == QAccessible::Window)
                break;
        }
        return true;
    }

    // Every word a client can read from the tree.
    bool holds(const QString &secret) const
    {
        for (QAccessibleInterface *iface : all) {
            for (auto kind : {QAccessible::Name, QAccessible::Value, QAccessible::Description, QAccessible::Help})
                if (iface->text(kind).contains(secret))
                    return true;
            if (QAccessibleTextInterface *text = iface->textInterface()) {
                if (text->text(0, text->characterCount()).contains(secret))
                    return true;
            }
        }
        return false;
    }
};

// What is wrong with the tree: unnamed or missing controls, lists without items, items outside lists.
QStringList faults(QQuickWindow *window, const Tree &tree)
{
    QStringList found;
    for (QAccessibleInterface *iface : tree.all) {
        if (!Tree::shown(iface))
            continue;
        if (needsName(iface->role()) && iface->text(QAccessible::Name).trimmed().isEmpty())
            found << QStringLiteral("unnamed: ") + describe(iface);
        if (iface->role() == QAccessible::List) {
            int items = 0;
            for (int i = 0; i < iface->childCount(); ++i)
                items += iface->child(i)->role() == QAccessible::ListItem;
            // A list view with no rows (a chat not begun) rightly has no items.
            const QVariant rows = iface->object() ? iface->object()->property("count") : QVariant();
            if (items == 0 && (!rows.isValid() || rows.toInt() > 0))
                found << QStringLiteral("a list without items: ") + describe(iface);
        }
        if (iface->role() == QAccessible::ListItem
            && (!iface->parent() || iface->parent()->role() != QAccessible::List))
            found << QStringLiteral("an item outside a list: ") + describe(iface);
    }
    // Controls shown on screen that the tree leaves out or gives no role.
    QList<QQuickItem *> pending{window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (!item->isVisible() || item->opacity() == 0)
            continue;
        if (isControl(item)) {
            QAccessibleInterface *iface = tree.byObject.value(item);
            if (!iface)
                found << QStringLiteral("not in the tree: %1 '%2'")
                             .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName());
            else if (!needsName(iface->role()) && iface->role() != QAccessible::StaticText)
                found << QStringLiteral("no control role: ") + describe(iface);
            continue;
        }
        pending += item->childItems();
    }
    return found;
}

struct ListEntry
{
    QString name;
    bool selected;
    bool operator==(const ListEntry &) const = default;
};

char *toString(const ListEntry &entry)
{
    return QTest::toString(entry.name + (entry.selected ? QStringLiteral(" (selected)") : QString()));
}

QList<ListEntry> entries(QAccessibleInterface *list)
{
    QList<ListEntry> found;
    for (int i = 0; list && i < list->childCount(); ++i) {
        QAccessibleInterface *item = list->child(i);
        if (item->role() == QAccessible::ListItem && Tree::shown(item))
            found.append({item->text(QAccessible::Name), bool(item->state().selected)});
    }
    return found;
}

// The words of an item's descendants that a reader can read as text.
QStringList textsBelow(QAccessibleInterface *iface)
{
    QStringList texts;
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        if (QAccessibleTextInterface *text = child->textInterface())
            texts << text->text(0, text->characterCount());
        texts += textsBelow(child);
    }
    return texts;
}

// The notifications a screen reader's bridge was told came on screen (shown anew, or said again).
struct Announcements
{
    static inline QStringList said;
    static void record(QAccessibleEvent *event)
    {
        if (event->type() != QAccessible::ObjectShow)
            return;
        if (QAccessibleInterface *iface = event->accessibleInterface();
            iface && iface->role() == QAccessible::Notification)
            said.append(iface->text(QAccessible::Name));
    }
    Announcements()
    {
        said.clear();
        QAccessible::installUpdateHandler(record);
    }
    ~Announcements() { QAccessible::installUpdateHandler(nullptr); }
    static bool contains(const QString &words)
    {
        return std::any_of(said.cbegin(), said.cend(), [&](const QString &one) { return one.contains(words); });
    }
};

// The events a screen reader's bridge was told of, of one kind, for one object.
struct Events
{
    static inline QObject *watched = nullptr;
    static inline QAccessible::Event kind = QAccessible::ValueChanged;
    static inline int count = 0;
    static void record(QAccessibleEvent *event)
    {
        if (event->type() == kind && event->object() == watched)
            ++count;
    }
    Events(QObject *object, QAccessible::Event type)
    {
        watched = object;
        kind = type;
        count = 0;
        QAccessible::installUpdateHandler(record);
    }
    ~Events() { QAccessible::installUpdateHandler(nullptr); }
};

// Roles of controls a user acts on with a press.
bool isPressable(QAccessible::Role role)
{
    return role == QAccessible::Button || role == QAccessible::CheckBox || role == QAccessible::RadioButton
        || role == QAccessible::PageTab || role == QAccessible::ComboBox || role == QAccessible::MenuItem;
}
// Plain labels a screen reader would read for nothing (entering a panel, Orca reads the labels
// around the control it lands on): words only a symbol; words that repeat the name of the
// control or row they sit in; words that repeat the name of the pane they title, or of a control
// or list beside them. Content stays: texts to select, descriptions, times, statuses.
QStringList repeatedLabels(QAccessibleInterface *root)
{
    QStringList found;
    const auto isControl = [](QAccessibleInterface *iface) {
        return needsName(iface->role()) && iface->role() != QAccessible::Pane && iface->role() != QAccessible::ScrollBar
            && iface->role() != QAccessible::ToolBar;
    };
    // A control read as one thing, whose name a label inside it may only repeat.
    const auto isOneControl = [](QAccessibleInterface *iface) {
        switch (iface->role()) {
        case QAccessible::Button:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::PageTab:
        case QAccessible::ListItem:
        case QAccessible::MenuItem:
        case QAccessible::ComboBox:
            return true;
        default:
            return false;
        }
    };
    std::function<void(QAccessibleInterface *)> visit = [&](QAccessibleInterface *iface) {
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface *child = iface->child(i);
            if (!child || !Tree::shown(child))
                continue;
            visit(child);
            if (child->role() != QAccessible::StaticText || child->state().selectableText)
                continue;
            const QString words = child->text(QAccessible::Name).trimmed();
            if (words.isEmpty())
                continue;
            QString why;
            if (std::none_of(words.cbegin(), words.cend(), [](QChar c) { return c.isLetterOrNumber(); }))
                why = QStringLiteral("only a symbol");
            for (QAccessibleInterface *at = iface; why.isEmpty() && at; at = at->parent()) {
                if (isOneControl(at)
                    && (at->text(QAccessible::Name).contains(words)
                        || at->text(QAccessible::Description).contains(words)))
                    why = QStringLiteral("repeats the name of ") + describe(at);
                if (at->role() == QAccessible::Window)
                    break;
            }
            if (why.isEmpty() && needsName(iface->role()) && iface->text(QAccessible::Name) == words)
                why = QStringLiteral("titles ") + describe(iface);
            for (int j = 0; why.isEmpty() && j < iface->childCount(); ++j) {
                QAccessibleInterface *beside = iface->child(j);
                if (beside && beside != child && isControl(beside) && Tree::shown(beside)
                    && beside->text(QAccessible::Name) == words)
                    why = QStringLiteral("names ") + describe(beside) + QStringLiteral(" beside it");
            }
            if (!why.isEmpty())
                found << QStringLiteral("'%1' %2").arg(words, why);
        }
    };
    visit(root);
    return found;
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::LiveWindow> m_live;
    QTemporaryDir m_media;
    VideoItem m_withTranscript;
    VideoItem m_second;
    VideoItem m_bare;
    Transcript m_transcript;

    QQuickWindow *window() const { return m_live->window(); }

    void click(const QString &name)
    {
        QQuickItem *target = m_live->item(name);
        QVERIFY2(target, qPrintable(name));
        QTest::mouseClick(window(), Qt::LeftButton, {}, m_live->sceneRect(target).center().toPoint());
    }

    // The controls whose names the test knows, with the key of their text; says which differ.
    static bool namesAre(const Tree &tree, const TextTable &texts,
                         const QList<std::pair<const char *, const char *>> &table)
    {
        bool same = true;
        for (const auto &[objectName, key] : table) {
            QAccessibleInterface *iface = tree.named(QLatin1String(objectName));
            const QString name = iface ? iface->text(QAccessible::Name) : QStringLiteral("(not in the tree)");
            if (name != texts.text(key)) {
                qWarning("%s is named '%s', not '%s'", objectName, qPrintable(name), qPrintable(texts.text(key)));
                same = false;
            }
        }
        return same;
    }

    // Lists every fault of the window's tree; true when there is none.
    bool treeIsSound(const char *context) const
    {
        const Tree tree(window());
        const QStringList found = faults(window(), tree);
        for (const QString &fault : found)
            qWarning("%s: %s", context, qPrintable(fault));
        return found.isEmpty();
    }

private slots:
    void initTestCase()
    {
        // What a screen reader's bridge does when it starts: the controls expose themselves.
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
        QVERIFY(QAccessible::isActive());
        LocalizationService::shared().setCurrentLanguage(LocalizationService::SupportedLanguage::chinese);

        // Long enough to play for a few seconds while the seek bar's events are counted.
        const QString clip = test::makeMedia(m_media.path(), QStringLiteral("lecture.mp4"), {.seconds = 6});
        m_live = std::make_unique<test::LiveWindow>();
        AppState &state = m_live->state();
        QVERIFY(kvtest::resultOf(state.createProject(QStringLiteral("机器学习"), QStringLiteral("Machine learning"))));
        QVERIFY(kvtest::resultOf(state.createProject(QStringLiteral("线性代数"), QStringLiteral("MIT 18.06"))));
        m_withTranscript = m_live->addVideo(QStringLiteral("第一讲 方程组"), clip);
        m_second = m_live->addVideo(QStringLiteral("第二讲 消元"), clip);
        m_bare = m_live->addVideo(QStringLiteral("第三讲 乘法"), clip);
        m_bare.status = TranscriptionStatus::notStarted;
        state.updateVideo(m_bare);

        m_transcript.id = QUuid::createUuid();
        m_transcript.videoID = m_withTranscript.id;
        m_transcript.segments = {{QUuid::createUuid(), 0, 4, QStringLiteral("今天我们讲方程组的几何解释。"), 0.9,
                                  std::nullopt},
                                 {QUuid::createUuid(), 65, 70, QStringLiteral("Rows & columns <b>both</b> matter."),
                                  0.9, std::nullopt}};
        m_transcript.createdAt = m_transcript.updatedAt = QDateTime::currentDateTime();
        test::StudyViewModels &study = m_live->study();
        study.transcriptRepository.replaceTranscript(m_transcript, m_withTranscript.id);
        m_withTranscript.transcript = m_transcript;
        state.updateVideo(m_withTranscript);

        study.services.configure(ModelProvider::deepseek);
        study.services.secrets.item = apiKey;
        study.settings.loadSettings();
        study.services.server.status = 200;
        study.services.server.body = test::chatCompletionsAnswer(QStringLiteral("解就是这些直线的交点。"));

        QVERIFY(m_live->load());
        state.selectVideo(m_withTranscript.id);
        QTRY_VERIFY(study.settings.keyringAnswered());
        QTRY_COMPARE(study.transcript.segments().size(), m_transcript.segments.size());
        QVERIFY(study.chat.sendMessage(QStringLiteral("这一讲的核心是什么？")));
        QTRY_VERIFY(study.chat.messages()->rowCount() == 2 && !study.chat.isLoading());
        QTRY_VERIFY(m_live->player().duration() > 0);
    }

    // Each test starts from the main window in Chinese, with the transcribed video selected.
    void cleanup()
    {
        AppState &state = state_();
        state.setShowingSettings(false);
        QTRY_VERIFY(!m_live->item(QStringLiteral("category_0")));
        m_live->player().setShowSubtitleColorPanel(false);
        LocalizationService::shared().setCurrentLanguage(LocalizationService::SupportedLanguage::chinese);
        state.setShowLeftPanels(true);
        state.setShowRightPanel(true);
        m_live->study().settings.setApiKey(apiKey);
        state.selectVideo(m_withTranscript.id);
        QTRY_COMPARE(m_live->study().transcript.segments().size(), m_transcript.segments.size());
        QVERIFY(kvtest::finishDatabaseWork(m_live->database().dbQueue())); // the chat and summary reads too
    }

    void cleanupTestCase()
    {
        m_live.reset();
        QAccessible::setActive(false);
    }

    // The main window in Chinese, the settings window over it, a switch to English made in it,
    // the AI page, then screens the first walk did not show: each walk finds nothing unnamed.
    void everyControlIsNamedInBothLanguages()
    {
        AppState &state = state_();
        const TextTable chinese(QStringLiteral("zh_CN"));
        const TextTable english(QStringLiteral("en"));
        const QList<std::pair<const char *, const char *>> mainWindow{
            {"leftPanelToggle", "toolbar.show_left_panel"},
            {"rightPanelToggle", "toolbar.show_right_panel"},
            {"importButton", "video.import"},
            {"settingsButton", "settings.title"},
            {"newProjectButton", "dialog.create_project"},
            {"projectSearchField", "search.placeholder"},
            {"projectList", "project.title"},
            {"videoListImportButton", "video.import_button"},
            {"videoList", "video.list"},
            {"bigPlayButton", "player.play"},
            {"subtitleSettingsButton", "subtitle.color_settings"},
            {"tab_transcript", "tab.transcript"},
            {"tab_summary", "tab.summary"},
            {"studyTabs", "tab.list"},
            {"exportButton", "transcript.export_help"},
            {"copyAllButton", "transcript.copy_all_accessibility"},
            {"segmentList", "tab.transcript"},
            {"messageList", "ai.learning_assistant"},
            {"quickAction_summarize", "ai.quick_action_key_points"},
            {"questionField", "ai.input_placeholder"},
            {"sendButton", "ai.send"},
        };
        const QList<std::pair<const char *, const char *>> settings{
            {"settingsWindow", "settings.title"}, {"settingsSidebar", "settings.title"},
            {"category_0", "settings.general"},   {"category_1", "settings.ai"},
            {"category_2", "settings.about"},     {"settingsCancelButton", "common.cancel"},
            {"settingsOkButton", "common.ok"},
        };

        QVERIFY(treeIsSound("main window, Chinese"));
        QVERIFY(namesAre(Tree(window()), chinese, mainWindow));

        state.setShowingSettings(true);
        QTRY_VERIFY(m_live->item(QStringLiteral("generalSettingsView")));
        QTRY_VERIFY(kvtest::windowSettled(window())); // the sheet's opening transition has ended
        QVERIFY(treeIsSound("settings, Chinese"));
        QVERIFY(namesAre(Tree(window()), chinese, settings));
        QVERIFY(namesAre(Tree(window()), chinese, {{"generalSettingsView", "settings.general"}}));

        // The switch, made where a user makes it.
        click(QStringLiteral("language_en"));
        QTRY_COMPARE(m_live->item(QStringLiteral("settingsOkButton"))->property("text").toString(),
                     english.text("common.ok"));
        QVERIFY(treeIsSound("settings, after the switch to English"));
        QVERIFY(namesAre(Tree(window()), english, settings));
        QVERIFY(namesAre(Tree(window()), english, mainWindow));

        click(QStringLiteral("category_1"));
        QTRY_VERIFY(m_live->item(QStringLiteral("aiSettingsView")));
        QTRY_COMPARE(m_live->item(QStringLiteral("apiKeyField"))->property("text").toString(), apiKey);
        QVERIFY(treeIsSound("AI settings, English"));
        QVERIFY(namesAre(Tree(window()), english,
                         {{"aiSettingsView", "settings.ai"},
                          {"apiKeyField", "ai.api_key"},
                          {"eyeButton", "ai.show_api_key"},
                          {"testButton", "ai.test"},
                          {"advancedDisclosure", "ai.advanced_settings"},
                          {"providerMenu", "ai.provider"},
                          {"modelMenu", "ai.model"}}));
        {
            const Tree tree(window());
            QCOMPARE(entries(tree.named(QStringLiteral("settingsSidebar"))),
                     (QList<ListEntry>{{english.text("settings.general"), false},
                                       {english.text("settings.ai"), true},
                                       {english.text("settings.about"), false}}));
        }
        click(QStringLiteral("advancedDisclosure"));
        QTRY_VERIFY(m_live->item(QStringLiteral("maxTokensField"))->isVisible());
        QVERIFY(treeIsSound("AI settings, advanced, English"));
        QVERIFY(namesAre(Tree(window()), english,
                         {{"maxTokensField", "ai.max_tokens"}, {"temperatureField", "ai.temperature"}}));

        state.setShowingSettings(false);
        QTRY_VERIFY(!m_live->item(QStringLiteral("category_1")));

        // The summary tab, ready to generate.
        click(QStringLiteral("tab_summary"));
        QTRY_VERIFY(m_live->item(QStringLiteral("generateButton"))
                    && m_live->item(QStringLiteral("generateButton"))->isVisible());
        QVERIFY(treeIsSound("summary tab, English"));
        QVERIFY(namesAre(Tree(window()), english, {{"generateButton", "ai.generate_summary"}}));
        click(QStringLiteral("tab_transcript"));

        // A video without a transcript: the start screen.
        state.selectVideo(m_bare.id);
        QTRY_VERIFY(m_live->item(QStringLiteral("startButton"))
                    && m_live->item(QStringLiteral("startButton"))->isVisible());
        QVERIFY(treeIsSound("start screen, English"));
        QVERIFY(namesAre(Tree(window()), english, {{"startButton", "transcript.start_button"}}));

        // No key: the assistant and the summary offer to set one up.
        m_live->study().settings.setApiKey(QString());
        QTRY_VERIFY(m_live->item(QStringLiteral("aiOnboardingView"))->isVisible());
        QVERIFY(treeIsSound("onboarding, English"));
        m_live->study().settings.setApiKey(apiKey);

        // The subtitle style editor.
        m_live->player().setShowSubtitleColorPanel(true);
        QTRY_VERIFY(m_live->item(QStringLiteral("subtitleSwitch")));
        QTRY_VERIFY(kvtest::windowSettled(window()));
        QVERIFY(treeIsSound("subtitle style popover, English"));
        QVERIFY(namesAre(Tree(window()), english,
                         {{"popoverClose", "common.close"},
                          {"subtitleSwitch", "subtitle.title"},
                          {"fontSizeMenu", "subtitle.font_size"}}));
        m_live->player().setShowSubtitleColorPanel(false);

        // And back to Chinese, switched from outside the settings window this time.
        LocalizationService::shared().setCurrentLanguage(LocalizationService::SupportedLanguage::chinese);
        state.selectVideo(m_withTranscript.id);
        QTRY_COMPARE(m_live->study().transcript.segments().size(), m_transcript.segments.size());
        QTRY_VERIFY(kvtest::windowSettled(window()));
        QVERIFY(treeIsSound("main window, back in Chinese"));
        QVERIFY(namesAre(Tree(window()), chinese, mainWindow));
    }

    // The four lists: their items named by their main text, the selected ones marked.
    void listsAreListsOfNamedItems()
    {
        AppState &state = state_();
        state.selectVideo(m_withTranscript.id);
        QTRY_COMPARE(m_live->study().transcript.segments().size(), m_transcript.segments.size());
        // The panels' lists show the video's rows once its reads have come back.
        QTRY_VERIFY(entries(Tree(window()).named(QStringLiteral("segmentList"))).size() == 2
                    && entries(Tree(window()).named(QStringLiteral("messageList"))).size() == 2);
        const Tree tree(window());

        // In the order shown, whichever row the list made first.
        QCOMPARE(entries(tree.named(QStringLiteral("projectList"))),
                 (QList<ListEntry>{{QStringLiteral("机器学习"), false}, {QStringLiteral("线性代数"), true}}));

        QCOMPARE(entries(tree.named(QStringLiteral("videoList"))),
                 (QList<ListEntry>{{m_withTranscript.title, true}, {m_second.title, false}, {m_bare.title, false}}));

        QAccessibleInterface *segments = tree.named(QStringLiteral("segmentList"));
        QCOMPARE(entries(segments),
                 (QList<ListEntry>{{QStringLiteral("00:00 ") + m_transcript.segments[0].text, false},
                                   {QStringLiteral("01:05 ") + m_transcript.segments[1].text, false}}));
        // The words themselves are there to read and select, not only the item's name.
        for (int i = 0, segment = 0; i < segments->childCount(); ++i) {
            QAccessibleInterface *item = segments->child(i);
            if (item->role() != QAccessible::ListItem)
                continue;
            const QStringList texts = textsBelow(item);
            QVERIFY2(texts.contains(m_transcript.segments[segment++].text), qPrintable(texts.join(u'|')));
        }

        const TextTable chinese(QStringLiteral("zh_CN"));
        const QList<ListEntry> messages = entries(tree.named(QStringLiteral("messageList")));
        QCOMPARE(messages,
                 (QList<ListEntry>{{chinese.text("ai.sender_user") + QStringLiteral("：这一讲的核心是什么？"), false},
                                   {chinese.text("ai.learning_assistant") + QStringLiteral("：解就是这些直线的交点。"),
                                    false}}));

        // Another pick moves the selected mark.
        state.selectVideo(m_second.id);
        QTRY_COMPARE(
            entries(Tree(window()).named(QStringLiteral("videoList"))),
            (QList<ListEntry>{{m_withTranscript.title, false}, {m_second.title, true}, {m_bare.title, false}}));
        state.selectVideo(m_withTranscript.id);
    }

    // The panel toggles say whether their panel shows; the study tabs, which one is chosen.
    void togglesAndTabsSayTheirState()
    {
        AppState &state = state_();
        for (const bool shown : {false, true}) {
            state.setShowRightPanel(shown);
            const QAccessible::State toggle = Tree(window()).named(QStringLiteral("rightPanelToggle"))->state();
            QVERIFY(toggle.checkable);
            QCOMPARE(bool(toggle.checked), shown);
        }
        click(QStringLiteral("rightPanelToggle"));
        QVERIFY(!state.showRightPanel());
        QVERIFY(!Tree(window()).named(QStringLiteral("rightPanelToggle"))->state().checked);
        click(QStringLiteral("rightPanelToggle"));
        QVERIFY(state.showRightPanel());
        QVERIFY(Tree(window()).named(QStringLiteral("rightPanelToggle"))->state().checked);

        for (const QString &chosen : {QStringLiteral("tab_summary"), QStringLiteral("tab_transcript")}) {
            click(chosen);
            const Tree tree(window());
            for (const QString &tab : {QStringLiteral("tab_summary"), QStringLiteral("tab_transcript")})
                QCOMPARE(bool(tree.named(tab)->state().selected), tab == chosen);
        }
    }

    // Hidden, the key field is a password field with nothing of the key to read; shown, it reads.
    void keyFieldHandsOutNoKeyWhileHidden()
    {
        AppState &state = state_();
        state.setShowingSettings(true);
        QTRY_VERIFY(m_live->item(QStringLiteral("category_1")));
        QTRY_VERIFY(kvtest::windowSettled(window())); // the sheet's opening transition has ended
        click(QStringLiteral("category_1"));
        QTRY_COMPARE(m_live->item(QStringLiteral("apiKeyField"))->property("text").toString(), apiKey);
        QQuickItem *field = m_live->item(QStringLiteral("apiKeyField"));

        Tree tree(window());
        QAccessibleInterface *iface = tree.byObject.value(field);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QVERIFY(iface->state().passwordEdit);
        QCOMPARE(iface->text(QAccessible::Value), QString());
        QVERIFY2(!tree.holds(apiKey), "the hidden key can be read from the tree");
        if (QAccessibleTextInterface *text = iface->textInterface())
            QCOMPARE(text->characterCount(), int(apiKey.size())); // the dots the screen shows

        // Typed while hidden: still nothing to read.
        field->forceActiveFocus();
        QTest::keyClick(window(), Qt::Key_End);
        QTest::keyClick(window(), 'x');
        QTest::keyClick(window(), '9');
        QCOMPARE(field->property("text").toString(), apiKey + QStringLiteral("x9"));
        QVERIFY(!Tree(window()).holds(apiKey));
        QVERIFY(iface->state().focused);

        // Shown at the user's request, the key reads as the screen shows it.
        click(QStringLiteral("eyeButton"));
        QTRY_VERIFY(!iface->state().passwordEdit);
        QCOMPARE(iface->text(QAccessible::Value), apiKey + QStringLiteral("x9"));
        click(QStringLiteral("eyeButton"));
        QTRY_VERIFY(iface->state().passwordEdit);
        QVERIFY(!Tree(window()).holds(apiKey));

        state.setShowingSettings(false);
        QTRY_VERIFY(!m_live->item(QStringLiteral("category_1")));
    }

    // Each Tab stop of the window is an object of the tree, named, and reported as focused.
    void tabStopsAreFocusedNamedObjects()
    {
        QSet<QQuickItem *> seen;
        for (int i = 0; i < 80; ++i) {
            QTest::keyClick(window(), Qt::Key_Tab);
            QQuickItem *focused = window()->activeFocusItem();
            QVERIFY(focused);
            if (seen.contains(focused))
                break;
            seen.insert(focused);
            const Tree tree(window());
            QAccessibleInterface *iface = tree.byObject.value(focused);
            QVERIFY2(iface,
                     qPrintable(
                         QStringLiteral("stop %1 is not in the tree: %2 '%3'")
                             .arg(i)
                             .arg(QString::fromLatin1(focused->metaObject()->className()), focused->objectName())));
            QVERIFY2(iface->state().focused, qPrintable(describe(iface)));
            QVERIFY2(!iface->text(QAccessible::Name).isEmpty(), qPrintable(describe(iface)));
            QAccessibleInterface *reported = QAccessible::queryAccessibleInterface(window())->focusChild();
            QCOMPARE(reported, iface);
        }
        QVERIFY(seen.size() > 10);
    }

    // What switch access, voice control and Orca's "activate" do: press each button of the
    // window through its action interface, in both languages, and see what a click would do.
    void everyButtonActsOnItsPress_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("Chinese") << int(LocalizationService::SupportedLanguage::chinese);
        QTest::newRow("English") << int(LocalizationService::SupportedLanguage::english);
    }

    void everyButtonActsOnItsPress()
    {
        QFETCH(int, language);
        LocalizationService::shared().setCurrentLanguage(LocalizationService::SupportedLanguage(language));
        AppState &state = state_();
        test::StudyViewModels &study = m_live->study();
        PlayerViewModel &player = m_live->player();

        QTRY_VERIFY(player.duration() > 0 && !player.isLoading());
        // Every shown control a click acts on offers a press; a checkable one a toggle too.
        for (QAccessibleInterface *iface : Tree(window()).all) {
            if (!Tree::shown(iface) || !isPressable(iface->role()))
                continue;
            QAccessibleActionInterface *actions = iface->actionInterface();
            QVERIFY2(actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction()),
                     qPrintable(describe(iface)));
            if (iface->state().checkable)
                QVERIFY2(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()),
                         qPrintable(describe(iface)));
        }

        // The panel toggles, by press and by toggle.
        for (const QString &action :
             {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()}) {
            act(QStringLiteral("leftPanelToggle"), action);
            QVERIFY(!state.showLeftPanels());
            act(QStringLiteral("leftPanelToggle"), action);
            QVERIFY(state.showLeftPanels());
            act(QStringLiteral("rightPanelToggle"), action);
            QVERIFY(!state.showRightPanel());
            QVERIFY(!Tree(window()).named(QStringLiteral("rightPanelToggle"))->state().checked);
            act(QStringLiteral("rightPanelToggle"), action);
            QVERIFY(state.showRightPanel());
        }

        // The study tabs are page tabs; a press shows the page.
        press(QStringLiteral("tab_summary"));
        QTRY_VERIFY(m_live->item(QStringLiteral("summaryView")));
        QCOMPARE(Tree(window()).named(QStringLiteral("tab_summary"))->role(), QAccessible::PageTab);
        QVERIFY(Tree(window()).named(QStringLiteral("tab_summary"))->state().selected);
        press(QStringLiteral("tab_transcript"));
        QTRY_VERIFY(m_live->item(QStringLiteral("transcriptView")));
        QVERIFY(!Tree(window()).named(QStringLiteral("tab_summary"))->state().selected);

        // Play from the big button, pause from the row's.
        QVERIFY(!player.isPlaying());
        press(QStringLiteral("bigPlayButton"));
        QTRY_VERIFY(player.isPlaying());
        press(QStringLiteral("playButton"));
        QTRY_VERIFY(!player.isPlaying());

        // Copy the transcript.
        QGuiApplication::clipboard()->clear();
        press(QStringLiteral("copyAllButton"));
        QTRY_VERIFY(QGuiApplication::clipboard()->text().contains(m_transcript.segments[1].text));

        // The send button says it is disabled while there is nothing to send, and does nothing.
        QVERIFY(kvtest::finishDatabaseWork(m_live->database().dbQueue())); // the chat's stored rows are in
        const int messages = study.chat.messages()->rowCount();
        QAccessibleInterface *send = Tree(window()).named(QStringLiteral("sendButton"));
        QVERIFY(send->state().disabled);
        press(QStringLiteral("sendButton"));
        QVERIFY(kvtest::roundTripThroughQueue()); // whatever the press set going has run
        QCOMPARE(study.chat.messages()->rowCount(), messages);
        m_live->item(QStringLiteral("questionField"))->setProperty("text", QStringLiteral("再讲一遍？"));
        QTRY_VERIFY(!Tree(window()).named(QStringLiteral("sendButton"))->state().disabled);
        press(QStringLiteral("sendButton"));
        QTRY_VERIFY(study.chat.messages()->rowCount() == messages + 2 && !study.chat.isLoading());
        press(QStringLiteral("quickAction_summarize"));
        QTRY_VERIFY(study.chat.messages()->rowCount() == messages + 4 && !study.chat.isLoading());

        // The subtitle style button: disabled (and saying so, and opening nothing) without
        // subtitles; with them it opens the style editor, whose close button closes it.
        QAccessibleInterface *styleButton = Tree(window()).named(QStringLiteral("subtitleSettingsButton"));
        QCOMPARE(bool(styleButton->state().disabled), !player.hasSubtitleData());
        press(QStringLiteral("subtitleSettingsButton"));
        QTRY_COMPARE(player.showSubtitleColorPanel(), player.hasSubtitleData());
        if (player.showSubtitleColorPanel()) {
            QTRY_VERIFY(Tree(window()).named(QStringLiteral("popoverClose")));
            press(QStringLiteral("popoverClose"));
            QTRY_VERIFY(!player.showSubtitleColorPanel());
        }

        // A new project: the dialog opens, named, and its cancel closes it.
        press(QStringLiteral("newProjectButton"));
        QTRY_VERIFY(m_live->sidebar().showNewProjectDialog());
        QTRY_VERIFY(Tree(window()).named(QStringLiteral("newProjectDialog"))
                    && Tree::shown(Tree(window()).named(QStringLiteral("newProjectDialog"))));
        QVERIFY(treeIsSound("new project dialog"));
        QCOMPARE(Tree(window()).named(QStringLiteral("newProjectDialog"))->role(), QAccessible::Dialog);
        press(QStringLiteral("newProjectCancel"));
        QTRY_VERIFY(!m_live->sidebar().showNewProjectDialog());

        // The settings window: its categories, the key's eye, the advanced part, a menu, cancel.
        press(QStringLiteral("settingsButton"));
        QTRY_VERIFY(state.showingSettings());
        QTRY_VERIFY(m_live->item(QStringLiteral("category_1")));
        press(QStringLiteral("category_1"));
        QTRY_VERIFY(m_live->item(QStringLiteral("aiSettingsView")));
        QTRY_VERIFY(Tree(window()).named(QStringLiteral("eyeButton")));
        auto *settingsModel =
            m_live->item(QStringLiteral("aiSettingsView"))->property("viewModel").value<SettingsViewModel *>();
        QVERIFY(settingsModel);
        const bool keyShown = settingsModel->property("showAPIKey").toBool();
        press(QStringLiteral("eyeButton"));
        QTRY_COMPARE(settingsModel->property("showAPIKey").toBool(), !keyShown);
        press(QStringLiteral("eyeButton"));
        QTRY_COMPARE(settingsModel->property("showAPIKey").toBool(), keyShown);
        const bool advanced = settingsModel->property("showAdvancedSettings").toBool();
        press(QStringLiteral("advancedDisclosure"));
        QTRY_COMPARE(settingsModel->property("showAdvancedSettings").toBool(), !advanced);
        QObject *menu = m_live->item(QStringLiteral("providerMenu"))->property("popup").value<QObject *>();
        press(QStringLiteral("providerMenu"));
        QTRY_VERIFY(menu->property("visible").toBool());
        press(QStringLiteral("providerMenu"));
        QTRY_VERIFY(!menu->property("visible").toBool());
        press(QStringLiteral("category_0"));
        QTRY_VERIFY(m_live->item(QStringLiteral("generalSettingsView")));
        press(QStringLiteral("settingsCancelButton"));
        QTRY_VERIFY(!state.showingSettings());

        // The start button of a video without a transcript starts a run.
        state.selectVideo(m_bare.id);
        QTRY_VERIFY(m_live->item(QStringLiteral("startButton"))
                    && m_live->item(QStringLiteral("startButton"))->isVisible());
        QSignalSpy started(&study.transcript, &TranscriptViewModel::isTranscribingChanged);
        press(QStringLiteral("startButton"));
        QTRY_VERIFY(!started.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!study.transcript.isTranscribing(), 60000);
    }

    // The lists select through their table: a row selected there is what a click selects, the
    // selection reads back, and the rows are the table's cells. Rows press and show their menu.
    void listsSelectThroughTheirTable_data() { everyButtonActsOnItsPress_data(); }

    void listsSelectThroughTheirTable()
    {
        QFETCH(int, language);
        LocalizationService::shared().setCurrentLanguage(LocalizationService::SupportedLanguage(language));
        AppState &state = state_();
        const std::optional<QUuid> project = state.selectedProjectID();

        QAccessibleTableInterface *projects = table(QStringLiteral("projectList"));
        QVERIFY(projects);
        QCOMPARE(projects->rowCount(), 2);
        QCOMPARE(projects->columnCount(), 1);
        QCOMPARE(projects->selectedRows(), QList<int>{1});
        QVERIFY(projects->selectRow(0));
        QTRY_VERIFY(state.selectedProjectID() != project);
        QCOMPARE(table(QStringLiteral("projectList"))->selectedRows(), QList<int>{0});
        QAccessibleInterface *first = table(QStringLiteral("projectList"))->cellAt(0, 0);
        QCOMPARE(first->text(QAccessible::Name), QStringLiteral("机器学习"));
        QCOMPARE(first->tableCellInterface()->rowIndex(), 0);
        QVERIFY(first->tableCellInterface()->isSelected());
        // Back by the row's own press.
        QAccessibleInterface *second = table(QStringLiteral("projectList"))->cellAt(1, 0);
        second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(state.selectedProjectID(), project);

        QAccessibleTableInterface *videos = table(QStringLiteral("videoList"));
        QTRY_VERIFY((videos = table(QStringLiteral("videoList"))) && videos->rowCount() == 3);
        QVERIFY(videos->selectRow(2));
        QTRY_COMPARE(state.selectedVideoID(), std::optional<QUuid>(m_bare.id));
        QCOMPARE(table(QStringLiteral("videoList"))->selectedRows(), QList<int>{2});
        QVERIFY(table(QStringLiteral("videoList"))->isRowSelected(2));
        QVERIFY(table(QStringLiteral("videoList"))->selectRow(0));
        QTRY_COMPARE(state.selectedVideoID(), std::optional<QUuid>(m_withTranscript.id));
        QTRY_COMPARE(m_live->study().transcript.segments().size(), m_transcript.segments.size());

        // Transcript lines and chat messages are read, not chosen.
        QTRY_VERIFY(table(QStringLiteral("segmentList")) && table(QStringLiteral("segmentList"))->rowCount() == 2);
        QVERIFY(!table(QStringLiteral("segmentList"))->selectRow(1));
        QCOMPARE(table(QStringLiteral("segmentList"))->selectedRowCount(), 0);
        QTRY_VERIFY(table(QStringLiteral("messageList")) && table(QStringLiteral("messageList"))->rowCount() >= 2);

        // A project row's context menu, shown without a pointer, renames.
        QAccessibleInterface *row = table(QStringLiteral("projectList"))->cellAt(1, 0);
        QVERIFY(row->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
        row->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        QTRY_VERIFY(Tree(window()).named(QStringLiteral("renameProjectItem"))
                    && Tree::shown(Tree(window()).named(QStringLiteral("renameProjectItem"))));
        press(QStringLiteral("renameProjectItem"));
        QTRY_VERIFY(m_live->sidebar().showEditProjectDialog());
        QTRY_VERIFY(Tree(window()).named(QStringLiteral("editProjectDialog"))
                    && !Tree(window()).named(QStringLiteral("editProjectDialog"))->text(QAccessible::Name).isEmpty());
        m_live->sidebar().dismissEditProjectDialog();
        QTRY_VERIFY(!m_live->sidebar().showEditProjectDialog());

        // The settings window's categories are a list too.
        state.setShowingSettings(true);
        QTRY_VERIFY(m_live->item(QStringLiteral("category_2")));
        QVERIFY(table(QStringLiteral("settingsSidebar"))->selectRow(2));
        QTRY_VERIFY(m_live->item(QStringLiteral("aboutSettingsView")));
        QCOMPARE(table(QStringLiteral("settingsSidebar"))->selectedRows(), QList<int>{2});
    }

    // A failure that comes on screen is said without the user looking for it; said again when
    // another failure takes its place.
    void failuresAreAnnounced()
    {
        AppState &state = state_();
        test::StudyViewModels &study = m_live->study();
        Announcements announcements;

        // The chat's error line.
        study.services.server.status = 500;
        study.services.server.body = QByteArrayLiteral(R"({"error":{"message":"quota exhausted"}})");
        QVERIFY(study.chat.sendMessage(QStringLiteral("第一个问题")));
        QTRY_VERIFY(study.chat.hasError() && !study.chat.isLoading());
        QTRY_VERIFY2(Announcements::contains(study.chat.errorMessage()), qPrintable(Announcements::said.join(u'|')));
        const QString firstError = study.chat.errorMessage();
        study.services.server.body = QByteArrayLiteral(R"({"error":{"message":"model not found"}})");
        Announcements::said.clear();
        QVERIFY(study.chat.sendMessage(QStringLiteral("第二个问题")));
        QTRY_VERIFY(study.chat.errorMessage() != firstError && !study.chat.isLoading());
        QTRY_VERIFY2(Announcements::contains(study.chat.errorMessage()), qPrintable(Announcements::said.join(u'|')));
        study.services.server.status = 200;

        // An export that failed.
        Announcements::said.clear();
        study.exporter.failure = TranscriptExportError{TranscriptExportError::Kind::fileAccessError,
                                                       QStringLiteral("文件访问错误：磁盘已满")};
        press(QStringLiteral("exportButton"));
        QTRY_VERIFY2(Announcements::contains(QStringLiteral("磁盘已满")), qPrintable(Announcements::said.join(u'|')));
        study.exporter.failure.reset();

        // A video whose file is gone: the player's card.
        Announcements::said.clear();
        const VideoItem gone =
            m_live->addVideo(QStringLiteral("第四讲 丢失"), m_media.filePath(QStringLiteral("gone.mp4")));
        state.selectVideo(gone.id);
        QTRY_VERIFY(m_live->player().hasError());
        QTRY_VERIFY2(Announcements::contains(m_live->player().errorMessage()),
                     qPrintable(Announcements::said.join(u'|')));

        // A transcription that fails (no recognizer model here) says why on the start screen.
        Announcements::said.clear();
        state.selectVideo(m_bare.id);
        QTRY_VERIFY(m_live->item(QStringLiteral("startButton"))
                    && m_live->item(QStringLiteral("startButton"))->isVisible());
        press(QStringLiteral("startButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!study.transcript.failure().isEmpty() && !study.transcript.isTranscribing(), 60000);
        QTRY_VERIFY2(Announcements::contains(study.transcript.failure()), qPrintable(Announcements::said.join(u'|')));
        QVERIFY(kvtest::resultOf(state.deleteVideo(gone.id)));
    }

    // The seek bar reports the video's range and time; a time set there, or a step, seeks.
    void seekBarReportsAndTakesItsValue()
    {
        PlayerViewModel &player = m_live->player();
        QTRY_VERIFY(player.duration() > 0);
        QAccessibleInterface *bar = Tree(window()).named(QStringLiteral("seekBar"));
        QAccessibleValueInterface *value = bar->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->minimumValue().toDouble(), 0.0);
        QCOMPARE(value->maximumValue().toDouble(), player.duration());
        value->setCurrentValue(1.0);
        QTRY_VERIFY(qAbs(player.currentTime() - 1.0) < 0.3);
        QTRY_VERIFY(qAbs(value->currentValue().toDouble() - player.currentTime()) < 0.3);
        bar->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
        QTRY_VERIFY(player.currentTime() < 0.3);
        bar->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
        QTRY_VERIFY(qAbs(player.currentTime() - std::min(player.duration(), 5.0)) < 0.3); // one step
        player.seek(0);
    }

    // While a video plays the seek bar tells its value about once a second, as media players do,
    // not at every tick of the position (a screen reader on it would speak all the time):
    // counted over the span the video played, at most two a second.
    void seekBarTellsItsValueAboutOnceASecondWhilePlaying()
    {
        PlayerViewModel &player = m_live->player();
        QTRY_VERIFY(player.duration() > 3 && !player.isLoading());
        player.seek(0);
        QTRY_VERIFY(player.currentTime() < 0.3);
        double furthest = 0;
        const QMetaObject::Connection following = connect(&player, &PlayerViewModel::currentTimeChanged, this,
                                                          [&] { furthest = std::max(furthest, player.currentTime()); });
        Events values(m_live->item(QStringLiteral("seekBar")), QAccessible::ValueChanged);
        player.togglePlayPause();
        QTRY_VERIFY(player.isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(furthest >= 3 || !player.isPlaying(), 60000);
        if (player.isPlaying())
            player.togglePlayPause();
        QTRY_VERIFY(!player.isPlaying());
        disconnect(following);
        const int told = Events::count;
        const QString counted = QStringLiteral("%1 value events over %2 s played").arg(told).arg(furthest);
        QVERIFY2(furthest >= 2.5, qPrintable(counted));
        QVERIFY2(told >= 1 && told <= 2 * furthest + 2, qPrintable(counted));
        player.seek(0);
    }

    // Space on the focused Play button plays: the button stays, shown and focused, now named
    // Pause, so a screen reader says "暂停" rather than the key; Space again pauses.
    void playPauseSaysItsNewState_data() { everyButtonActsOnItsPress_data(); }

    void playPauseSaysItsNewState()
    {
        QFETCH(int, language);
        LocalizationService::shared().setCurrentLanguage(LocalizationService::SupportedLanguage(language));
        const TextTable texts(language == int(LocalizationService::SupportedLanguage::english)
                                  ? QStringLiteral("en")
                                  : QStringLiteral("zh_CN"));
        PlayerViewModel &player = m_live->player();
        QTRY_VERIFY(player.duration() > 0 && !player.isLoading() && !player.isPlaying());
        player.seek(0);
        QQuickItem *button = m_live->item(QStringLiteral("bigPlayButton"));
        QVERIFY(button && button->isVisible());
        button->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(button->hasActiveFocus());
        Events renamed(button, QAccessible::NameChanged);

        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_VERIFY(player.isPlaying());
        QAccessibleInterface *iface = Tree(window()).byObject.value(button);
        QVERIFY2(iface && Tree::shown(iface), "the Play button went from the screen while the video plays");
        QVERIFY(iface->state().focused);
        QCOMPARE(iface->text(QAccessible::Name), texts.text("player.pause"));
        QVERIFY(Events::count >= 1);

        QTest::keyClick(window(), Qt::Key_Space);
        QTRY_VERIFY(!player.isPlaying());
        QVERIFY(button->hasActiveFocus());
        QCOMPARE(Tree(window()).byObject.value(button)->text(QAccessible::Name), texts.text("player.play"));
        player.seek(0);
    }

    // Assistive tools put the keyboard on any row of the transcript or the chat through the
    // row's focus action; that row becomes the current one, and Down goes on from there.
    void everyRowTakesTheFocusThroughItsAction_data()
    {
        QTest::addColumn<QString>("list");
        QTest::newRow("transcript") << QStringLiteral("segmentList");
        QTest::newRow("chat") << QStringLiteral("messageList");
    }

    void everyRowTakesTheFocusThroughItsAction()
    {
        QFETCH(QString, list);
        const QString focus = QAccessibleActionInterface::setFocusAction();
        QTRY_VERIFY(table(list) && table(list)->rowCount() >= 2);
        QQuickItem *view = m_live->item(list);
        // The rows in view (a long list makes those, and a few more), each in turn, the last first.
        QList<QPointer<QQuickItem>> rows;
        const double top = view->property("contentY").toDouble();
        const double bottom = top + view->height();
        for (int row = 0; row < table(list)->rowCount(); ++row) {
            auto *item = qobject_cast<QQuickItem *>(table(list)->cellAt(row, 0)->object());
            if (item && item->y() >= top && item->y() + item->height() <= bottom)
                rows << item;
        }
        int tried = 0;
        for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
            QVERIFY(*row);
            QAccessibleInterface *cell = QAccessible::queryAccessibleInterface(row->data());
            const QString named = describe(cell);
            QAccessibleActionInterface *actions = cell->actionInterface();
            QVERIFY2(actions && actions->actionNames().contains(focus) && cell->state().focusable, qPrintable(named));
            actions->doAction(focus);
            QTRY_VERIFY2(*row && (*row)->hasActiveFocus(), qPrintable(named));
            QVERIFY(QAccessible::queryAccessibleInterface(row->data())->state().focused);
            QCOMPARE(view->property("currentIndex").toInt(), (*row)->property("rowIndex").toInt());
            ++tried;
        }
        QVERIFY(tried >= 2);
        // Down goes on from the row that has the keyboard.
        const int current = view->property("currentIndex").toInt();
        QTest::keyClick(window(), Qt::Key_Down);
        QTRY_COMPARE(view->property("currentIndex").toInt(), current + 1);
        QTRY_VERIFY(window()->activeFocusItem()
                    && window()->activeFocusItem()->property("rowIndex").toInt() == current + 1);
    }

    // Switch access and voice control write the key as they write any field, through its
    // editable text interface, and nothing of it reads back; its focus action gives it the
    // keyboard.
    void keyFieldTakesTextWrittenThroughItsInterface()
    {
        AppState &state = state_();
        state.setShowingSettings(true);
        QTRY_VERIFY(m_live->item(QStringLiteral("category_1")));
        QTRY_VERIFY(kvtest::windowSettled(window()));
        click(QStringLiteral("category_1"));
        QTRY_COMPARE(m_live->item(QStringLiteral("apiKeyField"))->property("text").toString(), apiKey);
        QQuickItem *field = m_live->item(QStringLiteral("apiKeyField"));
        auto *settingsModel =
            m_live->item(QStringLiteral("aiSettingsView"))->property("viewModel").value<SettingsViewModel *>();
        QVERIFY(settingsModel);
        QAccessibleInterface *iface = Tree(window()).byObject.value(field);
        QVERIFY(iface && iface->textInterface());
        QVERIFY(iface->state().passwordEdit);

        QAccessibleActionInterface *actions = iface->actionInterface();
        QVERIFY(actions && actions->actionNames().contains(QAccessibleActionInterface::setFocusAction()));
        actions->doAction(QAccessibleActionInterface::setFocusAction());
        QTRY_VERIFY(field->hasActiveFocus() && iface->state().focused);

        QAccessibleEditableTextInterface *editable = iface->editableTextInterface();
        QVERIFY(editable);
        const QString written = QStringLiteral("sk-written-7f3a9c21");
        editable->replaceText(0, iface->textInterface()->characterCount(), written);
        QCOMPARE(field->property("text").toString(), written);
        QTRY_COMPARE(settingsModel->property("apiKey").toString(), written);
        editable->deleteText(0, 3);
        editable->insertText(0, QStringLiteral("sk-"));
        QCOMPARE(field->property("text").toString(), written);
        QTRY_COMPARE(settingsModel->property("apiKey").toString(), written);
        // What a client can read: the dots, as many as the key has characters.
        QVERIFY2(!Tree(window()).holds(written), "the written key can be read from the tree");
        QVERIFY(!Tree(window()).holds(written.mid(3)));
        QCOMPARE(iface->textInterface()->characterCount(), int(written.size()));
        QCOMPARE(iface->text(QAccessible::Value), QString());

        press(QStringLiteral("settingsCancelButton"));
        QTRY_VERIFY(!state.showingSettings());
    }

    // The press and toggle of the application's own controls go through Qt's public handlers
    // (Accessible.onPressAction, onToggleAction): on the main window, the settings pages, the
    // subtitle style editor, a project's menu and the new project dialog.
    void ownControlsPressThroughPublicHandlers()
    {
        AppState &state = state_();
        QVERIFY(publicHandlers("main window"));

        state.setShowingSettings(true);
        QTRY_VERIFY(m_live->item(QStringLiteral("generalSettingsView")));
        QTRY_VERIFY(kvtest::windowSettled(window()));
        QVERIFY(publicHandlers("general settings"));
        click(QStringLiteral("category_1"));
        QTRY_VERIFY(m_live->item(QStringLiteral("aiSettingsView")));
        QVERIFY(publicHandlers("AI settings"));
        press(QStringLiteral("providerMenu"));
        QTRY_VERIFY(menuOpen(QStringLiteral("providerMenu")));
        QVERIFY(publicHandlers("provider menu"));
        press(QStringLiteral("providerMenu"));
        state.setShowingSettings(false);
        QTRY_VERIFY(!m_live->item(QStringLiteral("category_1")));

        m_live->player().setShowSubtitleColorPanel(true);
        QTRY_VERIFY(m_live->item(QStringLiteral("subtitleSwitch")));
        QTRY_VERIFY(kvtest::windowSettled(window()));
        QVERIFY(publicHandlers("subtitle style editor"));
        press(QStringLiteral("fontSizeMenu"));
        QTRY_VERIFY(menuOpen(QStringLiteral("fontSizeMenu")));
        QVERIFY(publicHandlers("font size menu"));
        press(QStringLiteral("fontSizeMenu"));
        m_live->player().setShowSubtitleColorPanel(false);

        QAccessibleInterface *row = table(QStringLiteral("projectList"))->cellAt(0, 0);
        row->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
        QTRY_VERIFY(Tree(window()).named(QStringLiteral("renameProjectItem"))
                    && Tree::shown(Tree(window()).named(QStringLiteral("renameProjectItem"))));
        QVERIFY(publicHandlers("project menu"));
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!Tree(window()).named(QStringLiteral("renameProjectItem"))
                    || !Tree::shown(Tree(window()).named(QStringLiteral("renameProjectItem"))));

        press(QStringLiteral("newProjectButton"));
        QTRY_VERIFY(m_live->sidebar().showNewProjectDialog());
        QTRY_VERIFY(kvtest::windowSettled(window()));
        QVERIFY(publicHandlers("new project dialog"));
        press(QStringLiteral("newProjectCancel"));
        QTRY_VERIFY(!m_live->sidebar().showNewProjectDialog());
    }

    // Entering a panel, a screen reader reads only labels that say something of their own: in
    // the main window, the settings pages, the summary, the start screen, the assistant's
    // onboarding and the subtitle style editor.
    void plainLabelsThatRepeatAreNotRead()
    {
        AppState &state = state_();
        QVERIFY(readsOnlyContent("main window"));
        state.setShowingSettings(true);
        QTRY_VERIFY(m_live->item(QStringLiteral("generalSettingsView")));
        QTRY_VERIFY(kvtest::windowSettled(window()));
        QVERIFY(readsOnlyContent("general settings"));
        for (const char *page : {"category_1", "category_2"}) {
            click(QLatin1String(page));
            QTRY_VERIFY(Tree(window()).named(QLatin1String(page))->state().selected);
            QVERIFY(readsOnlyContent(page));
        }
        state.setShowingSettings(false);
        QTRY_VERIFY(!m_live->item(QStringLiteral("category_1")));

        click(QStringLiteral("tab_summary"));
        QTRY_VERIFY(m_live->item(QStringLiteral("generateButton"))
                    && m_live->item(QStringLiteral("generateButton"))->isVisible());
        QVERIFY(readsOnlyContent("summary"));
        click(QStringLiteral("tab_transcript"));
        state.selectVideo(m_bare.id);
        QTRY_VERIFY(m_live->item(QStringLiteral("startButton"))
                    && m_live->item(QStringLiteral("startButton"))->isVisible());
        QVERIFY(readsOnlyContent("start screen"));
        m_live->study().settings.setApiKey(QString());
        QTRY_VERIFY(m_live->item(QStringLiteral("aiOnboardingView"))->isVisible());
        QVERIFY(readsOnlyContent("onboarding"));
        m_live->study().settings.setApiKey(apiKey);
        state.selectVideo(m_withTranscript.id);
        QTRY_COMPARE(m_live->study().transcript.segments().size(), m_transcript.segments.size());
        QTRY_VERIFY(m_live->player().hasSubtitleData());
        m_live->player().setShowSubtitleColorPanel(true);
        QTRY_VERIFY(m_live->item(QStringLiteral("resetStyleButton")));
        QTRY_VERIFY(kvtest::windowSettled(window()));
        QVERIFY(readsOnlyContent("subtitle style editor"));
        m_live->player().setShowSubtitleColorPanel(false);
    }

    // Tab reaches a line of the transcript and a message of the chat; Down reads the next one.
    void transcriptAndChatAreEnteredFromTheKeyboard()
    {
        QQuickItem *segments = m_live->item(QStringLiteral("segmentList"));
        QQuickItem *messages = m_live->item(QStringLiteral("messageList"));
        const auto within = [](QQuickItem *item, QQuickItem *list) {
            for (QQuickItem *at = item; at; at = at->parentItem())
                if (at == list)
                    return true;
            return false;
        };
        bool reachedSegment = false;
        bool reachedMessage = false;
        QSet<QQuickItem *> seen;
        for (int i = 0; i < 80 && !(reachedSegment && reachedMessage); ++i) {
            QTest::keyClick(window(), Qt::Key_Tab);
            QQuickItem *focused = window()->activeFocusItem();
            if (!focused || seen.contains(focused))
                break;
            seen.insert(focused);
            // (The transcript's header holds the export button, a stop before its lines.)
            QAccessibleInterface *stop = Tree(window()).byObject.value(focused);
            const bool isRow = stop && stop->role() == QAccessible::ListItem;
            if (within(focused, segments) && isRow && !reachedSegment) {
                reachedSegment = true;
                QAccessibleInterface *row = stop;
                QCOMPARE(row->text(QAccessible::Name), QStringLiteral("00:00 ") + m_transcript.segments[0].text);
                QTest::keyClick(window(), Qt::Key_Down);
                QAccessibleInterface *next = Tree(window()).byObject.value(window()->activeFocusItem());
                QVERIFY(next && next->state().focused);
                QCOMPARE(next->text(QAccessible::Name), QStringLiteral("01:05 ") + m_transcript.segments[1].text);
                QTest::keyClick(window(), Qt::Key_Up);
                seen.insert(window()->activeFocusItem());
            }
            if (within(focused, messages) && !reachedMessage) {
                reachedMessage = true;
                QVERIFY(isRow);
                QVERIFY(stop->state().focused);
                QVERIFY(!stop->text(QAccessible::Name).isEmpty());
            }
        }
        QVERIFY(reachedSegment);
        QVERIFY(reachedMessage);
    }

    // The chat's list is left with no current row when its messages are replaced (another video,
    // then back): Tab still reaches a message, the one in view.
    void theChatIsReachedAgainAfterAnotherVideo()
    {
        QQuickItem *messages = m_live->item(QStringLiteral("messageList"));
        QTRY_VERIFY(messages->property("count").toInt() >= 2);
        messages->setProperty("currentIndex", messages->property("count").toInt() - 1);
        state_().selectVideo(m_bare.id);
        QTRY_COMPARE(messages->property("count").toInt(), 0);
        state_().selectVideo(m_withTranscript.id);
        QTRY_VERIFY(messages->property("count").toInt() >= 2);
        QTRY_VERIFY(messages->property("currentItem").value<QObject *>());
        bool reached = false;
        QSet<QQuickItem *> seen;
        for (int i = 0; i < 80 && !reached; ++i) {
            QTest::keyClick(window(), Qt::Key_Tab);
            QQuickItem *focused = window()->activeFocusItem();
            if (!focused || seen.contains(focused))
                break;
            seen.insert(focused);
            for (QQuickItem *at = focused; at && !reached; at = at->parentItem())
                reached = at == messages;
        }
        QVERIFY(reached);
    }

    // What a screen reader, switch access or dictation writes into a field goes in as typing
    // does: the search filters the projects, a new project takes the name written for it.
    void fieldsTakeTextWrittenThroughTheirInterface()
    {
        SidebarViewModel &sidebar = m_live->sidebar();
        QAccessibleInterface *search = Tree(window()).named(QStringLiteral("projectSearchField"));
        QVERIFY(search && search->editableTextInterface() && search->textInterface());
        const int projects = sidebar.filteredProjects().size();
        QVERIFY(projects > 0);
        search->editableTextInterface()->insertText(0, QStringLiteral("no such project"));
        QCOMPARE(search->textInterface()->text(0, search->textInterface()->characterCount()),
                 QStringLiteral("no such project"));
        QTRY_COMPARE(sidebar.searchText(), QStringLiteral("no such project"));
        QTRY_COMPARE(sidebar.filteredProjects().size(), 0);
        search->editableTextInterface()->deleteText(0, search->textInterface()->characterCount());
        QTRY_COMPARE(sidebar.searchText(), QString());
        QTRY_COMPARE(sidebar.filteredProjects().size(), projects);

        press(QStringLiteral("newProjectButton"));
        QTRY_VERIFY(sidebar.showNewProjectDialog());
        QQuickItem *nameBlock = m_live->item(QStringLiteral("newProjectName"));
        QVERIFY(nameBlock);
        QAccessibleInterface *name =
            QAccessible::queryAccessibleInterface(nameBlock->property("field").value<QObject *>());
        QVERIFY(name && name->editableTextInterface());
        name->editableTextInterface()->replaceText(0, 0, QStringLiteral("写下的项目"));
        QTRY_COMPARE(sidebar.newProjectName(), QStringLiteral("写下的项目"));
        press(QStringLiteral("newProjectCreate"));
        QTRY_VERIFY(!sidebar.showNewProjectDialog());
        QTRY_VERIFY(std::any_of(state_().projects().cbegin(), state_().projects().cend(),
                                [](const Project &p) { return p.name == QStringLiteral("写下的项目"); }));
    }

private:
    // Every shown button and combo box of the application's own views offers its press (and a
    // checkable one its toggle) through a handler of its own, which Qt lists among its actions.
    bool publicHandlers(const char *context) const
    {
        QStringList missing;
        for (QAccessibleInterface *iface : Tree(window()).all) {
            QObject *control = iface->object();
            if (!control || !Tree::shown(iface)
                || !(control->inherits("QQuickAbstractButton") || control->inherits("QQuickComboBox")))
                continue;
            const QQmlContext *context = qmlContext(control);
            if (!context || !context->baseUrl().toString().contains(QLatin1String("/Kelvarion/")))
                continue; // Qt's own, in its dialogs
            QStringList handled;
            if (QQuickAccessibleAttached *attached = QQuickAccessibleAttached::attachedProperties(control))
                attached->availableActions(&handled);
            if (!handled.contains(QAccessibleActionInterface::pressAction()))
                missing << QStringLiteral("press of ") + describe(iface);
            if (control->property("checkable").toBool()
                && !handled.contains(QAccessibleActionInterface::toggleAction()))
                missing << QStringLiteral("toggle of ") + describe(iface);
        }
        for (const QString &one : std::as_const(missing))
            qWarning("%s: no handler for the %s", context, qPrintable(one));
        return missing.isEmpty();
    }

    bool readsOnlyContent(const char *context) const
    {
        const QStringList found = repeatedLabels(QAccessible::queryAccessibleInterface(window()));
        for (const QString &one : found)
            qWarning("%s: read for nothing: %s", context, qPrintable(one));
        return found.isEmpty();
    }

    // A combo box's list is open.
    bool menuOpen(const QString &name) const
    {
        QQuickItem *menu = m_live->item(name);
        const QObject *popup = menu ? menu->property("popup").value<QObject *>() : nullptr;
        return popup && popup->property("opened").toBool();
    }

    QAccessibleTableInterface *table(const QString &name) const
    {
        QAccessibleInterface *iface = Tree(window()).named(name);
        return iface ? iface->tableInterface() : nullptr;
    }

    void act(const QString &name, const QString &action) const
    {
        QAccessibleInterface *iface = Tree(window()).named(name);
        QVERIFY2(iface && iface->actionInterface(), qPrintable(name));
        QVERIFY2(iface->actionInterface()->actionNames().contains(action),
                 qPrintable(name + QLatin1Char(' ') + action));
        iface->actionInterface()->doAction(action);
    }
    void press(const QString &name) const { act(name, QAccessibleActionInterface::pressAction()); }

    AppState &state_() { return m_live->state(); }
};

int main(int argc, char **argv)
{
    kv::test::isolateUserFolders();
    QGuiApplication app(argc, argv);
    test::prepareApplication(app);
    TestAccessibility test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessibility.moc"
