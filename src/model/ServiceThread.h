#pragma once

#include <QString>

#include <functional>

class QThread;

namespace kv {

// A thread with an event loop for one kind of outside work (the network, the keyring),
// named after it, started when first asked for and kept for the life of the process: the
// libraries behind such work keep process-wide state bound to the thread that first used
// them. They are told to stop when the application object goes and waited for a moment only,
// all of them together within serviceThreadsQuitBoundMs.
QThread &serviceThread(const QString &name);

inline constexpr int serviceThreadsQuitBoundMs = 1000;

// Runs `work` on the service thread `name`, after the work queued there before it.
void runOnServiceThread(const QString &name, std::function<void()> work);

} // namespace kv
