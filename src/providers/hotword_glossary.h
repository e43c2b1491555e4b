// The hotword glossary as the user keeps it: one term per line, optionally
// followed by "|" and a weight ("词|权重"). Reading it is the same for every
// service; what a service accepts of it is that service's rule. Pure, any
// thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qiravox {

struct HotwordTerm {
    std::string term;          // trimmed, never empty
    std::optional<int> weight; // none: no weight given, or one that is not a whole number
};

// The terms of `text` in line order. A line is split at its last "|" (or
// full-width "｜"); both sides are trimmed, and a line whose term is empty
// gives nothing. Any line break ends a line.
std::vector<HotwordTerm> parse_hotword_glossary(std::string_view text);

} // namespace qiravox
