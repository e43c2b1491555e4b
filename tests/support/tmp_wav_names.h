// The temporary WAVs a job leaves while it runs (or a killed run leaves):
// "__tmp_{base}_16k.{mark}.wav", "__tmp_{base}_16k (N).{mark}.wav", the mark
// being "qv{process id}-{start}h{8 hex digits of the host}". The form is checked here on its own,
// not with the code that builds the names, so a wrong name shows; only the name a job run inside
// the test process gives takes that process's mark.
#pragma once

#include "common/process_mark.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qiravox::test {

// Whether `name` is the temporary WAV of `base` (copy N >= 2: " (N)") with a
// process mark.
inline bool is_tmp_wav_of(std::string_view name, std::string_view base, int copy = 1) {
    const std::string head = "__tmp_" + std::string(base) + "_16k" +
                             (copy == 1 ? "" : " (" + std::to_string(copy) + ")") + ".qv";
    if (!name.starts_with(head) || !name.ends_with(".wav"))
        return false;
    const std::string_view mark = name.substr(head.size(), name.size() - head.size() - 4);
    const std::size_t dash = mark.find('-');
    const auto digits = [](std::string_view s) {
        return !s.empty() &&
               std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::size_t host = mark.find('h');
    const auto hex = [](std::string_view s) {
        return s.size() == 8 && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
    };
    return dash != std::string_view::npos && host != std::string_view::npos && host > dash &&
           digits(mark.substr(0, dash)) && digits(mark.substr(dash + 1, host - dash - 1)) &&
           hex(mark.substr(host + 1));
}

// The temporary WAVs of `base` in `dir`, of any run.
inline std::vector<std::filesystem::path> tmp_wavs_of(const std::filesystem::path& dir,
                                                      std::string_view base) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::u8string name = entry.path().filename().u8string();
        if (is_tmp_wav_of(std::string(name.begin(), name.end()), base))
            found.push_back(entry.path());
    }
    return found;
}

// Whether a temporary WAV of `base` is in `dir`.
inline bool has_tmp_wav_of(const std::filesystem::path& dir, std::string_view base) {
    return !tmp_wavs_of(dir, base).empty();
}

// The name a job run inside this process gives the temporary WAV of `base`.
inline std::string own_tmp_wav_name(std::string_view base, int copy = 1) {
    return "__tmp_" + std::string(base) + "_16k" +
           (copy == 1 ? "" : " (" + std::to_string(copy) + ")") + "." + own_process_mark() + ".wav";
}

} // namespace qiravox::test
