#pragma once

// The transcription job's view models as QML sees them. The Application (or a test) builds
// them and hands them to the window, which declares them as required properties of these types.

#include "media_vm/AudioProcessingViewModel.h"
#include "media_vm/TranscriptViewModel.h"

#include <QtQml/qqml.h>

namespace kv::qml {

struct AudioProcessingViewModelForeign
{
    Q_GADGET
    QML_FOREIGN(kv::AudioProcessingViewModel)
    QML_NAMED_ELEMENT(AudioProcessingViewModel)
    QML_UNCREATABLE("Made by the application and handed to the window")
};

struct TranscriptViewModelForeign
{
    Q_GADGET
    QML_FOREIGN(kv::TranscriptViewModel)
    QML_NAMED_ELEMENT(TranscriptViewModel)
    QML_UNCREATABLE("Made by the application and handed to the window")
};

} // namespace kv::qml
