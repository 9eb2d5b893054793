#pragma once

// The application's C++ types as QML sees them. None of them is created from QML: the
// Application (or a test) builds them and hands them to the window, which declares them as required
// properties of these types, so the QML tools check every name used on them.

#include "app/AppState.h"
#include "app/ImportFlow.h"
#include "app/LibraryListModels.h"
#include "app/LocalizationService.h"
#include "app/PlayerViewModel.h"
#include "app/SavingStatus.h"
#include "app/SidebarViewModel.h"
#include "app/VideoImport.h"
#include "app/VideoPlayerService.h"
#include "app/WindowAlertPresenter.h"
#include "model/SubtitleStyleStore.h"

#include <QtQml/qqml.h>

namespace kv::qml {

// The selected project and video as values: `appState.selectedVideo.title`.
struct ProjectRowForeign
{
    Q_GADGET
    QML_FOREIGN(kv::ProjectRow)
    QML_VALUE_TYPE(projectRow)
};

struct VideoRowForeign
{
    Q_GADGET
    QML_FOREIGN(kv::VideoRow)
    QML_VALUE_TYPE(videoRow)
};

struct AppStateForeign
{
    Q_GADGET
    QML_FOREIGN(kv::AppState)
    QML_NAMED_ELEMENT(AppState)
    QML_UNCREATABLE("Made by the application and handed to the window")
};

struct PlayerViewModelForeign
{
    Q_GADGET
    QML_FOREIGN(kv::PlayerViewModel)
    QML_NAMED_ELEMENT(PlayerViewModel)
    QML_UNCREATABLE("Made by the application and handed to the window")
};

struct VideoPlayerServiceForeign
{
    Q_GADGET
    QML_FOREIGN(kv::VideoPlayerService)
    QML_NAMED_ELEMENT(VideoPlayerService)
    QML_UNCREATABLE("Made by the application and handed to the window")
};

struct FileImporterServiceForeign
{
    Q_GADGET
    QML_FOREIGN(kv::FileImporterService)
    QML_NAMED_ELEMENT(FileImporterService)
    QML_UNCREATABLE("Made by the application and handed to the window")
};

struct LibraryListModelForeign
{
    Q_GADGET
    QML_FOREIGN(kv::LibraryListModel)
    QML_NAMED_ELEMENT(LibraryListModel)
    QML_UNCREATABLE("Made by the application and handed to the window")
};

struct SidebarViewModelForeign
{
    Q_GADGET
    QML_FOREIGN(kv::SidebarViewModel)
    QML_NAMED_ELEMENT(SidebarViewModel)
    QML_UNCREATABLE("Made by the application and handed to the window")
};

struct ImportFlowForeign
{
    Q_GADGET
    QML_FOREIGN(kv::ImportFlow)
    QML_NAMED_ELEMENT(ImportFlow)
    QML_UNCREATABLE("Made by the application and handed to the window")
};

struct LocalizationServiceForeign
{
    Q_GADGET
    QML_FOREIGN(kv::LocalizationService)
    QML_NAMED_ELEMENT(LocalizationService)
    QML_UNCREATABLE("Made by the application and handed to the window")
};

struct SavingStatusForeign
{
    Q_GADGET
    QML_FOREIGN(kv::SavingStatus)
    QML_NAMED_ELEMENT(SavingStatus)
    QML_UNCREATABLE("Made by the application and handed to the window")
};

struct WindowAlertPresenterForeign
{
    Q_GADGET
    QML_FOREIGN(kv::WindowAlertPresenter)
    QML_NAMED_ELEMENT(WindowAlertPresenter)
    QML_UNCREATABLE("Made by the application and handed to the window")
};

struct SubtitleStyleStoreForeign
{
    Q_GADGET
    QML_FOREIGN(kv::SubtitleStyleStore)
    QML_NAMED_ELEMENT(SubtitleStyleStore)
    QML_UNCREATABLE("Made by the application and handed to the window")
};

} // namespace kv::qml
