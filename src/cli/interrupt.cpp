#include "interrupt.h"

#include "common/exit_cleanup.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <ctime>
#include <optional>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#endif

namespace qiravox {

namespace {

constexpr char kStoppingNotice[] =
    "停止中…（再按一次 Ctrl-C 立即退出 / press Ctrl-C again to quit at once）\n";
constexpr char kTerminatingNotice[] = "停止中…（收到终止信号 / termination requested）\n";

// How long a termination signal waits for the stop to end the process.
constexpr std::chrono::seconds kTerminationGrace{2};

std::mutex g_mutex;
std::stop_source g_stop{std::nostopstate};
int g_interrupts = 0;

[[noreturn]] void exit_now(int code) {
    run_exit_cleanup();
    std::_Exit(code);
}

void write_notice(std::string_view text) {
    if (text.empty())
        return;
#ifdef _WIN32
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
#else
    const ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
    (void)ignored;
#endif
}

// The first interrupt requests the stop and prints `notice`; the second
// ends the process with `exit_code`.
void on_interrupt(int exit_code, std::string_view notice) {
    std::stop_source stop;
    {
        const std::lock_guard lock(g_mutex);
        if (g_interrupts++ > 0)
            exit_now(exit_code);
        stop = g_stop;
    }
    stop.request_stop();
    write_notice(notice);
}

#ifdef _WIN32

// The console's own close, log-off and shut-down leave the process no time
// for a stop: it ends at once.
BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        on_interrupt(INTERRUPTED_EXIT_CODE, kStoppingNotice);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        exit_now(INTERRUPTED_EXIT_CODE);
    default:
        return FALSE;
    }
}

void start_listening() {
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

#else

sigset_t listened_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// Waits for the next signal of `set`, at most until `deadline`; 0 when the
// deadline passed first.
int next_signal(const sigset_t& set,
                const std::optional<std::chrono::steady_clock::time_point>& deadline) {
    for (;;) {
        if (!deadline) {
            int sig = 0;
            if (sigwait(&set, &sig) == 0)
                return sig;
            continue;
        }
        const auto left = *deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return 0;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec wait{static_cast<time_t>(ns / 1000000000),
                            static_cast<long>(ns % 1000000000)};
        const int sig = sigtimedwait(&set, nullptr, &wait);
        if (sig > 0)
            return sig;
    }
}

// The signals are taken synchronously by one thread, so that the stop
// request and the exit clean-up run as ordinary code rather than in a
// signal handler.
void start_listening() {
    static std::once_flag started;
    std::call_once(started, [] {
        std::thread([] {
            const sigset_t set = listened_set();
            std::optional<std::chrono::steady_clock::time_point> deadline;
            int deadline_code = 0;
            for (;;) {
                const int sig = next_signal(set, deadline);
                if (sig == 0)
                    exit_now(deadline_code);
                if (sig == SIGINT) {
                    on_interrupt(INTERRUPTED_EXIT_CODE, kStoppingNotice);
                    continue;
                }
                // After SIGHUP the terminal is gone: nothing to tell it.
                on_interrupt(128 + sig, sig == SIGTERM ? kTerminatingNotice : "");
                if (!deadline) {
                    deadline = std::chrono::steady_clock::now() + kTerminationGrace;
                    deadline_code = 128 + sig;
                }
            }
        }).detach();
    });
}

#endif

} // namespace

void install_interrupt_handler(std::stop_source stop) {
    block_interrupts_in_this_thread();
    {
        const std::lock_guard lock(g_mutex);
        g_stop = std::move(stop);
        g_interrupts = 0;
    }
    start_listening();
}

void block_interrupts_in_this_thread() {
#ifndef _WIN32
    const sigset_t set = listened_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
#endif
}

} // namespace qiravox
