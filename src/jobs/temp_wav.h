// The temporary WAV of one media file. It is created empty and exclusively
// under the first free name of tmp_wav_path in the output directory, with
// this run's process mark, so a file that is already there (the user's own,
// or one of another run) is never overwritten; only the file created here is
// removed, when the object goes (whatever the outcome) or by the exit
// clean-up when the process ends first. Before the first one is created in a
// folder, the temporary WAVs that runs which have ended (killed) left there
// are removed; files without a mark stay.
#pragma once

#include "common/exit_cleanup.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace qiravox {

class TempWav {
  public:
    // Throws AppError ("无法创建临时文件 {path}：{system text}") when the
    // folder refuses the file.
    TempWav(std::string_view out_dir, std::string_view base);
    ~TempWav();
    TempWav(const TempWav&) = delete;
    TempWav& operator=(const TempWav&) = delete;

    const std::string& path_text() const { return m_text; } // UTF-8, as logged
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::string m_text;
    std::filesystem::path m_path;
    ExitCleanupEntry m_at_exit;
};

} // namespace qiravox
