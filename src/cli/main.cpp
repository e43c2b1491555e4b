// qiravox-cli: the console front end on the same job pipeline as the GUI.
#include <iostream>
#include <stop_token>
#include <string>
#include <vector>

#ifdef _WIN32
#include "common/windows_text.h"

#include <windows.h>
#endif

#include "cli_app.h"
#include "interrupt.h"
#include "providers/provider_factory.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"

namespace {

int run(std::vector<std::string> args) {
    qiravox::set_save_error_handler(
        [](const std::string& message) { std::cerr << message << std::endl; });
    // --config, read by run_cli, takes the place of this.
    qiravox::use_default_settings_location();
    std::stop_source stop;
    qiravox::install_interrupt_handler(stop);
    return qiravox::run_cli(args, qiravox::make_provider, stop.get_token(), std::cout, std::cerr,
                            qiravox::detect_console());
}

} // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(qiravox::wide_to_utf8(argv[i]));
    return run(std::move(args));
}
#else
int main(int argc, char** argv) {
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
