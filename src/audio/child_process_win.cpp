// run_cmd on Windows: CreateProcessW with CREATE_NO_WINDOW, the argument
// vector joined with the standard quoting rules, the environment without
// the QIRAVOX_ variables, stdin from NUL, and both
// pipes drained on threads of their own while this one waits for the child
// or a stop, so neither pipe can fill. Each child joins, before it runs, a
// job object that ends it when this process ends in any way.
#ifdef _WIN32

#include "audio/child_process_shared.h"
#include "audio/ffmpeg.h"
#include "common/app_error.h"
#include "common/exit_cleanup.h"
#include "common/stop.h"
#include "common/text_util.h"
#include "common/windows_text.h"

#include <cwchar>
#include <string>
#include <thread>
#include <windows.h>

namespace qiravox {

namespace {

class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE h) : m_h(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    HANDLE get() const { return m_h; }
    HANDLE* out() {
        reset();
        return &m_h;
    }
    void reset() {
        if (m_h != nullptr && m_h != INVALID_HANDLE_VALUE)
            CloseHandle(m_h);
        m_h = nullptr;
    }

  private:
    HANDLE m_h = nullptr;
};

// One argument as the C runtime's command-line parser reads it back:
// quoted when empty or holding a space or tab; backslashes doubled only
// before a quote or the closing quote; every quote escaped.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring command_line(const std::vector<std::string>& cmd) {
    std::wstring line;
    for (const std::string& a : cmd) {
        if (!line.empty())
            line += L' ';
        append_quoted(line, utf8_to_wide(a));
    }
    return line;
}

// A pipe whose write end the child inherits and whose read end stays here.
void open_pipe(SECURITY_ATTRIBUTES& inherit, Handle& read_end, Handle& write_end) {
    if (!CreatePipe(read_end.out(), write_end.out(), &inherit, 0)) {
        const DWORD code = GetLastError();
        throw AppError("无法创建管道：" + windows_error_message(code));
    }
    SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
}

// The parent's environment without the entries a child must not see, as a
// block for CreateProcessW: entries ended by L'\0', the block by one more.
std::wstring child_environment() {
    std::wstring block;
    if (LPWCH env = GetEnvironmentStringsW()) {
        for (const wchar_t* p = env; *p != L'\0'; p += std::wcslen(p) + 1) {
            const std::wstring entry(p);
            if (passes_to_child(wide_to_utf8(entry))) {
                block += entry;
                block += L'\0';
            }
        }
        FreeEnvironmentStringsW(env);
    }
    if (block.empty())
        block += L'\0';
    block += L'\0';
    return block;
}

// The job object every child joins: this process holds its one handle
// until it ends, however it ends (killed too), and the system then closes
// the handle and ends every process in the job. None when the system
// refuses one.
HANDLE children_job() {
    static const HANDLE job = [] {
        HANDLE h = CreateJobObjectW(nullptr, nullptr);
        if (h == nullptr)
            return h;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(h, JobObjectExtendedLimitInformation, &limits,
                                     sizeof limits)) {
            CloseHandle(h);
            return HANDLE(nullptr);
        }
        return h;
    }();
    return job;
}

// Puts the suspended child into the job, then lets it run. A child the job
// does not take (the program runs in a job that allows no other) runs as
// before, ended by the stop and the exit clean-up only.
void tie_and_start(const PROCESS_INFORMATION& pi) {
    if (const HANDLE job = children_job())
        AssignProcessToJobObject(job, pi.hProcess);
    ResumeThread(pi.hThread);
}

void read_all(HANDLE h, std::string& out) {
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0)
        out.append(buf, n);
}

} // namespace

CmdResult run_cmd(const std::vector<std::string>& cmd, std::stop_token stop) {
    if (cmd.empty())
        throw AppError("命令为空");
    throw_if_stopped(stop);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle out_read, out_write, err_read, err_write;
    open_pipe(inherit, out_read, out_write);
    open_pipe(inherit, err_read, err_write);
    Handle null_in(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (null_in.get() == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        throw AppError("无法打开空设备：" + windows_error_message(code));
    }

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = null_in.get();
    si.hStdOutput = out_write.get();
    si.hStdError = err_write.get();
    PROCESS_INFORMATION pi{};
    std::wstring line = command_line(cmd);
    std::wstring environment = child_environment();
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED,
                        environment.data(), nullptr, &si, &pi)) {
        const DWORD code = GetLastError();
        throw AppError("无法启动 " + cmd.front() + "：" + windows_error_message(code));
    }
    Handle process(pi.hProcess);
    Handle thread(pi.hThread);
    tie_and_start(pi);
    out_write.reset();
    err_write.reset();
    null_in.reset();

    // The readers end when the child's ends of the pipes close: when it
    // exits or is terminated.
    std::string out;
    std::string err;
    std::jthread out_reader([&] { read_all(out_read.get(), out); });
    std::jthread err_reader([&] { read_all(err_read.get(), err); });
    Handle stop_event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    bool stopped = false;
    {
        ExitCleanupEntry at_exit =
            end_child_at_exit([h = process.get()] { TerminateProcess(h, 1); });
        const std::stop_callback on_stop(stop, [&] { SetEvent(stop_event.get()); });
        const HANDLE waits[2] = {process.get(), stop_event.get()};
        stopped = WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
        if (stopped) {
            // No console to send a break to: the child ends at once.
            TerminateProcess(process.get(), 1);
            WaitForSingleObject(process.get(), INFINITE);
        }
    }
    out_reader.join();
    err_reader.join();
    if (stopped)
        throw JobStopped{};
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);

    CmdResult result{static_cast<int>(code), utf8_encode(utf8_decode(out)),
                     utf8_encode(utf8_decode(err))};
    if (result.exit_code != 0) {
        if (result.err.empty())
            throw AppError(cmd.front() + " 执行失败，退出码 " + std::to_string(result.exit_code));
        throw AppError(child_failure_reason(result.err));
    }
    return result;
}

} // namespace qiravox

#endif
