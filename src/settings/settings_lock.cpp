/*
 * Serialises access to the settings through one recursive mutex and holds messages back until it
 * is free. While a thread holds the lock, its notices gather in its own t_pending; the outermost
 * SettingsLock destructor releases the mutex first and then runs them in the order they came. The
 * handlers have a mutex of their own, held just long enough to copy or replace one.
 */
#include "settings/settings_lock.h"

#include "settings/settings_file.h"

#include <cstdio>
#include <mutex>
#include <vector>

namespace qiravox {
namespace {

std::recursive_mutex g_settings_mutex;
thread_local int t_depth = 0;
thread_local std::vector<std::function<void()>> t_pending;

using MessageHandler = std::function<void(const std::string&)>;

std::mutex g_handler_mutex;
MessageHandler g_save_error_handler;
MessageHandler g_damaged_file_handler;

void run_guarded(const std::function<void()>& notice) {
    try {
        notice();
    } catch (...) {
        // A failing handler must not take the calling thread down with it.
    }
}

// Hands `message` to the handler in `slot`, or writes it to standard error
// after `prefix` when none is installed.
void deliver(MessageHandler& slot, const char* prefix, const std::string& message) {
    // Calls a copy made under g_handler_mutex, after releasing it, so a handler may install or
    // remove handlers itself without deadlocking.
    MessageHandler handler;
    {
        std::lock_guard lock(g_handler_mutex);
        handler = slot;
    }
    if (handler)
        handler(message);
    else
        std::fprintf(stderr, "%s%s\n", prefix, message.c_str());
}

} // namespace

SettingsLock::SettingsLock() {
    g_settings_mutex.lock();
    ++t_depth;
}

SettingsLock::~SettingsLock() {
    --t_depth;
    g_settings_mutex.unlock();
    // With two nested locks, the inner destructor brings the depth to 1 and returns here; the
    // outer one reaches 0 and delivers.
    if (t_depth > 0)
        return;
    // The queue is emptied before the first notice runs: a notice may take the settings lock again
    // and must not find this batch still pending.
    std::vector<std::function<void()>> pending = std::move(t_pending);
    t_pending.clear();
    for (const std::function<void()>& notice : pending)
        run_guarded(notice);
}

void SettingsLock::deliver_unlocked(std::function<void()> notice) {
    if (t_depth > 0)
        t_pending.push_back(std::move(notice));
    else
        run_guarded(notice);
}

void report_save_error(std::string message) {
    SettingsLock::deliver_unlocked(
        [message = std::move(message)] { deliver(g_save_error_handler, "保存失败：", message); });
}

void report_damaged_file(std::string message) {
    SettingsLock::deliver_unlocked(
        [message = std::move(message)] { deliver(g_damaged_file_handler, "", message); });
}

void set_save_error_handler(std::function<void(const std::string& message)> handler) {
    std::lock_guard lock(g_handler_mutex);
    g_save_error_handler = std::move(handler);
}

void set_damaged_file_handler(std::function<void(const std::string& message)> handler) {
    std::lock_guard lock(g_handler_mutex);
    g_damaged_file_handler = std::move(handler);
}

} // namespace qiravox
