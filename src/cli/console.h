// What standard output is: a terminal (with its width in columns) or a pipe
// or file, which gets one line per event.
#pragma once

namespace qiravox {

struct Console {
    bool terminal = false;
    int width = 80; // columns, when a terminal
};

// Standard output as it is now. Any thread.
Console detect_console();

} // namespace qiravox
