// UTF-8 <-> UTF-16 and the text of a Win32 error code, for the Windows-only
// parts of every library (compiled on Windows only).
#pragma once

#include <string>

namespace qiravox {

std::wstring utf8_to_wide(const std::string& text);
std::string wide_to_utf8(const std::wstring& text);

// The system's (localised) description of a GetLastError() code, as UTF-8;
// "错误代码 N" when the system has none.
std::string windows_error_message(unsigned long code);

} // namespace qiravox
