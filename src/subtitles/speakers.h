// Speaker labels. A provider puts the service's own speaker id, as it came,
// into TimedText::speaker (empty: unknown); the writer turns the ids into
// labels with label_speakers before any format renders, and every format
// writes the label it finds there:
//   SRT: every cue's text starts with "{label}："; both TXT kinds: a line
//   starts with "{label}：" when its speaker differs from the previous line's
//   (a change to or from an unknown speaker counts); VTT: the text in a
//   "<v {label}>" voice span; ASS: the label in the Name field and the text
//   starting as in SRT; JSON: a "speaker" member; EXCEL: a third column
//   "说话人". An unknown speaker has no label anywhere. Pure, any thread.
#pragma once

#include "common/types.h"

#include <string>
#include <string_view>
#include <vector>

namespace qiravox {

// `items` in the order given, each raw speaker id replaced by "说话人{n}":
// ids numbered from 1 in the order they first appear in time (earliest
// start first; equal starts in the order given). Unknown stays empty.
std::vector<TimedText> label_speakers(std::vector<TimedText> items);

// "{label}：" for a known speaker, nothing for an unknown one.
std::string speaker_prefix(std::string_view label);

// Whether any cue has a known speaker.
bool has_speakers(const std::vector<TimedText>& cues);

} // namespace qiravox
