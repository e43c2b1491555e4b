#include "common/json_read.h"

namespace qiravox {

namespace {

// The deepest nesting of arrays and objects outside strings. On any text the
// parser accepts up to some point, this counts exactly what the parser would
// open up to that point, so it never underestimates the depth the parser
// reaches; after a syntax error it may overestimate, which only turns one
// refusal into another.
bool nests_deeper_than(std::string_view text, int limit) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace

ParsedJson parse_untrusted_json(std::string_view text) {
    ParsedJson out;
    if (nests_deeper_than(text, MAX_JSON_DEPTH)) {
        out.fault = JsonFault::too_deep;
        return out;
    }
    out.value = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
    if (out.value.is_discarded()) {
        out.value = nullptr;
        out.fault = JsonFault::syntax;
    }
    return out;
}

} // namespace qiravox
