// How a piece of work ended, where a value has to say it: a media file, a
// recognition, a segment. Inside a running step a stop is the thrown
// JobStopped (stop.h); this is its name once the step has ended.
#pragma once

namespace qiravox {

enum class Outcome {
    done,    // complete
    failed,  // nothing usable
    partial, // some of it: segments without an answer
    stopped, // a stop ended it early
    skipped, // not begun: its finished result was there already
};

} // namespace qiravox
