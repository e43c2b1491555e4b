// run_cmd on POSIX: posix_spawnp with stdin from /dev/null and both output
// pipes drained together with poll(), so a chatty stderr cannot block the
// child. The child leads a process group of its own, so a terminal's Ctrl-C
// never reaches it and a stop can end it together with anything it started.
#ifndef _WIN32

#include "audio/ffmpeg.h"
#include "common/app_error.h"
#include "common/exit_cleanup.h"
#include "common/stop.h"
#include "common/text_util.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qiravox {

namespace {

constexpr std::size_t kErrorCodePoints = 600;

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

class SpawnAttributes {
  public:
    // A process group of its own, an empty signal mask and the default
    // action for the signals that end a process, whatever the calling thread
    // blocks or ignores.
    SpawnAttributes() {
        posix_spawnattr_init(&m_attr);
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT})
            sigaddset(&defaults, sig);
        posix_spawnattr_setpgroup(&m_attr, 0);
        posix_spawnattr_setsigmask(&m_attr, &none);
        posix_spawnattr_setsigdefault(&m_attr, &defaults);
        posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&m_attr); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &m_attr; }

  private:
    posix_spawnattr_t m_attr;
};

class SpawnActions {
  public:
    SpawnActions() { posix_spawn_file_actions_init(&m_actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&m_actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }

  private:
    posix_spawn_file_actions_t m_actions;
};

pid_t spawn(const std::vector<std::string>& cmd, Pipe& out, Pipe& err) {
    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), out.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), err.write.get(), STDERR_FILENO);

    std::vector<char*> argv;
    for (const std::string& a : cmd)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const SpawnAttributes attributes;
    pid_t pid = -1;
    const int rc =
        ::posix_spawnp(&pid, argv[0], actions.get(), attributes.get(), argv.data(), environ);
    if (rc != 0)
        throw AppError("无法启动 " + cmd.front() + "：" + std::strerror(rc));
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
        throw AppError(first_code_points(result.err, kErrorCodePoints));
    }
    return result;
}

} // namespace qiravox

#endif
