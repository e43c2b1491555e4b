/*
 * Asks the system whether standard output is a terminal and how wide it is, keeping the default
 * width when no answer comes.
 */
#include "console.h"

#ifdef _WIN32
#include <cstdio>
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace qiravox {

Console detect_console() {
    Console console;
#ifdef _WIN32
    console.terminal = _isatty(_fileno(stdout)) != 0;
    CONSOLE_SCREEN_BUFFER_INFO info;
    // Both window edges are inclusive: columns 0 to 119 make 120.
    if (console.terminal && GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
        console.width = info.srWindow.Right - info.srWindow.Left + 1;
#else
    console.terminal = isatty(STDOUT_FILENO) != 0;
    // A reported width of 0 is ignored, so the default stays.
    winsize size{};
    if (console.terminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        console.width = size.ws_col;
#endif
    return console;
}

} // namespace qiravox
