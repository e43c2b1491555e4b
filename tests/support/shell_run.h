// Test fixture: runs a shell command line and collects what it prints.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace qiravox::test {

// `s` as one word of a /bin/sh command line: in single quotes, with each
// single quote closed, escaped and reopened.
inline std::string shell_quoted(const std::string& s) {
    std::string out = "'";
    for (const char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs `command` through /bin/sh and returns its exit status (-1 when it
// could not run or was killed); what it prints goes where ours goes.
inline int run_shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `command` through /bin/sh, appends its standard output to `output`,
// and returns its exit status (-1 when it could not run or was killed).
inline int run_shell(const std::string& command, std::string& output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
        output.append(buf, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace qiravox::test
