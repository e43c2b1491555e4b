// The Doubao request bodies of the flash route and of the standard route's
// submit, made while they are sent. Worker thread.
#pragma once

#include "net/http_client.h"

#include <filesystem>
#include <memory>
#include <string>

namespace qiravox {

// The request bodies as JSON text, made while they are sent: the audio file
// is read in pieces and Base64-encoded on the way, so a long recording is
// never held in memory. `language` is sent trimmed, and only when it is
// neither empty nor "auto". Throw AppError with the file system's text when
// the file cannot be opened; a read failure while sending fails the send.
std::shared_ptr<HttpBodySource> doubao_flash_body(const std::string& app_id,
                                                  const std::filesystem::path& media_path,
                                                  const std::string& language);
std::shared_ptr<HttpBodySource> doubao_submit_body(const std::string& app_id,
                                                   const std::filesystem::path& media_path,
                                                   const std::string& language);

} // namespace qiravox
