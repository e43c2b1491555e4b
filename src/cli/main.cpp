// qiravox-cli: the console front end on the same job pipeline as the GUI.
#include <iostream>
#include <stop_token>
#include <string>
#include <vector>

#ifdef _WIN32
#include "common/windows_text.h"

#include <windows.h>
#else
#include "closed_output.h"

#include <csignal>
#include <unistd.h>
#endif

#include "cli_app.h"
#include "interrupt.h"
#include "providers/provider_factory.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"

namespace {

#ifndef _WIN32

// A closed standard output or error stops the job. The streams stay in use
// until the process ends (static destructors flush them), so they are never
// destroyed.
struct ClosableOutputs {
    qiravox::FdOutput* out;
    qiravox::FdOutput* err;
    bool closed() const { return out->closed() || err->closed(); }
};

ClosableOutputs watch_outputs(const std::stop_source& stop) {
    std::signal(SIGPIPE, SIG_IGN);
    auto* out = new qiravox::FdOutput(STDOUT_FILENO, [stop](const std::string& why) mutable {
        stop.request_stop();
        const std::string notice = "qiravox-cli: 标准输出已关闭（" + why +
                                   "），任务已停止 / standard output closed, job stopped\n";
        const ssize_t ignored = ::write(STDERR_FILENO, notice.data(), notice.size());
        (void)ignored;
    });
    auto* err = new qiravox::FdOutput(STDERR_FILENO,
                                      [stop](const std::string&) mutable { stop.request_stop(); });
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    return {out, err};
}

#endif

int run(std::vector<std::string> args) {
    qiravox::set_save_error_handler(
        [](const std::string& message) { std::cerr << message << std::endl; });
    // --config, read by run_cli, takes the place of this.
    qiravox::use_default_settings_location();
    std::stop_source stop;
#ifndef _WIN32
    const ClosableOutputs outputs = watch_outputs(stop);
#endif
    qiravox::install_interrupt_handler(stop);
    int status = qiravox::run_cli(args, qiravox::make_provider, stop.get_token(), std::cout,
                                  std::cerr, qiravox::detect_console());
#ifndef _WIN32
    std::cout.flush();
    std::cerr.flush();
    // Output that was lost makes no run a success.
    if (outputs.closed() && status == qiravox::EXIT_ALL_DONE)
        status = qiravox::EXIT_SOME_FAILED;
#endif
    return status;
}

} // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> args;
    // Starts at 1 because argv[0] is the program's name, not an argument.
    for (int i = 1; i < argc; ++i)
        args.push_back(qiravox::wide_to_utf8(argv[i]));
    return run(std::move(args));
}
#else
int main(int argc, char** argv) {
    // argv + 1 skips the program's name, so a call without arguments gives an empty vector.
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
