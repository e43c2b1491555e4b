#include "subtitles/txt_timed.h"

#include "common/text_util.h"
#include "subtitles/subtitle_times.h"

namespace qiravox {

std::string render_txt_timed(const std::vector<TimedText>& items) {
    std::string out;
    for (const TimedText& item : items) {
        if (item.text.empty())
            continue;
        out += time_range(item);
        out += '\t';
        out += one_line(trim(item.text));
        out += '\n';
    }
    return out;
}

} // namespace qiravox
