#pragma once

// The view models of the window's study panels as the Application builds them, over a test's
// database and state: an in-memory keyring, a private settings folder and providers on
// a loopback server, so the window gets every required object without the user's files.

#include "AssistantFixtures.h"
#include "RecordingExporter.h"
#include "app/AppState.h"
#include "app/SavingStatus.h"
#include "assistant/AIChatService.h"
#include "assistant_vm/AIChatViewModel.h"
#include "assistant_vm/SettingsViewModel.h"
#include "assistant_vm/SummaryViewModel.h"
#include "database/ChatRepository.h"
#include "database/DatabaseSubtitleStyleStore.h"
#include "database/SubtitleRepository.h"
#include "database/SummaryRepository.h"
#include "database/TranscriptRepository.h"
#include "media/AVAudioExtractionService.h"
#include "media_vm/AudioProcessingViewModel.h"
#include "media/AudioSegmentationService.h"
#include "media/LocalWhisperTranscriptionService.h"
#include "media_vm/TranscriptViewModel.h"
#include "model/SubtitleService.h"

#include <QVariantMap>

namespace kv::test {

struct StudyViewModels
{
    ServiceFixture services;
    // For the tests' own writes; the view models hold theirs.
    TranscriptRepository transcriptRepository;
    AIChatService chatService{services.summary};
    SummaryViewModel summary;
    AIChatViewModel chat;
    SettingsViewModel settings{services.settings};
    SettingsViewModelFactory settingsFactory{services.settings};
    AVAudioExtractionService extraction;
    LocalWhisperTranscriptionService recognizer;
    AudioSegmentationService segmentation;
    AudioProcessingViewModel job{extraction, recognizer, segmentation};
    kvtest::RecordingExporter exporter;
    TranscriptViewModel transcript;
    DatabaseSubtitleStyleStore subtitleStyleStore;
    SavingStatus savingStatus;
    AppState &state;
    AppDatabase &database;

    StudyViewModels(AppDatabase &database, AppState &appState)
        : transcriptRepository(database)
        , summary(services.summary, std::make_shared<SummaryRepository>(database), database.dbQueue(),
                  services.lookup())
        , chat(chatService, std::make_shared<ChatRepository>(database), database.dbQueue(), services.lookup())
        , transcript(std::make_shared<TranscriptRepository>(database), std::make_shared<SubtitleRepository>(database),
                     database.dbQueue(), std::make_unique<DefaultSubtitleService>(), exporter)
        , subtitleStyleStore(database)
        , savingStatus(database)
        , state(appState)
        , database(database)
    {
        summary.setAppState(&state);
        chat.setAppState(&state);
        transcript.setAudioProcessingViewModel(&job);
        transcript.setAppState(&state);
        state.setAudioProcessingViewModel(&job);
    }
    ~StudyViewModels()
    {
        // Work still queued on the database's thread delivers to the view models above.
        database.dbQueue().finish(DatabaseQueue::quitGrace);
        state.setAudioProcessingViewModel(nullptr);
    }

    // The window's initial properties for these objects.
    QVariantMap windowProperties()
    {
        return {
            {QStringLiteral("summaryViewModel"), QVariant::fromValue<QObject *>(&summary)},
            {QStringLiteral("aiChatViewModel"), QVariant::fromValue<QObject *>(&chat)},
            {QStringLiteral("settingsViewModel"), QVariant::fromValue<QObject *>(&settings)},
            {QStringLiteral("settingsViewModelFactory"), QVariant::fromValue<QObject *>(&settingsFactory)},
            {QStringLiteral("transcriptViewModel"), QVariant::fromValue<QObject *>(&transcript)},
            {QStringLiteral("audioProcessingViewModel"), QVariant::fromValue<QObject *>(&job)},
            {QStringLiteral("subtitleStyleStore"), QVariant::fromValue<QObject *>(&subtitleStyleStore)},
            {QStringLiteral("savingStatus"), QVariant::fromValue<QObject *>(&savingStatus)},
        };
    }
};

} // namespace kv::test
