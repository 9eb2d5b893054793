#pragma once

#include <QFuture>

class QObject;

namespace kv {

// GStreamer, the engine under Qt Multimedia, started off the GUI thread. Its first start scans
// every plugin into its registry (half a second or more after an installation or an upgrade,
// when the registry is new): left to Qt, that happens on the GUI thread with the first player
// or video surface and stops the window for all of it. Started here on a thread of its own,
// Qt's own start of it then finds it done. Process-wide, as GStreamer is.
class MediaEngine
{
public:
    // The engine starts once `after` has finished (the application: once its window has drawn
    // its first frame) rather than with the first whenReady().
    static void startAfter(QFuture<void> after);
    // Finishes once the engine has started or could not be (the player then says why when Qt
    // fails to make it, as it would have), on the thread that started it; each call gets a
    // future of its own. Starts the engine unless it is held by startAfter. Safe on any thread.
    static QFuture<void> whenReady();
    // The same, finished on the thread of `receiver` (and what waits on it run and let go
    // there), or ended canceled when `receiver` goes first. Called on the thread of `receiver`.
    static QFuture<void> whenReady(QObject *receiver);
    // The engine has started (or could not be): a player or surface made now costs no scan.
    static bool isReady();
};

} // namespace kv
