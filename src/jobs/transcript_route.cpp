/*
 * Reads the transcript, aligns its lines to the recognised items and then applies the readable-cue
 * options. Whether word timestamps exist decides on which side of the alignment long lines are
 * split; the length limit is applied on one side only.
 */
#include "jobs/transcript_route.h"

#include "align/cue_text.h"
#include "align/txt_alignment.h"
#include "audio/wav_reader.h"
#include "common/text_util.h"
#include "jobs/output_paths.h"

namespace qiravox {

namespace {

// Pieces that are blank after trimming are dropped, so no empty line reaches the alignment.
std::vector<std::string> split_lines(const std::vector<std::string>& lines, int max_chars) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
        for (const std::string& piece : split_cue_text(line, max_chars))
            if (std::string t = trim(std::string_view(piece)); !t.empty())
                out.push_back(std::move(t));
    return out;
}

} // namespace

TranscriptEntries transcript_entries(const std::vector<TimedText>& items,
                                     const std::optional<std::vector<WordItem>>& word_items,
                                     const std::string& txt_path,
                                     const std::filesystem::path& tmp_wav,
                                     const CueOptions& options, const LogFn& log,
                                     const std::stop_token& stop) {
    std::vector<std::string> lines = read_txt_lines(path_from_utf8(trim(txt_path)));
    TranscriptEntries out;
    out.duration = wav_duration(tmp_wav);
    // An empty word list is treated like an absent one.
    const bool by_words = word_items && !word_items->empty();
    // Splitting first lets each piece be aligned as a line of its own.
    if (by_words && options.max_chars > 0)
        lines = split_lines(lines, options.max_chars);
    out.entries = align_txt_lines_to_items(items, lines, out.duration, log, word_items, stop);
    // A limit of 0 turns splitting off here, since with word timestamps the lines were already cut
    // above. Without them the original limit still applies, and punctuation stripping is passed on
    // in both cases.
    const CueOptions after{.max_chars = by_words ? 0 : options.max_chars,
                           .strip_punct = options.strip_punct};
    out.entries = readable_cues(out.entries, after, {});
    return out;
}

} // namespace qiravox
