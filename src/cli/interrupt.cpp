#include "interrupt.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <pthread.h>
#include <unistd.h>
#endif

namespace qiravox {

namespace {

static_assert(std::atomic_bool::is_always_lock_free && std::atomic_int::is_always_lock_free,
              "both are used from a signal handler");

std::atomic_bool* g_stop_flag = nullptr;
std::atomic_int g_interrupts{0};

constexpr char kStoppingNotice[] =
    "停止中…（再按一次 Ctrl-C 立即退出 / press Ctrl-C again to quit at once）\n";

#ifdef _WIN32

BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    if (g_interrupts.fetch_add(1) > 0)
        ExitProcess(INTERRUPTED_EXIT_CODE);
    g_stop_flag->store(true);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kStoppingNotice, sizeof kStoppingNotice - 1, &written,
              nullptr);
    return TRUE;
}

#else

// Async-signal-safe: lock-free atomics, write(2) and _exit(2) only.
extern "C" void on_sigint(int) {
    if (g_interrupts.fetch_add(1) > 0)
        _exit(INTERRUPTED_EXIT_CODE);
    g_stop_flag->store(true);
    const ssize_t ignored = write(STDERR_FILENO, kStoppingNotice, sizeof kStoppingNotice - 1);
    (void)ignored;
}

#endif

} // namespace

void install_interrupt_handler(std::atomic_bool& stop_flag) {
    g_stop_flag = &stop_flag;
    g_interrupts.store(0);
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    struct sigaction sa {};
    sa.sa_handler = on_sigint;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
#endif
}

void block_interrupts_in_this_thread() {
#ifndef _WIN32
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
#endif
}

} // namespace qiravox
