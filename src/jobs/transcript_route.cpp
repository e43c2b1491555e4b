/*
 * Reads the transcript lines, aligns them to the recognised items and passes the result through
 * readable_cues, cutting long lines either before or after the alignment.
 */
#include "jobs/transcript_route.h"

#include "align/txt_alignment.h"
#include "audio/wav_reader.h"
#include "common/text_util.h"
#include "jobs/output_paths.h"
#include "subtitles/cue_text.h"

namespace qiravox {

TranscriptEntries transcript_entries(const std::vector<TimedText>& items,
                                     const std::optional<std::vector<WordItem>>& word_items,
                                     const std::string& txt_path,
                                     const std::filesystem::path& tmp_wav,
                                     const CueOptions& options, const LogFn& log,
                                     const std::stop_token& stop) {
    std::vector<std::string> lines = read_txt_lines(path_from_utf8(trim(txt_path)));
    TranscriptEntries out;
    out.duration = wav_duration(tmp_wav);
    // An empty word list counts as none.
    const bool by_words = word_items && !word_items->empty();
    if (by_words && options.max_chars > 0)
        lines = split_cue_lines(lines, options.max_chars);
    out.entries = align_txt_lines_to_items(items, lines, out.duration, log, word_items, stop);
    // Keeps lines from being cut twice: with a limit of 20, word timestamps mean 20 was applied
    // above and 0 goes in here; without them 20 goes in here.
    const CueOptions after{.max_chars = by_words ? 0 : options.max_chars,
                           .strip_punct = options.strip_punct};
    out.entries = readable_cues(out.entries, after, {});
    return out;
}

} // namespace qiravox
