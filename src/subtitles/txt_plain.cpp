#include "subtitles/txt_plain.h"

#include "common/text_util.h"

namespace qiravox {

std::string render_txt_plain(const std::vector<TimedText>& items) {
    std::string out;
    for (const TimedText& item : items) {
        if (item.text.empty())
            continue;
        out += trim(item.text);
        out += '\n';
    }
    return out;
}

} // namespace qiravox
