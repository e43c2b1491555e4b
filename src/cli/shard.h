// Splitting one backlog between workers: --shard K/N takes the media whose
// stable key falls in share K of N. The key is a hash of the media's path
// relative to a root (links resolved on both sides), so workers that see
// the same inputs agree on the split whatever order they list them in and
// wherever they mount the folder. The path is keyed without its extension
// and in lower case (with one output folder for all, the base name alone):
// media whose results would take one name ("talk.wav", "Talk.mp4") fall in
// one share, whose batch numbers them as one run would, instead of two
// workers writing one result. Looks at the file system; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qiravox {

struct Shard {
    int k = 1; // 1 ... n
    int n = 1;
};

// "K/N" with whole numbers 1 <= K <= N; none for anything else.
std::optional<Shard> parse_shard(std::string_view text);

// The longest folder that holds every input: a folder input itself, a file
// input its folder; links resolved. Empty for no inputs.
std::string common_folder(const std::vector<std::string>& inputs);

// The key of `relative_path` ('/' between its parts, UTF-8): 64-bit FNV-1a
// of its bytes, mixed by the SplitMix64 finaliser.
std::uint64_t shard_key(std::string_view relative_path);

// What a media file is keyed by: its folder relative to `root` ('/'
// between the parts) and its base name, ASCII letters in lower case; the
// base name alone when `one_output_folder`.
std::string shard_key_text(std::string_view media, std::string_view root, bool one_output_folder);

// The media of `media` (in their order) that fall in share `shard`, keyed
// as shard_key_text says.
std::vector<std::string> media_of_shard(const std::vector<std::string>& media, const Shard& shard,
                                        std::string_view root, bool one_output_folder);

} // namespace qiravox
