// The transcript route: reading the user's TXT transcript and timing its
// lines against a recognition result, one subtitle entry per line.
#pragma once

#include "align/align_types.h"
#include "common/types.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qiravox {

// The lines of a UTF-8 text file, split at every line boundary (LF, CR,
// CR LF, U+000B, U+000C, U+001C–U+001E, U+0085, U+2028, U+2029), trimmed,
// blank ones dropped, in file order. A byte-order mark at the start of the
// file is dropped; U+FEFF anywhere else is kept as text.
// Throws AppError "TXT 为空或全是空行" when no line is left, and AppError
// with the file-system or decoding reason when the file cannot be opened or
// is not valid UTF-8. Any thread.
std::vector<std::string> read_txt_lines(const std::filesystem::path& txt_path);

// One timed entry per transcript line (the line's text), tried in turn:
// anchor alignment and weighted allocation over `word_items` (when present
// and not empty), then the utterance spans of `items` (the spans with
// end > start). `duration` is the audio length in seconds. `log_fn` (may be
// empty) receives the "[INFO] ..." lines. Throws AppError
// "TXT 为空或全是空行" for no lines and
// "豆包未返回可用时间轴，无法根据 TXT 生成 SRT" when nothing can time them,
// and JobStopped when `stop` is requested (looked at about every millisecond
// of work). Pure apart from `log_fn`; any thread.
std::vector<TimedText>
align_txt_lines_to_items(const std::vector<TimedText>& items,
                         const std::vector<std::string>& txt_lines, double duration,
                         const AlignLogFn& log_fn = {},
                         const std::optional<std::vector<WordItem>>& word_items = std::nullopt,
                         const std::stop_token& stop = {});

} // namespace qiravox
