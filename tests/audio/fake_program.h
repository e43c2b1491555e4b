// Small /bin/sh scripts that stand in for ffmpeg in the audio tests.
#pragma once

#include "support/wav_builder.h"

#include <filesystem>
#include <string>

namespace qiravox::test {

// Writes an executable shell script `path` with `body` after the #! line.
inline void write_script(const std::filesystem::path& path, const std::string& body) {
    write_bytes(path, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

} // namespace qiravox::test
