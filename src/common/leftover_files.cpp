/*
 * Sweeps a folder for files of ended runs, recording each pair of mark reader and folder under a
 * mutex before an unlocked scan, so a second caller may return while the first is still deleting.
 */
#include "common/leftover_files.h"

#include "common/process_mark.h"

#include <mutex>
#include <set>
#include <system_error>
#include <utility>

namespace qiravox {

namespace fs = std::filesystem;

void remove_leftovers_once(const fs::path& dir, MarkOfName mark_of) {
    static std::mutex mutex;
    static std::set<std::pair<MarkOfName, fs::path>> swept;
    std::error_code ec;
    const fs::path folder = dir.empty() ? fs::path(".") : dir;
    const fs::path absolute = fs::absolute(folder, ec);
    {
        const std::lock_guard lock(mutex);
        // The normalised absolute path makes "out" and "./out" one entry; the path as given stands
        // in when it cannot be made absolute.
        if (!swept.emplace(mark_of, (ec ? folder : absolute).lexically_normal()).second)
            return;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::u8string name = entry.path().filename().u8string();
        const std::optional<std::string> mark = mark_of(std::string(name.begin(), name.end()));
        // A link is never taken for a file of the program's own.
        if (mark && entry.is_regular_file(ec) && !entry.is_symlink(ec) && process_mark_ended(*mark))
            fs::remove(entry.path(), ec);
    }
}

} // namespace qiravox
