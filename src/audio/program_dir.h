// Where the running program lives and what the environment says, in the
// platform's native path spelling.
#pragma once

#include <filesystem>
#include <optional>

namespace qiravox {

// The absolute directory of the running executable, if the OS tells it.
std::optional<std::filesystem::path> program_directory();

// The value of environment variable `name` in native spelling, if set.
std::optional<std::filesystem::path::string_type> env_native(const char* name);

} // namespace qiravox
