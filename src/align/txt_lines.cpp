#include "align/txt_alignment.h"
#include "common/app_error.h"
#include "common/text_util.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>

namespace qiravox {

namespace {

inline constexpr std::array<char32_t, 9> kLineBreaks = {
    U'\n', U'\u000B', U'\u000C', U'\u001C', U'\u001D', U'\u001E', U'\u0085', U'\u2028', U'\u2029',
};
constexpr char32_t kByteOrderMark = U'\uFEFF';

std::string display_path(const std::filesystem::path& path) {
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

std::string read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw AppError("无法打开 TXT 文件：" + display_path(path) + "（" + std::strerror(errno) +
                       "）");
    std::string bytes;
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception& e) {
        // A directory opens but cannot be read.
        throw AppError("读取 TXT 文件失败：" + display_path(path) + "（" + e.what() + "）");
    }
    if (in.bad())
        throw AppError("读取 TXT 文件失败：" + display_path(path));
    return bytes;
}

bool ends_txt_line(char32_t c) {
    return std::find(kLineBreaks.begin(), kLineBreaks.end(), c) != kLineBreaks.end();
}

} // namespace

std::vector<std::string> read_txt_lines(const std::filesystem::path& txt_path) {
    const std::string bytes = read_file_bytes(txt_path);
    const std::u32string text = utf8_decode(bytes);
    // The decoder replaces every invalid sequence, so a round trip that
    // changes the bytes means the file is not UTF-8.
    if (utf8_encode(text) != bytes)
        throw AppError("TXT 文件不是有效的 UTF-8 文本：" + display_path(txt_path));
    std::vector<std::string> lines;
    // Editors such as Notepad start a UTF-8 file with a byte-order mark; it
    // belongs to the file, not to the first line.
    std::size_t begin = !text.empty() && text[0] == kByteOrderMark ? 1 : 0;
    auto take_line = [&](std::size_t end) {
        std::u32string line = trim(std::u32string_view(text).substr(begin, end - begin));
        if (!line.empty())
            lines.push_back(utf8_encode(line));
    };
    for (std::size_t k = begin; k < text.size(); ++k) {
        if (text[k] == U'\r') {
            take_line(k);
            if (k + 1 < text.size() && text[k + 1] == U'\n')
                ++k;
            begin = k + 1;
        } else if (ends_txt_line(text[k])) {
            take_line(k);
            begin = k + 1;
        }
    }
    take_line(text.size());
    if (lines.empty())
        throw AppError("TXT 为空或全是空行");
    return lines;
}

} // namespace qiravox
