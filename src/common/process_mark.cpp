/*
 * Writes, reads and judges the text mark of one process run. An Identity holds the parts of a
 * mark: text_of turns it into text and parse turns text back into it. To judge a mark, the parsed
 * identity is held against what the system reports at that moment for the same process id. The
 * Windows and POSIX branches each supply own_host, own_identity and ended, so the text form and
 * the public functions are shared by both.
 */
#include "common/process_mark.h"

#include <cctype>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>
#include <unistd.h>
#endif

namespace qiravox {

namespace {

struct Identity {
    std::uint64_t pid = 0;
    std::uint64_t start = 0;
    std::optional<std::uint32_t> host; // none in the marks of earlier versions
};

constexpr std::size_t HOST_DIGITS = 8;

// Fills the digits from the last place backwards, so a small value keeps its leading zeros: 0x1a2b
// gives "00001a2b". parse accepts a host part only at this full width.
std::string hex_of(std::uint32_t value) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out(HOST_DIGITS, '0');
    for (std::size_t i = HOST_DIGITS; i-- > 0; value >>= 4)
        out[i] = DIGITS[value & 0xf];
    return out;
}

std::string text_of(const Identity& id) {
    std::string text = "qv" + std::to_string(id.pid) + "-" + std::to_string(id.start);
    if (id.host)
        text += "h" + hex_of(*id.host);
    return text;
}

// FNV-1a of the name: short, and the same in every build.
std::uint32_t tag_of(std::string_view name) {
    std::uint32_t hash = 2166136261u;
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

#ifdef _WIN32

// Joins the two 32-bit halves of the creation time into one number that can be compared as a
// whole.
std::optional<std::uint64_t> start_of_process(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return std::nullopt;
    return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

std::uint32_t own_host() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // Goes in as the room in the buffer and comes back as the length of the name without its
    // terminator.
    DWORD size = sizeof name;
    return tag_of(GetComputerNameA(name, &size) ? std::string_view(name, size) : "");
}

Identity own_identity() {
    return {GetCurrentProcessId(), start_of_process(GetCurrentProcess()).value_or(0), own_host()};
}

bool ended(const Identity& id) {
    HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id.pid));
    // Invalid parameter is the system's answer for an id that no process has. Another error, such
    // as access denied, does not show that the process is gone, so the run counts as still going.
    if (process == nullptr)
        return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    // A process that has exited can still be opened while somebody holds a handle to it, so
    // opening it is not proof that it runs.
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    const std::optional<std::uint64_t> start = start_of_process(process);
    CloseHandle(process);
    return !running || (start && *start != id.start);
}

#else

// Field 22 of /proc/<pid>/stat, after the command name in parentheses
// (which may itself hold spaces and parentheses); none without /proc.
std::optional<std::uint64_t> start_ticks(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return std::nullopt;
    // The last parenthesis ends the command name even if the name holds some itself. The first
    // field after it is number 3, which is why the count below starts there.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22)
            return std::stoull(field);
    return std::nullopt;
}

std::uint32_t own_host() {
    // One byte more than gethostname may fill, so the name stays terminated even when it is cut.
    char name[256] = {};
    return tag_of(::gethostname(name, sizeof name - 1) == 0 ? name : "");
}

Identity own_identity() {
    const auto pid = static_cast<std::uint64_t>(::getpid());
    return {pid, start_ticks(std::to_string(pid)).value_or(0), own_host()};
}

bool ended(const Identity& id) {
    const std::optional<std::uint64_t> start = start_ticks(std::to_string(id.pid));
    // The id is in use, so the start moment decides: a mark with start 500 has ended if the
    // process now reports 900.
    if (start)
        return *start != id.start;
    // No such process, or no /proc to ask: then only the id can tell.
    return ::kill(static_cast<pid_t>(id.pid), 0) != 0 && errno == ESRCH;
}

#endif

// Reads a mark at the front of the text and ignores what follows it. An "h" without eight
// lower-case hex digits after it is taken as following text, so "qv12-34hello" gives id 12, start
// 34 and no host.
std::optional<Identity> parse(std::string_view text) {
    if (!text.starts_with("qv"))
        return std::nullopt;
    Identity id;
    std::size_t pos = 2;
    // Stops after 19 digits, since the largest such number still fits in 64 bits. Returns false
    // when there is no digit at all.
    const auto number = [&](std::uint64_t& out) {
        const std::size_t begin = pos;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) &&
               pos - begin < 19)
            out = out * 10 + static_cast<std::uint64_t>(text[pos++] - '0');
        return pos > begin;
    };
    if (!number(id.pid) || pos >= text.size() || text[pos++] != '-' || !number(id.start))
        return std::nullopt;
    if (pos < text.size() && text[pos] == 'h') {
        const std::string_view host = text.substr(pos + 1, HOST_DIGITS);
        if (host.size() == HOST_DIGITS &&
            host.find_first_not_of("0123456789abcdef") == std::string_view::npos)
            id.host = static_cast<std::uint32_t>(std::stoul(std::string(host), nullptr, 16));
    }
    return id;
}

} // namespace

std::string own_process_mark() {
    // Not kept: a forked copy of the process is a run of its own.
    return text_of(own_identity());
}

std::optional<std::string> process_mark_at(std::string_view text) {
    if (const std::optional<Identity> id = parse(text))
        return text_of(*id);
    return std::nullopt;
}

bool process_mark_ended(const std::string& mark) {
    const std::optional<Identity> id = parse(mark);
    // Another machine's run (a shared output folder) is that machine's to
    // judge: its process ids say nothing here.
    if (!id || (id->host && *id->host != own_host()))
        return false;
    return ended(*id);
}

} // namespace qiravox
