#include "jobs/temp_wav.h"

#include "common/app_error.h"
#include "common/leftover_files.h"
#include "common/process_mark.h"
#include "jobs/output_paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace qiravox {

namespace {

// Enough for any folder a person fills by hand; past it the folder is taken
// to refuse new names.
constexpr int kMaxCopies = 1000;

// Creates `p` empty; fails with EEXIST when it exists.
bool create_new(const std::filesystem::path& p) {
#ifdef _WIN32
    std::FILE* f = _wfopen(p.c_str(), L"wbx");
#else
    std::FILE* f = std::fopen(p.c_str(), "wbx");
#endif
    if (f == nullptr)
        return false;
    std::fclose(f);
    return true;
}

} // namespace

TempWav::TempWav(std::string_view out_dir, std::string_view base) {
    remove_leftovers_once(path_from_utf8(out_dir), tmp_wav_mark);
    const std::string mark = own_process_mark();
    for (int copy = 1;; ++copy) {
        m_text = tmp_wav_path(out_dir, base, mark, copy);
        m_path = path_from_utf8(m_text);
        if (create_new(m_path))
            break;
        if (errno != EEXIST || copy == kMaxCopies)
            throw AppError("无法创建临时文件 " + m_text + "：" + std::strerror(errno));
    }
    m_at_exit = remove_file_at_exit(m_path);
}

TempWav::~TempWav() {
    std::error_code ec;
    std::filesystem::remove(m_path, ec);
}

} // namespace qiravox
