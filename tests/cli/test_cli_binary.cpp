// The installed program itself, run as a child process in a fresh working
// directory: help, usage errors, a failing file and a missing ffmpeg.
#include "audio/ffmpeg.h"
#include "jobs/start_messages.h"
#include "settings/secret_values.h"
#include "settings/settings_keys.h"
#include "support/endless_media.h"
#include "support/local_server.h"
#include "support/processes.h"
#include "support/shell_run.h"
#include "support/temp_dir.h"
#include "support/tmp_wav_names.h"
#include "support/wav_builder.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qiravox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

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
    // The keys a Baidu job needs to start, unless `env_changes` says otherwise.
    std::vector<std::string> env = {"QIRAVOX_BAIDU_APIKEY=test-api-key",
                                    "QIRAVOX_BAIDU_SECRET=test-secret-key"};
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
    EXPECT_THAT(
        o.out,
        HasSubstr("baidu (百度云) | tencent (腾讯云) | aliyun (阿里云) | doubao (豆包语音)"));
    EXPECT_EQ(o.err, "");
}

TEST(CliBinary, UnknownFormatIsAUsageError) {
    TempDir dir;
    const Outcome o = run_cli_binary(dir.path(), {"--format", "WORD", "a.mp4"});
    EXPECT_EQ(o.exit_code, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_THAT(o.err, HasSubstr("“WORD”"));
    EXPECT_THAT(o.err, HasSubstr("txt (TXT(不带时间轴)) | txt-timed (TXT(带时间轴)) | srt (SRT) | "
                                 "xlsx (EXCEL) | vtt (VTT) | ass (ASS) | json (JSON)"));
}

TEST(CliBinary, FileThatIsNotMediaFailsTheRunWithFfmpegsReason) {
    TempDir dir;
    write_bytes(dir / "notes.mp3", "plain text, not media\n");
    const Outcome o = run_cli_binary(dir.path(), {"notes.mp3"});
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_THAT(o.out, HasSubstr("提取音频：notes.mp3\n[FAIL] notes.mp3："));
    EXPECT_THAT(o.out, HasSubstr("notes.mp3: Invalid"));
    EXPECT_THAT(o.out, ::testing::Not(HasSubstr("ffmpeg version")));
    EXPECT_THAT(o.out, HasSubstr("完成：成功 0，失败 1\n"));
    EXPECT_FALSE(std::filesystem::exists(dir / "cloud_asr_config.json"));
}

TEST(CliBinary, FullDiskShowsFfmpegsReasonAfterItsStreamInformation) {
    // A 256 KiB file system (a tmpfs in a mount namespace of its own) for the
    // output, a 20 s recording (640 KB as WAV) whose long title fills the
    // stream information that ffmpeg prints before the reason.
    std::string probe;
    if (run_shell("unshare -rm true 2>&1", probe) != 0)
        GTEST_SKIP() << "no mount namespace for a small tmpfs: " << probe;
    TempDir dir;
    std::filesystem::create_directory(dir / "out");
    run_cmd({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
             "sine=duration=20", "-metadata", "title=" + std::string(700, 'T'),
             (dir / "big.m4a").string()});
    std::string output;
    const int status =
        run_shell("cd '" + dir.path().string() +
                      "' && QIRAVOX_BAIDU_OAUTH_URL=http://127.0.0.1:1/ "
                      "QIRAVOX_BAIDU_ASR_URL=http://127.0.0.1:1/ "
                      "QIRAVOX_BAIDU_APIKEY=test-api-key QIRAVOX_BAIDU_SECRET=test-secret-key "
                      "unshare -rm sh -c 'mount -t tmpfs -o size=256k qiravox-full out && exec " +
                      QIRAVOX_CLI_PATH + " --provider 百度云 --out-dir out big.m4a' 2>&1",
                  output);
    EXPECT_EQ(status, 1) << output;
    EXPECT_THAT(output, HasSubstr("[FAIL] big.m4a："));
    EXPECT_THAT(output, HasSubstr("No space left on device"));
    EXPECT_THAT(output, HasSubstr("完成：成功 0，失败 1"));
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

// Each segment service without the keys its requests need is refused
// before anything is sent; with the secrets from the environment only (an
// ID, which is no secret, from the settings file) the job starts. The child
// has no credential store, which the refusal also says.
TEST(CliBinary, StartWithoutKeysIsRefusedBeforeAnythingIsSent) {
    std::atomic<int> requests = 0;
    LocalServer server([&](httplib::Server& s) {
        s.set_pre_routing_handler([&](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.status = 403;
            res.set_content("{}", "application/json");
            return httplib::Server::HandlerResponse::Handled;
        });
    });
    const std::string url = server.base_url();
    const std::string store_gone(STORE_UNREADABLE_TEXT);
    struct Case {
        std::string provider;
        std::string file_ids;
        std::vector<std::string> env_keys;
        std::string refusal;
    };
    const Case cases[] = {
        {"百度云",
         "{}",
         {"QIRAVOX_BAIDU_APIKEY=k", "QIRAVOX_BAIDU_SECRET=s"},
         "百度云缺少 API Key、Secret Key（设置文件中的 "
         "baidu_apikey、baidu_secret；密钥也可由环境变量 "
         "QIRAVOX_BAIDU_APIKEY、QIRAVOX_BAIDU_SECRET 提供）。"},
        {"腾讯云",
         R"({"tencent_secretid": "id"})",
         {"QIRAVOX_TENCENT_SECRETKEY=k"},
         "腾讯云缺少 SecretKey（设置文件中的 tencent_secretkey；密钥也可由环境变量 "
         "QIRAVOX_TENCENT_SECRETKEY 提供）。"},
        {"阿里云",
         R"({"aliyun_appkey": "app"})",
         {"QIRAVOX_ALIYUN_TOKEN=t"},
         "阿里云缺少 AccessKey ID、AccessKey Secret（设置文件中的 aliyun_access_key_id、"
         "aliyun_access_key_secret；密钥也可由环境变量 QIRAVOX_ALIYUN_ACCESS_KEY_SECRET 提供）。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        TempDir dir;
        WavBuilder().tone(16000, 440, 8000).write(dir / "a.wav");
        std::ofstream(dir / "cloud_asr_config.json") << c.file_ids;
        std::vector<std::string> env = {
            "DBUS_SESSION_BUS_ADDRESS=",      "XDG_RUNTIME_DIR=" + dir.path().string(),
            "QIRAVOX_BAIDU_OAUTH_URL=" + url, "QIRAVOX_BAIDU_ASR_URL=" + url,
            "QIRAVOX_TENCENT_URL=" + url,     "QIRAVOX_ALIYUN_GATEWAY_URL=" + url,
            "QIRAVOX_ALIYUN_TOKEN_URL=" + url};
        for (const std::string_view key : SECRET_KEYS)
            env.push_back(secret_env_name(key));
        requests = 0;
        const Outcome refused =
            run_cli_binary(dir.path(), {"--provider", c.provider, "a.wav"}, env);
        EXPECT_EQ(refused.exit_code, 1);
        EXPECT_EQ(refused.err, c.refusal + store_gone + std::string(CLI_SETTINGS_HINT) + "\n");
        EXPECT_EQ(requests, 0);

        env.insert(env.end(), c.env_keys.begin(), c.env_keys.end());
        const Outcome started =
            run_cli_binary(dir.path(), {"--provider", c.provider, "a.wav"}, env);
        EXPECT_THAT(started.err + started.out, Not(HasSubstr("缺少")));
        EXPECT_GT(requests, 0);
    }
}

using namespace std::chrono_literals;

std::vector<std::string> file_names(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Signals sent to the program's process group, as a terminal or a service
// manager sends them, while ffmpeg extracts a recording that never ends.
TEST(CliBinary, SignalsDuringExtractionEndFfmpegAndLeaveNoTemporaryFile) {
    const auto ffmpeg = get_ffmpeg_path();
    ASSERT_TRUE(ffmpeg);
    struct Case {
        const char* name;
        std::vector<int> signals;
        int exit_code;
        bool slow_to_end; // an ffmpeg that ignores the request to terminate
    };
    const Case cases[] = {
        {"Ctrl-C", {SIGINT}, 1, false},
        {"SIGTERM", {SIGTERM}, 1, false},
        {"SIGHUP", {SIGHUP}, 1, false},
        // The second Ctrl-C comes while the stop still waits for ffmpeg.
        {"Ctrl-C twice", {SIGINT, SIGINT}, 130, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        EndlessMedia media(dir / "long.wav");
        std::vector<std::string> env = {"QIRAVOX_BAIDU_OAUTH_URL=http://127.0.0.1:1/",
                                        "QIRAVOX_BAIDU_ASR_URL=http://127.0.0.1:1/"};
        if (c.slow_to_end) {
            // Ignores SIGTERM itself, runs the real ffmpeg as its child and
            // stays after ffmpeg has ended: only SIGKILL ends it, so the stop
            // always waits out its grace before it can end the program.
            const std::filesystem::path wrapper = dir / "stubborn-ffmpeg";
            std::ofstream(wrapper) << "#!/usr/bin/perl\n$SIG{TERM} = 'IGNORE';\n"
                                   << "system('" << ffmpeg->string() << "', @ARGV);\n"
                                   << "sleep 60;\n";
            std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
            env.push_back("FFMPEG_PATH=" + wrapper.string());
        }
        std::vector<pid_t> children; // ffmpeg, and the wrapper around it
        std::chrono::steady_clock::time_point signalled;
        const Outcome o = run_cli_binary(
            dir.path(), {"--provider", "百度云", "--format", "SRT", "long.wav"}, env,
            [&](pid_t group) {
                ASSERT_TRUE(media.feed());
                ASSERT_TRUE(eventually(
                    [&] {
                        children = running_descendants(group);
                        return std::any_of(children.begin(), children.end(),
                                           [](pid_t p) { return proc_stat(p).comm == "ffmpeg"; });
                    },
                    10s));
                ASSERT_TRUE(eventually([&] { return has_tmp_wav_of(dir.path(), "long"); }, 10s));
                for (std::size_t i = 0; i < c.signals.size(); ++i) {
                    // A signal sent while the same one is still pending would
                    // merge with it; the next one follows the moment the program
                    // has taken this one, well inside the stop's wait for ffmpeg.
                    if (i > 0) {
                        const auto limit = std::chrono::steady_clock::now() + 10s;
                        while (signal_pending(group, c.signals[i - 1]) &&
                               std::chrono::steady_clock::now() < limit)
                            std::this_thread::yield();
                    }
                    signalled = std::chrono::steady_clock::now();
                    kill(-group, c.signals[i]);
                }
            });
        const auto took = std::chrono::steady_clock::now() - signalled;
        EXPECT_EQ(o.exit_code, c.exit_code) << o.out << o.err;
        EXPECT_LT(took, 1500ms);
        ASSERT_EQ(children.size(), c.slow_to_end ? 2u : 1u);
        for (const pid_t child : children)
            EXPECT_TRUE(eventually([&] { return !process_running(child); }, 1s)) << child;
        std::vector<std::string> expected = {"long.wav"};
        if (c.slow_to_end)
            expected.push_back("stubborn-ffmpeg");
        EXPECT_EQ(file_names(dir.path()), expected);
        if (c.exit_code == 1)
            EXPECT_THAT(o.out,
                        HasSubstr("提取音频：long.wav\n[INFO] 已停止，long.wav 没有写入结果\n"
                                  "已停止\n已停止：成功 0，失败 0，未处理 0\n"));
        else // the first signal was taken as a stop before the second ended the program
            EXPECT_THAT(o.err, HasSubstr("停止中"));
    }
}

// The temporary WAV of a run killed outright (no clean-up runs) is removed by
// the next run that works in its folder; that of a run still going stays
// while another run works beside it.
TEST(CliBinary, AKilledRunsTemporaryWavIsRemovedByTheNextRunAndALiveRunsStays) {
    TempDir dir;
    LocalServer baidu([](httplib::Server& s) {
        s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
            if (req.path.starts_with("/oauth"))
                res.set_content(R"({"access_token": "token", "expires_in": 2592000})",
                                "application/json");
            else
                res.set_content(R"({"err_no": 0, "err_msg": "success.", "result": ["你好"]})",
                                "application/json");
            return httplib::Server::HandlerResponse::Handled;
        });
    });
    const std::vector<std::string> env = {"QIRAVOX_BAIDU_OAUTH_URL=" + baidu.base_url(),
                                          "QIRAVOX_BAIDU_ASR_URL=" + baidu.base_url()};
    const std::vector<std::string> args = {"--provider", "百度云", "--format", "SRT"};
    const auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), args.begin(), args.end());
        return more;
    };

    EndlessMedia killed_media(dir / "killed.wav");
    std::filesystem::path leftover;
    const Outcome killed = run_cli_binary(dir.path(), with({"killed.wav"}), env, [&](pid_t run) {
        ASSERT_TRUE(killed_media.feed());
        ASSERT_TRUE(eventually([&] { return has_tmp_wav_of(dir.path(), "killed"); }, 10s));
        leftover = tmp_wavs_of(dir.path(), "killed").front();
        kill(run, SIGKILL);
    });
    EXPECT_EQ(killed.exit_code, -1);
    ASSERT_TRUE(std::filesystem::exists(leftover));

    EndlessMedia live_media(dir / "live.wav");
    WavBuilder().silence(8000).tone(16000, 440, 8000).silence(8000).write(dir / "short.wav");
    std::filesystem::create_directory(dir / "beside");
    std::filesystem::path live_wav;
    const Outcome live = run_cli_binary(dir.path(), with({"live.wav"}), env, [&](pid_t group) {
        ASSERT_TRUE(live_media.feed());
        ASSERT_TRUE(eventually([&] { return has_tmp_wav_of(dir.path(), "live"); }, 10s));
        EXPECT_FALSE(std::filesystem::exists(leftover)) << leftover;
        live_wav = tmp_wavs_of(dir.path(), "live").front();

        // Another run writes into the same folder while this one extracts.
        const Outcome beside = run_cli_binary(
            dir / "beside", with({"--out-dir", dir.path().string(), (dir / "short.wav").string()}),
            env);
        EXPECT_EQ(beside.exit_code, 0) << beside.out << beside.err;
        EXPECT_TRUE(std::filesystem::exists(dir / "short.srt"));
        EXPECT_TRUE(std::filesystem::exists(live_wav)) << live_wav;
        kill(-group, SIGTERM);
    });
    EXPECT_EQ(live.exit_code, 1) << live.out << live.err;
    EXPECT_FALSE(std::filesystem::exists(live_wav));
    for (const std::string& name : file_names(dir.path()))
        EXPECT_FALSE(name.starts_with("__tmp_")) << name;
}

} // namespace
} // namespace qiravox::test
