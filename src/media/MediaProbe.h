#pragma once

#include "model/ComponentFailure.h"

#include <QString>

namespace kv {

// What FFmpeg reads from a media file's container, without decoding it.
struct MediaProbe
{
    bool opened = false; // the container could be opened and its streams read
    bool readable = false; // at least one stream has a decoder on this machine
    double duration = 0; // seconds; 0 when unknown
    bool hasVideo = false; // a real video track, not an attached cover picture
    bool hasAudio = false;
    // Why the media module could not be loaded; empty when it was. The file was not read then,
    // and nothing above says anything about it.
    ComponentFailure componentFailure;
};

MediaProbe probeMedia(const QString &path);

// The file name without its last extension; "未命名视频" when nothing is left.
QString videoTitleFromPath(const QString &path);

} // namespace kv
