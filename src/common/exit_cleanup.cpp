/*
 * Keeps a process-wide list of files to remove and children to end when the process exits without
 * unwinding. Registering returns a movable handle holding an id, and releasing or destroying the
 * handle takes the entry off the list. run_exit_cleanup closes the list for good and works through
 * it; a later registration is carried out on the spot. One mutex guards all of this and stays
 * locked while the callbacks run, so a callback must not register or release an entry.
 */
#include "common/exit_cleanup.h"

#include <map>
#include <mutex>
#include <system_error>
#include <utility>
#include <variant>

namespace qiravox {

namespace {

using Entry = std::variant<std::filesystem::path, std::function<void()>>;

struct Registry {
    std::mutex mutex;
    std::map<std::uint64_t, Entry> entries;
    // Starts at 1 because an id of 0 marks a handle without a registration.
    std::uint64_t next_id = 1;
    bool closed = false;
};

Registry& registry() {
    // Never destroyed: exit paths may run while static destructors do.
    static auto* instance = new Registry;
    return *instance;
}

void remove_quietly(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
}

ExitCleanupEntry add(Entry entry) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    if (r.closed) {
        if (auto* file = std::get_if<std::filesystem::path>(&entry))
            remove_quietly(*file);
        else
            std::get<std::function<void()>>(entry)();
        // The work is already done, so the handle is empty and its release does nothing.
        return {};
    }
    const std::uint64_t id = r.next_id++;
    r.entries.emplace(id, std::move(entry));
    return ExitCleanupEntry(id);
}

} // namespace

ExitCleanupEntry::ExitCleanupEntry(ExitCleanupEntry&& other) noexcept
    : m_id(std::exchange(other.m_id, 0)) {}

ExitCleanupEntry& ExitCleanupEntry::operator=(ExitCleanupEntry&& other) noexcept {
    if (this != &other) {
        // The entry held so far is unregistered first. The self-check above keeps a
        // self-assignment from dropping its own entry.
        release();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void ExitCleanupEntry::release() noexcept {
    if (m_id == 0)
        return;
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    // Zeroing the id makes a second call a no-op. After the clean-up the id is no longer in the
    // map, and erase ignores it.
    r.entries.erase(std::exchange(m_id, 0));
}

ExitCleanupEntry remove_file_at_exit(std::filesystem::path file) {
    return add(std::move(file));
}

ExitCleanupEntry end_child_at_exit(std::function<void()> end_now) {
    return add(std::move(end_now));
}

void run_exit_cleanup() {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.closed = true;
    // Children first: a child still writing a file could otherwise outlive
    // its removal.
    for (auto& [id, entry] : r.entries)
        if (auto* end_now = std::get_if<std::function<void()>>(&entry))
            (*end_now)();
    for (auto& [id, entry] : r.entries)
        if (auto* file = std::get_if<std::filesystem::path>(&entry))
            remove_quietly(*file);
    r.entries.clear();
}

} // namespace qiravox
