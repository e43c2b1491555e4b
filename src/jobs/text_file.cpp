/*
 * Converts LF text to the platform's line breaks and hands the result to the atomic writer.
 */
#include "jobs/text_file.h"

#include "common/atomic_file.h"
#include "common/path_text.h"

namespace qiravox {

std::string with_line_breaks(std::string_view text, std::string_view eol) {
    if (eol == "\n")
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    // Only LF is replaced; a CR already present is copied, so `text` should hold bare LFs.
    for (char c : text) {
        if (c == '\n')
            out += eol;
        else
            out += c;
    }
    return out;
}

void write_text_file(const std::string& outp, const std::string& text) {
    write_bytes_atomically(path_from_utf8(outp), with_line_breaks(text, TEXT_EOL));
}

} // namespace qiravox
