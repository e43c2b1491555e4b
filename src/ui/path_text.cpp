/*
 * Converts between Qt strings, UTF-8 strings and paths, passing lengths explicitly so that
 * embedded null characters survive.
 */
#include "ui/path_text.h"

namespace qiravox {

std::string to_utf8(const QString& s) {
    const QByteArray bytes = s.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString to_qstring(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string utf8_of(const std::filesystem::path& p) {
    // u8string gives char8_t characters, which std::string can't take over directly, so they are
    // copied one by one.
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

std::string folder_part(const std::string& utf8_path) {
    return utf8_of(path_from_utf8(utf8_path).parent_path());
}

} // namespace qiravox
