/*
 * Decides which media one of N workers takes. parse_shard reads the worker's share, common_folder
 * finds the folder that holds all inputs, and media_of_shard turns each medium into a key text,
 * hashes it and keeps it when the remainder by N matches the share. Workers exchange nothing here,
 * so they agree only while root-relative paths, one_output_folder and the hash are the same for
 * all.
 */
#include "shard.h"

#include "common/path_text.h"
#include "jobs/output_paths.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace qiravox {

namespace {

namespace fs = std::filesystem;

fs::path resolved(std::string_view path) {
    std::error_code ec;
    const fs::path p = path_from_utf8(path);
    // Accepts a path whose last parts do not exist. On an error the fallback makes it absolute
    // without resolving links.
    fs::path out = fs::weakly_canonical(p, ec);
    if (ec)
        out = fs::absolute(p, ec).lexically_normal();
    return out;
}

std::string utf8_of(const fs::path& p) {
    const std::u8string s = p.generic_u8string();
    return std::string(s.begin(), s.end());
}

std::optional<int> whole_number(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The text has to be one number and no more: in "2x" from_chars stops at the "x", and a number
    // too big for int sets error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The folder an input stands for: a folder itself, a file its folder.
fs::path folder_of_input(std::string_view input) {
    const fs::path p = resolved(input);
    std::error_code ec;
    return fs::is_directory(p, ec) ? p : p.parent_path();
}

} // namespace

std::optional<Shard> parse_shard(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::optional<int> k = whole_number(text.substr(0, slash));
    const std::optional<int> n = whole_number(text.substr(slash + 1));
    // With 1 <= K <= N, N cannot be 0, which matters because media_of_shard divides by it.
    if (!k || !n || *k < 1 || *k > *n)
        return std::nullopt;
    return Shard{*k, *n};
}

std::string common_folder(const std::vector<std::string>& inputs) {
    if (inputs.empty())
        return {};
    fs::path common = folder_of_input(inputs.front());
    for (std::size_t i = 1; i < inputs.size(); ++i) {
        const fs::path folder = folder_of_input(inputs[i]);
        // Compared part by part, not by character: /data/a and /data/ab share /data.
        fs::path shared;
        for (auto a = common.begin(), b = folder.begin();
             a != common.end() && b != folder.end() && *a == *b; ++a, ++b)
            shared /= *a;
        common = shared;
    }
    const std::u8string s = common.u8string();
    return std::string(s.begin(), s.end());
}

std::uint64_t shard_key(std::string_view relative_path) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : relative_path) {
        // Without the cast a byte above 0x7F would be sign-extended where char is signed, and
        // platforms would disagree on the key.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    h ^= h >> 31;
    return h;
}

std::string shard_key_text(std::string_view media, std::string_view root, bool one_output_folder) {
    std::string key = base_name(media);
    if (!one_output_folder) {
        const fs::path path = resolved(media);
        // For root /data, /data/Day1/Talk.mp4 gives "day1/talk" and /data/Talk.mp4 gives "./talk".
        // An empty result means that no relative path exists, for instance across drives; the full
        // folder is used then.
        const fs::path relative = path.parent_path().lexically_relative(resolved(root));
        key = utf8_of(relative.empty() ? path.parent_path() : relative) + "/" + key;
    }
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

std::vector<std::string> media_of_shard(const std::vector<std::string>& media, const Shard& shard,
                                        std::string_view root, bool one_output_folder) {
    std::vector<std::string> out;
    // Remainders start at 0 and K at 1: with N = 3, a remainder of 1 belongs to share 2.
    for (const std::string& m : media)
        if (shard_key(shard_key_text(m, root, one_output_folder)) %
                static_cast<std::uint64_t>(shard.n) ==
            static_cast<std::uint64_t>(shard.k - 1))
            out.push_back(m);
    return out;
}

} // namespace qiravox
