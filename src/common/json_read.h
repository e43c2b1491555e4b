// Reading JSON that comes from outside: service answers, token answers and
// the settings file. Nesting is limited, so nothing that later renders,
// copies or compares a value recurses without bound. Pure, any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace qiravox {

// Deeper than any answer or settings file the system reads (a few levels);
// far below what the recursive parts of the JSON library survive.
inline constexpr int MAX_JSON_DEPTH = 256;

enum class JsonFault {
    none,
    syntax,   // not one JSON value (or not valid UTF-8 inside a string)
    too_deep, // arrays and objects nested deeper than MAX_JSON_DEPTH
};

struct ParsedJson {
    nlohmann::ordered_json value; // null unless `fault` is none
    JsonFault fault = JsonFault::none;

    bool ok() const { return fault == JsonFault::none; }
};

// `text` as one JSON value, members in text order. Never throws for bad
// input; too deep input is refused before the JSON library sees it.
ParsedJson parse_untrusted_json(std::string_view text);

} // namespace qiravox
