// The process-wide settings lock. Every load, save and read-modify-write of
// the settings file holds it; it is re-entrant on one thread. Save errors
// raised while it is held are handed to the save-error handler only after
// the outermost holder on the thread has released it, so a handler that
// shows a box never blocks other threads' settings access.
#pragma once

#include <string>

namespace qiravox {

class SettingsLock {
  public:
    SettingsLock();
    ~SettingsLock();
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

    // Queues `message` for the save-error handler. Call while holding the lock.
    static void report_save_error(std::string message);
};

} // namespace qiravox
