// The process-wide settings lock. Every load, save and read-modify-write of
// the settings file holds it while it reads or writes the file; it is
// re-entrant on one thread. What must reach the user (a failed save, a
// damaged file) is delivered only after the outermost holder on the thread
// has released it, so a handler that shows a box never blocks other
// threads' settings access.
#pragma once

#include <functional>
#include <string>

namespace qiravox {

class SettingsLock {
  public:
    SettingsLock();
    ~SettingsLock();
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

    // Runs `notice` at once when this thread holds no settings lock, else
    // when its outermost lock is released. An exception `notice` throws is
    // swallowed.
    static void deliver_unlocked(std::function<void()> notice);
};

// The description of a failed save, for the save-error handler.
void report_save_error(std::string message);

// The message about a damaged settings file that was copied aside, for the
// damaged-file handler.
void report_damaged_file(std::string message);

} // namespace qiravox
