/*
 * Each struct is an empty carrier: its macros attach a QML name, and a refusal message for
 * creation attempts, to a class defined elsewhere, so the view model headers need no QML
 * registration of their own.
 */
#pragma once

// The assistant's view models as QML types, so views declare typed properties such as
// `required property SummaryViewModel summaryViewModel`. The application creates them.

#include "assistant_vm/AIChatViewModel.h"
#include "assistant_vm/ChatMessageListModel.h"
#include "assistant_vm/SettingsViewModel.h"
#include "assistant_vm/SummaryViewModel.h"

#include <QtQml/qqml.h>

namespace kv::qml {

struct SummaryViewModelForeign
{
    Q_GADGET
    QML_FOREIGN(kv::SummaryViewModel)
    QML_NAMED_ELEMENT(SummaryViewModel)
    QML_UNCREATABLE("Made by the application and handed to the window")
};

struct AIChatViewModelForeign
{
    Q_GADGET
    QML_FOREIGN(kv::AIChatViewModel)
    QML_NAMED_ELEMENT(AIChatViewModel)
    QML_UNCREATABLE("Made by the application and handed to the window")
};

// The owner differs from the other types here: QML reaches this model through an AIChatViewModel.
struct ChatMessageListModelForeign
{
    Q_GADGET
    QML_FOREIGN(kv::ChatMessageListModel)
    QML_NAMED_ELEMENT(ChatMessageListModel)
    QML_UNCREATABLE("Owned by AIChatViewModel")
};

struct SettingsViewModelForeign
{
    Q_GADGET
    QML_FOREIGN(kv::SettingsViewModel)
    QML_NAMED_ELEMENT(SettingsViewModel)
    QML_UNCREATABLE("Made by SettingsViewModelFactory.create()")
};

// Only the factory is handed to the window. Registering its product as well lets QML type what
// create() returns.
struct SettingsViewModelFactoryForeign
{
    Q_GADGET
    QML_FOREIGN(kv::SettingsViewModelFactory)
    QML_NAMED_ELEMENT(SettingsViewModelFactory)
    QML_UNCREATABLE("Made by the application and handed to the window")
};

} // namespace kv::qml
