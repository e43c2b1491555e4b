// Conversions between the UTF-8 path texts the panel keeps, Qt strings and
// std::filesystem paths. Pure; any thread.
#pragma once

#include "common/path_text.h"

#include <QString>
#include <filesystem>
#include <string>

namespace qiravox {

std::string to_utf8(const QString& s);
QString to_qstring(const std::string& utf8);
std::string utf8_of(const std::filesystem::path& p);

// The folder part of a path text ("" for a bare file name).
std::string folder_part(const std::string& utf8_path);

} // namespace qiravox
