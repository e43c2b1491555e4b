#include "settings/settings_lock.h"

#include "settings/settings_file.h"

#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

namespace qiravox {
namespace {

std::recursive_mutex g_settings_mutex;
thread_local int t_depth = 0;
thread_local std::vector<std::string> t_pending_errors;

std::mutex g_handler_mutex;
std::function<void(const std::string&)> g_handler;

void deliver(const std::string& message) {
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard lock(g_handler_mutex);
        handler = g_handler;
    }
    if (handler)
        handler(message);
    else
        std::fprintf(stderr, "保存失败：%s\n", message.c_str());
}

} // namespace

SettingsLock::SettingsLock() {
    g_settings_mutex.lock();
    ++t_depth;
}

SettingsLock::~SettingsLock() {
    --t_depth;
    g_settings_mutex.unlock();
    if (t_depth > 0)
        return;
    std::vector<std::string> pending = std::move(t_pending_errors);
    t_pending_errors.clear();
    for (const std::string& message : pending) {
        try {
            deliver(message);
        } catch (...) {
            // A failing handler must not take the saving thread down with it.
        }
    }
}

void SettingsLock::report_save_error(std::string message) {
    t_pending_errors.push_back(std::move(message));
}

void set_save_error_handler(std::function<void(const std::string& message)> handler) {
    std::lock_guard lock(g_handler_mutex);
    g_handler = std::move(handler);
}

} // namespace qiravox
