/*
 * Loads an inline QML component that declares the view models as typed required properties, then
 * drives it from C++ to check that types, enums, bindings and ownership hold across the boundary.
 * The C++ side builds the view models over a fixture and a database in its folder, and passes them
 * in when the panel is created. Calls then go in through the panel's own QML functions, and the
 * results are read back from return values, panel properties and the view models themselves.
 */
#include "AssistantFixtures.h"
#include "TestSupport.h"

#include "assistant/AIChatService.h"
#include "assistant_vm/AIChatViewModel.h"
#include "assistant_vm/SettingsViewModel.h"
#include "assistant_vm/SummaryViewModel.h"
#include "database/AppDatabase.h"
#include "database/ChatRepository.h"
#include "database/SummaryRepository.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>

// A statically linked QML module needs this reference to its plugin, or the linker may drop it and
// "import Kelvarion" would fail at run time.
Q_IMPORT_QML_PLUGIN(KelvarionPlugin)

using namespace kv;
using namespace kv::test;

// The view models as the panels see them: typed QML properties, enums, and a settings
// view model made per opening of the settings window and owned by it.
class TestQmlTypes : public QObject
{
    Q_OBJECT

private slots:
    void panelsBindTypedViewModels()
    {
        // Declaration order matters: locals die in reverse, so even when a QVERIFY returns early
        // the panel goes before the engine, the view models and the database they use.
        ServiceFixture f;
        AppDatabase db(f.dir.filePath(QStringLiteral("kelvarion.sqlite")));
        QVERIFY(db.open());
        AIChatService chatService(f.summary);
        SummaryViewModel summary(f.summary, std::make_shared<SummaryRepository>(db), db.dbQueue(), f.lookup());
        AIChatViewModel chat(chatService, std::make_shared<ChatRepository>(db), db.dbQueue(), f.lookup());
        SettingsViewModelFactory factory(f.settings);

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Kelvarion
            Item {
                id: panel
                required property SummaryViewModel summaryViewModel
                required property AIChatViewModel chatViewModel
                required property SettingsViewModelFactory settingsFactory
                property SettingsViewModel sheet: null
                readonly property int messageCount: chatViewModel.messages.count
                readonly property bool summaryShown: summaryViewModel.hasContent
                function openSheet() {
                    sheet = settingsFactory.create(panel)
                    sheet.selectedCategory = SettingsViewModel.Ai
                    return sheet.provider + "/" + sheet.modelName + "/" + sheet.availableModels.length
                }
                function ask(text) { return chatViewModel.sendMessage(text) }
            }
        )",
                          QUrl());
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // Required properties must have values during creation; setting them afterwards would be
        // too late, and create would give null.
        std::unique_ptr<QObject> panel(component.createWithInitialProperties({
            {QStringLiteral("summaryViewModel"), QVariant::fromValue<QObject *>(&summary)},
            {QStringLiteral("chatViewModel"), QVariant::fromValue<QObject *>(&chat)},
            {QStringLiteral("settingsFactory"), QVariant::fromValue<QObject *>(&factory)},
        }));
        QVERIFY2(panel, qPrintable(component.errorString()));

        QVariant opened;
        // QML functions without type annotations take and return QVariant, so the arguments here
        // must be QVariant too.
        QVERIFY(QMetaObject::invokeMethod(panel.get(), "openSheet", Q_RETURN_ARG(QVariant, opened)));
        // Provider, model name and number of models offered, joined by slashes: two models for
        // deepseek.
        QCOMPARE(opened.toString(), QStringLiteral("deepseek/deepseek-chat/2"));
        // QPointer turns null when its object is destroyed, so the check at the end never touches
        // freed memory.
        QPointer<SettingsViewModel> sheet = panel->property("sheet").value<SettingsViewModel *>();
        QVERIFY(sheet);
        QCOMPARE(sheet->selectedCategory(), SettingsViewModel::SettingsCategory::Ai);
        QCOMPARE(panel->property("messageCount").toInt(), 0);
        QCOMPARE(panel->property("summaryShown").toBool(), false);

        QVariant accepted;
        QVERIFY(QMetaObject::invokeMethod(panel.get(), "ask", Q_RETURN_ARG(QVariant, accepted),
                                          Q_ARG(QVariant, QStringLiteral("问题"))));
        QCOMPARE(accepted.toBool(), false); // no video selected: refused, the field keeps the text
        QVERIFY(chat.hasError());

        // The panel passed itself to create() as the owner; engine and factory are still alive
        // here, so neither one's destruction explains the sheet going.
        panel.reset();
        QVERIFY(!sheet); // the sheet's view model goes with the sheet
    }
};

KV_APP_TEST_MAIN(TestQmlTypes)
#include "tst_qml_types.moc"
