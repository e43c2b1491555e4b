// The installed program itself, run as a child process in a fresh working
// directory: help, usage errors, a failing file and a missing ffmpeg.
#include "audio/ffmpeg.h"
#include "jobs/start_messages.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qiravox::test {
namespace {

using ::testing::HasSubstr;

struct Outcome {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs qiravox-cli with `args` in `cwd` as the leader of a new process group;
// `env_changes` are "NAME=value" entries that replace or add variables
// ("NAME" alone removes one). `while_running` gets the group's id.
Outcome run_cli_binary(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                       const std::vector<std::string>& env_changes = {},
                       const std::function<void(pid_t)>& while_running = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    for (const std::string& change : env_changes) {
        const std::string name = change.substr(0, change.find('='));
        std::erase_if(env, [&](const std::string& v) { return v.rfind(name + "=", 0) == 0; });
        if (change.find('=') != std::string::npos)
            env.push_back(change);
    }
    std::vector<char*> envp;
    for (std::string& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    std::vector<std::string> argv_s = {QIRAVOX_CLI_PATH};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_s)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::string out_path = (cwd / ".stdout").string();
    const std::string err_path = (cwd / ".stderr").string();
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null_fd = open("/dev/null", O_RDONLY);
        if (out_fd < 0 || err_fd < 0 || null_fd < 0 || chdir(cwd.c_str()) != 0)
            _exit(127);
        dup2(null_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    setpgid(pid, pid);
    if (while_running)
        while_running(pid);
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome o;
    o.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = read_bytes(out_path);
    o.err = read_bytes(err_path);
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    return o;
}

TEST(CliBinary, HelpListsTheOptions) {
    TempDir dir;
    const Outcome o = run_cli_binary(dir.path(), {"--help"});
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_THAT(o.out, HasSubstr("--provider NAME"));
    EXPECT_THAT(o.out, HasSubstr("百度云 | 腾讯云 | 阿里云 | 豆包语音"));
    EXPECT_EQ(o.err, "");
}

TEST(CliBinary, UnknownFormatIsAUsageError) {
    TempDir dir;
    const Outcome o = run_cli_binary(dir.path(), {"--format", "WORD", "a.mp4"});
    EXPECT_EQ(o.exit_code, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_THAT(o.err, HasSubstr("“WORD”"));
    EXPECT_THAT(o.err,
                HasSubstr("TXT(带时间轴) | TXT(不带时间轴) | SRT | EXCEL | VTT | ASS | JSON"));
}

TEST(CliBinary, FileThatIsNotMediaFailsTheRun) {
    TempDir dir;
    write_bytes(dir / "notes.mp4", "plain text, not media\n");
    const Outcome o = run_cli_binary(dir.path(), {"notes.mp4"});
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_THAT(o.out, HasSubstr("提取音频：notes.mp4\n[FAIL] notes.mp4："));
    EXPECT_THAT(o.out, HasSubstr("完成：成功 0，失败 1\n"));
    EXPECT_FALSE(std::filesystem::exists(dir / "cloud_asr_config.json"));
}

TEST(CliBinary, MissingFfmpegIsExplained) {
    TempDir dir;
    WavBuilder().silence(1600).write(dir / "a.wav");
    const Outcome o =
        run_cli_binary(dir.path(), {"a.wav"}, {"PATH=" + (dir / "empty").string(), "FFMPEG_PATH"});
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.err, std::string(MISSING_FFMPEG_TEXT) + "\n");
    EXPECT_EQ(o.out, "");
}

TEST(CliBinary, CtrlCInTheTerminalStopsTheJobAndSparesFfmpeg) {
    TempDir dir;
    WavBuilder().silence(16000).write(dir / "a.wav");
    // An ffmpeg that announces itself and takes a while: Ctrl-C arrives while
    // it runs, sent to the whole process group as a terminal sends it.
    const auto ffmpeg = get_ffmpeg_path();
    ASSERT_TRUE(ffmpeg);
    const std::filesystem::path slow = dir / "slow-ffmpeg";
    // Perl keeps the signal mask it inherits (a shell would clear it).
    std::ofstream(slow) << "#!/usr/bin/perl\nopen(my $f, '>', 'started'); close($f);\n"
                        << "sleep 1;\nexec('" << ffmpeg->string() << "', @ARGV);\n";
    std::filesystem::permissions(slow, std::filesystem::perms::owner_all);

    const Outcome o = run_cli_binary(
        dir.path(), {"--format", "SRT", "a.wav"},
        {"FFMPEG_PATH=" + slow.string(), "QIRAVOX_BAIDU_OAUTH_URL=http://127.0.0.1:1/",
         "QIRAVOX_BAIDU_ASR_URL=http://127.0.0.1:1/"},
        [&](pid_t group) {
            for (int i = 0; i < 500 && !std::filesystem::exists(dir / "started"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            kill(-group, SIGINT);
        });

    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.out, "提取音频：a.wav\n分段中（VAD）…\n[INFO] 发现语音段 1 段。\n已停止\n"
                     "完成：成功 0，失败 0\n");
    EXPECT_THAT(o.err, HasSubstr("停止中…"));
}

} // namespace
} // namespace qiravox::test
