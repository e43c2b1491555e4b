// Keeping a damaged settings file: a file that cannot be read as a JSON
// object is copied byte for byte to "{name}.damaged-YYYYmmdd-HHMMSS" (local
// time; {name} is the settings file's name, cloud_asr_config.json by
// default) beside it before anything replaces it, once per damaged content.
// The copy may hold secrets in the clear: it is readable and writable by its
// owner only from its first byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qiravox {

// Copies `bytes`, the content of the settings file that did not parse, and
// returns the message that tells the user where the copy is. Nothing is
// copied, and nothing returned, when the content holds only white space or
// a copy with the same bytes already exists (made by this run or an earlier
// one). Throws AppError when the copy cannot be made; the caller must then
// leave the file alone. Call under the settings lock.
std::optional<std::string> keep_damaged_settings(std::string_view bytes);

// What is wrong with `bytes`, the content of a settings file that is not a
// JSON object: the line and column of a syntax error ("第 3 行第 1 列不是有效的
// JSON"), too deep nesting, or a top-level value that is not an object.
std::string damage_description(std::string_view bytes);

} // namespace qiravox
