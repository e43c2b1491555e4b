// run_cmd on POSIX: posix_spawnp with stdin from /dev/null and both output
// pipes drained together with poll(), so a chatty stderr cannot block the child.
#ifndef _WIN32

#include "audio/ffmpeg.h"
#include "common/app_error.h"
#include "common/text_util.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qiravox {

namespace {

constexpr std::size_t kErrorCodePoints = 600;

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

void open_pipe(Pipe& p) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw AppError(std::string("无法创建管道：") + std::strerror(errno));
    p.read.adopt(fds[0]);
    p.write.adopt(fds[1]);
}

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

    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), environ);
    if (rc != 0)
        throw AppError("无法启动 " + cmd.front() + "：" + std::strerror(rc));
    return pid;
}

// Reads both pipes until both reach end of file.
void drain(Fd& out_fd, Fd& err_fd, std::string& out, std::string& err) {
    char buf[65536];
    for (;;) {
        pollfd fds[2] = {{out_fd.get(), POLLIN, 0}, {err_fd.get(), POLLIN, 0}};
        if (out_fd.get() < 0 && err_fd.get() < 0)
            return;
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw AppError(std::string("读取子进程输出失败：") + std::strerror(errno));
        }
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

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            throw AppError(std::string("等待子进程失败：") + std::strerror(errno));
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return -WTERMSIG(status);
    return -1;
}

} // namespace

CmdResult run_cmd(const std::vector<std::string>& cmd) {
    if (cmd.empty())
        throw AppError("命令为空");
    Pipe out_pipe;
    Pipe err_pipe;
    open_pipe(out_pipe);
    open_pipe(err_pipe);
    const pid_t pid = spawn(cmd, out_pipe, err_pipe);
    out_pipe.write.reset();
    err_pipe.write.reset();

    std::string out;
    std::string err;
    drain(out_pipe.read, err_pipe.read, out, err);
    CmdResult result{wait_for(pid), utf8_encode(utf8_decode(out)), utf8_encode(utf8_decode(err))};
    if (result.exit_code != 0) {
        if (result.err.empty())
            throw AppError(cmd.front() + " 执行失败，退出码 " + std::to_string(result.exit_code));
        throw AppError(first_code_points(result.err, kErrorCodePoints));
    }
    return result;
}

} // namespace qiravox

#endif
