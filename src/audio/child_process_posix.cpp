// run_cmd on POSIX: fork and exec with stdin from /dev/null and both output
// pipes drained together with poll(), so a chatty stderr cannot block the
// child. The child leads a process group of its own, so a terminal's Ctrl-C
// never reaches it and a stop can end it together with anything it started;
// on Linux it also dies with the program (a parent-death signal), and it
// inherits no QIRAVOX_ variable.
#ifndef _WIN32

#include "audio/child_process_shared.h"
#include "audio/ffmpeg.h"
#include "common/app_error.h"
#include "common/exit_cleanup.h"
#include "common/stop.h"
#include "common/text_util.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

extern char** environ;

namespace qiravox {

namespace {

// How long a child asked to terminate on a stop may take before it is killed.
constexpr std::chrono::milliseconds kTerminateGrace{250};

class Fd {
  public:
    Fd() = default;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    void adopt(int fd) {
        reset();
        m_fd = fd;
    }
    void reset() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

  private:
    int m_fd = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

void open_pipe(Pipe& p, int flags = 0) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | flags) != 0)
        throw AppError(std::string("无法创建管道：") + std::strerror(errno));
    p.read.adopt(fds[0]);
    p.write.adopt(fds[1]);
}

// Everything the child needs between fork and exec, prepared beforehand:
// after fork only async-signal-safe calls are allowed, so nothing there may
// allocate.
class ExecPlan {
  public:
    explicit ExecPlan(const std::vector<std::string>& cmd) {
        for (const std::string& a : cmd)
            m_argv.push_back(const_cast<char*>(a.c_str()));
        m_argv.push_back(nullptr);
        for (char** e = environ; e != nullptr && *e != nullptr; ++e)
            if (passes_to_child(*e))
                m_envp.push_back(*e);
        m_envp.push_back(nullptr);
        find_candidates(cmd.front());
        for (const std::string& c : m_candidates)
            m_candidate_ptrs.push_back(c.c_str());
    }

    // Tries the candidates as execvp does; returns the errno to report.
    int exec() const {
        int reported = ENOENT;
        bool denied = false;
        for (const char* program : m_candidate_ptrs) {
            ::execve(program, m_argv.data(), m_envp.data());
            const int code = errno;
            if (code == EACCES)
                denied = true;
            else if (code != ENOENT && code != ENOTDIR)
                return code;
            reported = code;
        }
        return denied ? EACCES : reported;
    }

  private:
    // A name without a slash is looked for along PATH, as the shell does.
    void find_candidates(const std::string& program) {
        if (program.find('/') != std::string::npos) {
            m_candidates.push_back(program);
            return;
        }
        const char* path = std::getenv("PATH");
        std::string_view dirs = path != nullptr ? path : "/bin:/usr/bin";
        for (;;) {
            const std::size_t colon = dirs.find(':');
            const std::string_view dir = dirs.substr(0, colon);
            m_candidates.push_back(dir.empty() ? program : std::string(dir) + "/" + program);
            if (colon == std::string_view::npos)
                return;
            dirs.remove_prefix(colon + 1);
        }
    }

    std::vector<char*> m_argv;
    std::vector<char*> m_envp;
    std::vector<std::string> m_candidates;
    std::vector<const char*> m_candidate_ptrs;
};

