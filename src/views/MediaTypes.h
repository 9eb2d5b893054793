#pragma once

// The transcription job's view models as QML sees them. main.cpp (or a test) builds them and
// hands them to the window, which declares them as required properties of these types.

#include "media_vm/AudioProcessingViewModel.h"
#include "media_vm/TranscriptViewModel.h"

#include <QtQml/qqml.h>

namespace kv::qml {

// A transcript segment as a value, and the view models' lists of them.
struct SegmentRowForeign
{
    Q_GADGET
    QML_FOREIGN(kv::SegmentRow)
    QML_VALUE_TYPE(segmentRow)
};

struct SegmentRowListForeign
{
    Q_GADGET
    QML_FOREIGN(QList<kv::SegmentRow>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(kv::SegmentRow)
};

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
