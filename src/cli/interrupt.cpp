#include "interrupt.h"

#include <cstdlib>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#endif

namespace qiravox {

namespace {

constexpr char kStoppingNotice[] =
    "停止中…（再按一次 Ctrl-C 立即退出 / press Ctrl-C again to quit at once）\n";

std::mutex g_mutex;
std::stop_source g_stop{std::nostopstate};
int g_interrupts = 0;

// The first interrupt requests the stop; the second ends the process.
void on_interrupt() {
    std::stop_source stop;
    {
        const std::lock_guard lock(g_mutex);
        if (g_interrupts++ > 0)
            std::_Exit(INTERRUPTED_EXIT_CODE);
        stop = g_stop;
    }
    stop.request_stop();
#ifdef _WIN32
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kStoppingNotice, sizeof kStoppingNotice - 1, &written,
              nullptr);
#else
    const ssize_t ignored = write(STDERR_FILENO, kStoppingNotice, sizeof kStoppingNotice - 1);
    (void)ignored;
#endif
}

#ifdef _WIN32

BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    on_interrupt();
    return TRUE;
}

void start_listening() {
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

#else

sigset_t interrupt_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    return set;
}

// The signal is taken synchronously by one thread, so that the stop request
// runs as ordinary code rather than in a signal handler.
void start_listening() {
    static std::once_flag started;
    std::call_once(started, [] {
        std::thread([] {
            const sigset_t set = interrupt_set();
            for (int sig = 0;;)
                if (sigwait(&set, &sig) == 0)
                    on_interrupt();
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
    const sigset_t set = interrupt_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
#endif
}

} // namespace qiravox