// In the child, before exec. A process group of its own; on Linux the
// parent-death signal, so that the child ends with the program even when
// the program is killed outright; an empty signal mask and default signal
// actions, whatever the parent blocks or ignores; stdin from /dev/null and
// the two pipes as stdout and stderr.
[[noreturn]] void become_child(const ExecPlan& plan, pid_t parent, int out_fd, int err_fd,
                               int report_fd) {
    ::setpgid(0, 0);
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
#else
    (void)parent;
#endif
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            ::sigaction(sig, &default_action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // Moved above 2 first, so that no dup2 below overwrites a source (the
    // pipes may have been given the numbers 0 to 2 when those were closed).
    const int sources[3] = {::open("/dev/null", O_RDONLY | O_CLOEXEC), out_fd, err_fd};
    int moved[3];
    for (int i = 0; i < 3; ++i)
        moved[i] = sources[i] < 0 ? -1 : ::fcntl(sources[i], F_DUPFD_CLOEXEC, 3);
    int code = 0;
    for (int i = 0; i < 3 && code == 0; ++i)
        if (moved[i] < 0 || ::dup2(moved[i], i) < 0)
            code = errno;
    if (code == 0)
        code = plan.exec();
    const ssize_t ignored = ::write(report_fd, &code, sizeof code);
    (void)ignored;
    ::_exit(127);
}

// The errno the child reported before exec failed; 0 when exec succeeded
// (the report pipe closed on exec without a word).
int exec_failure(const Fd& report) {
    int code = 0;
    for (;;) {
        const ssize_t n = ::read(report.get(), &code, sizeof code);
        if (n == static_cast<ssize_t>(sizeof code))
            return code;
        if (n >= 0 || errno != EINTR)
            return 0;
    }
}

pid_t spawn(const std::vector<std::string>& cmd, Pipe& out, Pipe& err) {
    const ExecPlan plan(cmd);
    Pipe report;
    open_pipe(report);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw AppError("无法启动 " + cmd.front() + "：" + std::strerror(errno));
    if (pid == 0)
        become_child(plan, parent, out.write.get(), err.write.get(), report.write.get());
    // Here too, so that the group exists before any signal is sent to it.
    ::setpgid(pid, pid);
    report.write.reset();
    if (const int code = exec_failure(report.read)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        throw AppError("无法启动 " + cmd.front() + "：" + std::strerror(code));
    }
    return pid;
}

// Reads both pipes until both reach end of file (true) or `wake` becomes
// readable (false).
bool drain(Fd& out_fd, Fd& err_fd, const Fd& wake, std::string& out, std::string& err) {
    char buf[65536];
    for (;;) {
        pollfd fds[3] = {
            {out_fd.get(), POLLIN, 0}, {err_fd.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
        if (out_fd.get() < 0 && err_fd.get() < 0)
            return true;
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw AppError(std::string("读取子进程输出失败：") + std::strerror(errno));
        }
        if (fds[2].revents != 0)
            return false;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            Fd& fd = i == 0 ? out_fd : err_fd;
            const ssize_t n = ::read(fd.get(), buf, sizeof buf);
            if (n > 0)
                (i == 0 ? out : err).append(buf, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                fd.reset();
        }
    }
}

// A started child and its process group, registered for the exit clean-up
// until it has ended. Whatever way run_cmd is left, the child is reaped;
// when it is left early the whole group is killed first.
class Child {
  public:
    explicit Child(pid_t pid)
        : m_pid(pid), m_at_exit(end_child_at_exit([pid] { ::kill(-pid, SIGKILL); })) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (m_reaped)
            return;
        kill_group();
        try {
            reap();
        } catch (const AppError&) {
        }
    }

    // Waits for the child and returns its exit status (-N for signal N).
    int wait() {
        const int status = reap();
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            return -WTERMSIG(status);
        return -1;
    }

    // Asks the group to terminate, kills it when the child has not ended
    // within the grace time, and reaps the child. Anything the child started
    // is killed as well.
    void terminate() {
        ::kill(-m_pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kTerminateGrace;
        while (!has_exited(WNOHANG) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        kill_group();
        reap();
    }

  private:
    // Until the child is reaped its id, and so the group's, cannot be taken
    // by a new process: every signal to the group is sent before reaping.
    void kill_group() const { ::kill(-m_pid, SIGKILL); }

    // Observes the exit without reaping (WNOWAIT); true once the child has
    // ended. Blocks unless `options` holds WNOHANG.
    bool has_exited(int options) {
        siginfo_t info{};
        while (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT | options) != 0)
            if (errno != EINTR)
                fail_wait();
        return info.si_pid == m_pid;
    }

    int reap() {
        has_exited(0);
        m_at_exit.release();
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0)
            if (errno != EINTR)
                fail_wait();
        m_reaped = true;
        return status;
    }

    [[noreturn]] void fail_wait() {
        const int code = errno;
        m_at_exit.release();
        m_reaped = true;
        throw AppError(std::string("等待子进程失败：") + std::strerror(code));
    }

    pid_t m_pid;
    ExitCleanupEntry m_at_exit;
    bool m_reaped = false;
};

// A pipe whose read end becomes readable once a stop is requested.
void wake_on_stop(Pipe& wake) {
    const char byte = 1;
    const ssize_t ignored = ::write(wake.write.get(), &byte, 1);
    (void)ignored;
}

} // namespace

CmdResult run_cmd(const std::vector<std::string>& cmd, std::stop_token stop) {
    if (cmd.empty())
        throw AppError("命令为空");
    throw_if_stopped(stop);
    Pipe out_pipe;
    Pipe err_pipe;
    Pipe wake;
    open_pipe(out_pipe);
    open_pipe(err_pipe);
    open_pipe(wake, O_NONBLOCK);
    Child child(spawn(cmd, out_pipe, err_pipe));
    out_pipe.write.reset();
    err_pipe.write.reset();

    std::string out;
    std::string err;
    bool finished = false;
    {
        const std::stop_callback on_stop(stop, [&wake] { wake_on_stop(wake); });
        finished = drain(out_pipe.read, err_pipe.read, wake.read, out, err);
    }
    if (!finished) {
        child.terminate();
        throw JobStopped{};
    }
    CmdResult result{child.wait(), utf8_encode(utf8_decode(out)), utf8_encode(utf8_decode(err))};
    if (result.exit_code != 0) {
        if (result.err.empty())
            throw AppError(cmd.front() + " 执行失败，退出码 " + std::to_string(result.exit_code));
        throw AppError(child_failure_reason(result.err));
    }
    return result;
}

} // namespace qiravox

#endif
