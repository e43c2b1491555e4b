// What a log line or a failure message may show of text that came from
// outside (a service's answer, a transport error that quotes it): secrets
// masked, cut to a length before anything is converted, and printable.
// Pure, any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qiravox {

// The values that must never appear in a log line; empty ones are ignored.
using Secrets = std::vector<std::string_view>;

inline constexpr std::string_view SECRET_MASK = "***";

// `text` with every occurrence of a secret replaced by SECRET_MASK: as it
// is, percent-encoded (a URL or form body that quotes it), JSON-escaped, or
// Base64-encoded, alone or inside a longer Base64 text (where the one or
// two characters that it shares with its neighbours may stay). The
// occurrences are looked for in `text` as given, never in what a mask put
// there, and occurrences that overlap become one mask: secrets that are
// part of the mask or of one another are all hidden, and the work always
// ends. Bytes outside the occurrences are kept as they are.
std::string mask_secrets(std::string_view text, const Secrets& secrets);

// The first `max_code_points` code points of `raw` as one printable line:
// secrets masked as above (a mask counts three code points), tabs kept, line
// breaks as spaces, other control characters and invalid bytes as U+FFFD.
// Reads `raw` no further than what it shows, so a huge answer costs no more
// than a short one.
std::string log_excerpt(std::string_view raw, std::size_t max_code_points,
                        const Secrets& secrets = {});

} // namespace qiravox
