// Looking at other processes through /proc (Linux), for tests that check
// that a child process has ended.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

namespace qiravox::test {

struct ProcStat {
    std::string comm;
    char state = '?';
    pid_t ppid = 0;
};

// The command name, state and parent of `pid`; state '?' when it is gone.
inline ProcStat proc_stat(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    ProcStat st;
    if (!std::getline(in, line))
        return st;
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return st;
    st.comm = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 1));
    rest >> st.state >> st.ppid;
    return st;
}

// Running: present and neither a zombie nor dead. A process that ended
// stays a zombie until someone reaps it; it counts as ended.
inline bool is_running(const ProcStat& st) {
    return st.state != '?' && st.state != 'Z' && st.state != 'X';
}

inline bool process_running(pid_t pid) {
    return is_running(proc_stat(pid));
}

// Every running process, with what /proc/<pid>/stat says of it.
inline std::vector<std::pair<pid_t, ProcStat>> running_processes() {
    std::vector<std::pair<pid_t, ProcStat>> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        const ProcStat st = proc_stat(pid);
        if (is_running(st))
            found.emplace_back(pid, st);
    }
    return found;
}

// Running processes whose parent is `parent` and whose command name is `comm`.
inline std::vector<pid_t> running_children(pid_t parent, const std::string& comm) {
    std::vector<pid_t> found;
    for (const auto& [pid, st] : running_processes())
        if (st.ppid == parent && st.comm == comm)
            found.push_back(pid);
    return found;
}

// Running processes named `comm` whose command line mentions `text`
// (whoever their parent is: an orphan is adopted by init).
inline std::vector<pid_t> running_mentioning(const std::string& comm, const std::string& text) {
    std::vector<pid_t> found;
    for (const auto& [pid, st] : running_processes()) {
        if (st.comm != comm)
            continue;
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        const std::string cmdline{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
        if (cmdline.find(text) != std::string::npos)
            found.push_back(pid);
    }
    return found;
}

// Running processes below `root` (children, their children, …).
inline std::vector<pid_t> running_descendants(pid_t root) {
    const std::vector<std::pair<pid_t, ProcStat>> all = running_processes();
    std::vector<pid_t> found = {root};
    for (std::size_t i = 0; i < found.size(); ++i)
        for (const auto& [pid, st] : all)
            if (st.ppid == found[i])
                found.push_back(pid);
    found.erase(found.begin());
    return found;
}

// Whether `sig` is waiting to be taken by the process `pid` (sent to the
// process, not yet delivered or taken by sigwait).
inline bool signal_pending(pid_t pid, int sig) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("ShdPnd:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1) & 1) != 0;
    return false;
}

// Threads of this process. A thread that was joined can stay listed for a
// moment after, so compare through `eventually`.
inline int thread_count() {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                          std::filesystem::directory_iterator{}));
}

// Polls `done` every 10 ms until it holds or `limit` has passed.
template <class Pred> bool eventually(Pred done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace qiravox::test
