/*
 * Starts real child processes through run_cmd and checks arguments, output, error messages,
 * stopping and what a child inherits. Tests that need a running child use write_sleeper, whose
 * script publishes process ids in files; await_pid polls those files, so a test acts only once the
 * processes exist. Blocking runs that must be interrupted go through std::async, and their
 * exception is collected from the future. Some tests change signal settings or the environment of
 * the test process itself, and the exit clean-up is tested in a fresh process.
 */
#include "audio/child_process_shared.h"
#include "audio/ffmpeg.h"
#include "common/app_error.h"
#include "common/exit_cleanup.h"
#include "common/stop.h"
#include "common/text_util.h"
#include "fake_program.h"
#include "support/env_guard.h"
#include "support/fresh_process.h"
#include "support/processes.h"
#include "support/temp_dir.h"

#include <csignal>
#include <future>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qiravox {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The required 0.5 s with a margin for a loaded test machine.
constexpr auto kStopLimit = 1500ms;

TEST(RunCmd, PassesArgumentsVerbatimWithoutAShell) {
    // The program receives a backslash and an n, which printf itself turns into a line break. It
    // reuses the format for each further argument, so the six arguments give six bracketed lines,
    // the empty one included.
    const std::vector<std::string> cmd = {"printf", "[%s]\\n", "a b", "$HOME",
                                          "x;y",    "'q'",     "",    "中文 名"};
    const CmdResult r = run_cmd(cmd);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "[a b]\n[$HOME]\n[x;y]\n['q']\n[]\n[中文 名]\n");
    EXPECT_EQ(r.err, "");
}

TEST(RunCmd, StdinIsTheNullDevice) {
    // With an inherited stdin `cat` would wait for input instead of ending.
    const CmdResult r = run_cmd({"/bin/sh", "-c", "cat; echo done"});
    // `cat` meets the end of its input at once, so only the echo is seen.
    EXPECT_EQ(r.out, "done\n");
}

TEST(RunCmd, DrainsLargeStdoutAndStderrTogether) {
    // 2 MB on each pipe, stderr first: reading stdout to its end before
    // touching stderr would block both processes forever.
    test::TempDir dir;
    test::write_script(dir / "chatty", "head -c 2000000 /dev/zero | tr '\\0' e >&2\n"
                                       "head -c 2000000 /dev/zero | tr '\\0' o\n"
                                       "echo tail >&2");
    const CmdResult r = run_cmd({(dir / "chatty").string()});
    EXPECT_EQ(r.out, std::string(2000000, 'o'));
    // `tail` is written after the 2 MB of stdout, so stderr has to be read on until the child
    // ends.
    EXPECT_EQ(r.err, std::string(2000000, 'e') + "tail\n");
}

TEST(ChildFailureReason, KeepsTheLastLinesThatFit) {
    struct Case {
        const char* name;
        std::string err;
        std::size_t max;
        std::string reason;
    };
    const std::string long_line = std::string(20, 'a') + std::string(20, 'z');
    // In the third case "error: full", a break and "failed" take 11 + 1 + 6 = 18 code points and
    // fit into 19; "stream info 2" with its break would make 32. The limit is inclusive: "甲乙丙\n丁戊"
    // is exactly 6 code points, though more bytes. Only when the last line alone is too long is a
    // line cut, and then its end is kept.
    const Case cases[] = {
        {"one line without its break", "bad input\n", 600, "bad input"},
        {"every line when all fit", "Input #0\n  Stream\nNo space left\n", 600,
         "Input #0\n  Stream\nNo space left"},
        {"the end when not all fit", "stream info 1\nstream info 2\nerror: full\nfailed\n", 19,
         "error: full\nfailed"},
        {"a line is kept whole or not at all", "0123456789\nabc\n", 12, "abc"},
        {"CR ends a progress line, empty lines dropped", "size=1\rsize=2\r\n\n\nfull\r\n", 13,
         "size=2\nfull"},
        {"a last line too long keeps its end", long_line + "\n", 20, std::string(20, 'z')},
        {"counted in code points", "甲乙丙\n丁戊\n", 6, "甲乙丙\n丁戊"},
        {"invalid bytes as U+FFFD", "x\xff\n", 10, "x\uFFFD"},
        {"nothing but line breaks", "\n\r\n", 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(child_failure_reason(c.err, c.max), c.reason);
    }
}

TEST(RunCmd, NonZeroExitGivesTheLastLinesOfStderr) {
    // A page of stream information first, the reason last (as ffmpeg does
    // on a full disk): the message keeps the end, at most 600 code points.
    test::TempDir dir;
    test::write_script(dir / "fails", "i=0\n"
                                      "while [ $i -lt 40 ]; do echo \"  Stream #0:$i: Audio: "
                                      "pcm_s16le, 16000 Hz, mono\" >&2; i=$((i+1)); done\n"
                                      "echo 'Error writing trailer: No space left on device' >&2\n"
                                      "echo 'Conversion failed!' >&2\n"
                                      "echo out\n"
                                      "exit 3");
    try {
        run_cmd({(dir / "fails").string()});
        // Reached only if run_cmd returns normally; without it a missing exception would let the
        // test pass.
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        const std::string msg = e.what();
        EXPECT_TRUE(msg.ends_with("Error writing trailer: No space left on device\n"
                                  "Conversion failed!"))
            << msg;
        EXPECT_LE(code_point_count(msg), CHILD_REASON_CODE_POINTS);
        // The longest stream line and its break take 49 code points. Lines are kept whole, so less
        // than that can stay unused, and 60 leaves a margin.
        EXPECT_GT(code_point_count(msg), CHILD_REASON_CODE_POINTS - 60);
        EXPECT_EQ(msg.find("Stream #0:0:"), std::string::npos) << msg;
    }
}

TEST(RunCmd, ShortStderrIsTheWholeMessage) {
    try {
        run_cmd({"/bin/sh", "-c", "echo 'bad input' >&2; exit 1"});
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        // The comparison is exact: no prefix or exit status is added and the final line break is
        // gone.
        EXPECT_EQ(std::string(e.what()), "bad input");
    }
}

// With nothing on stderr the message would be empty, so the exit status has to appear in it.
TEST(RunCmd, SilentFailureStillNamesTheExitStatus) {
    try {
        run_cmd({"/bin/sh", "-c", "exit 7"});
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_NE(std::string(e.what()).find("7"), std::string::npos) << e.what();
    }
}

TEST(RunCmd, ProgramThatCannotStartIsAnErrorWithThePlatformText) {
    test::TempDir dir;
    const std::string missing = (dir / "no-such-ffmpeg").string();
    try {
        run_cmd({missing, "-version"});
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find(missing), std::string::npos) << msg;
        EXPECT_NE(msg.find("No such file or directory"), std::string::npos) << msg;
    }
    // The #! line is not enough to start the file: write_script also sets the permissions, which
    // this call leaves out.
    test::write_bytes(dir / "not-executable", "#!/bin/sh\n");
    EXPECT_THROW(run_cmd({(dir / "not-executable").string()}), AppError);
    EXPECT_THROW(run_cmd({}), AppError);
}

// A script that records its own id and the id of the `sleep` it starts in
// `dir`, then waits for it; `prelude` runs first.
void write_sleeper(const test::TempDir& dir, const std::string& prelude) {
    const std::string sh_pid = (dir / "sh.pid").string();
    const std::string sleep_pid = (dir / "sleep.pid").string();
    // The id of the sleep is written after it has started, so a number in sleep.pid means that
    // both processes exist. `wait` keeps the shell alive as the parent of the sleep.
    test::write_script(dir / "sleeper", prelude + "\necho $$ > '" + sh_pid +
                                            "'\nsleep 30 &\necho $! > '" + sleep_pid +
                                            "'\nwait\necho finished");
}

// The shell creates the file before echo fills it, so a reader can find it empty. That counts as
// 0, "not yet", where std::stol would throw.
pid_t read_pid(const std::filesystem::path& file) {
    const std::string text = test::read_bytes(file);
    return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
}

// Waits up to 10 s for a positive id. On a timeout it records a failure and returns 0, and the
// calling test goes on.
pid_t await_pid(const std::filesystem::path& file) {
    pid_t pid = 0;
    EXPECT_TRUE(test::eventually(
        [&] {
            std::error_code ec;
            pid = std::filesystem::exists(file, ec) ? read_pid(file) : 0;
            return pid > 0;
        },
        10s))
        << file;
    return pid;
}

TEST(RunCmd, StopEndsTheChildAndWhatItStartedAndThrowsJobStopped) {
    struct Case {
        const char* name;
        const char* prelude;
    };
    // An ignored signal stays ignored across exec, so in the second case the sleep ignores SIGTERM
    // as well as the shell. Both must still be gone within the limit.
    const Case cases[] = {
        {"ends when asked", ""},
        {"ignores the request to terminate", "trap '' TERM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        write_sleeper(dir, c.prelude);
        std::stop_source stop;
        auto run = std::async(std::launch::async,
                              [&] { run_cmd({(dir / "sleeper").string()}, stop.get_token()); });
        // Both ids are awaited before the stop, so that it meets a running child with a child of
        // its own rather than one still starting.
        const pid_t sh = await_pid(dir / "sh.pid");
        const pid_t sleeper = await_pid(dir / "sleep.pid");
        ASSERT_TRUE(test::process_running(sh));

        const auto asked = Clock::now();
        stop.request_stop();
        ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
        EXPECT_LT(Clock::now() - asked, kStopLimit);
        EXPECT_THROW(run.get(), JobStopped);
        // Checked without waiting: the shell must have ended by the time run_cmd throws. The sleep
        // is the shell's child, not this process's, so its end may show a little later.
        EXPECT_FALSE(test::process_running(sh));
        EXPECT_TRUE(test::eventually([&] { return !test::process_running(sleeper); }, 2s));
    }
}

// The script would leave the file `ran` behind, so its absence shows that the child was not
// started.
TEST(RunCmd, StopRequestedBeforehandStartsNothing) {
    test::TempDir dir;
    test::write_script(dir / "marker", "touch '" + (dir / "ran").string() + "'");
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(run_cmd({(dir / "marker").string()}, stop.get_token()), JobStopped);
    EXPECT_FALSE(std::filesystem::exists(dir / "ran"));
}

TEST(RunCmd, AStopTokenThatIsNeverUsedKeepsTheResult) {
    // The source stays alive, so a stop remains possible during the whole run; merely passing such
    // a token must not change the outcome.
    std::stop_source stop;
    const CmdResult r = run_cmd({"/bin/sh", "-c", "echo out; echo err >&2"}, stop.get_token());
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");
}

// The bit of `sig` in a signal mask line of /proc/<pid>/status.
bool mask_has(const std::string& status, const std::string& field, int sig) {
    const auto at = status.find(field + ":\t");
    // A missing field counts as "set", so the EXPECT_FALSE checks fail instead of passing on
    // output that was not understood.
    if (at == std::string::npos)
        return true;
    // Skips the colon and the tab; the mask is 16 hexadecimal digits, one bit for each of 64
    // signals.
    const unsigned long long mask =
        std::stoull(status.substr(at + field.size() + 2, 16), nullptr, 16);
    // Signal numbers start at 1, bits at 0: SIGTERM, 15, is bit 14, or 0x4000.
    return (mask >> (sig - 1)) & 1u;
}

TEST(RunCmd, ChildDoesNotInheritTheCallersBlockedOrIgnoredSignals) {
    // The console front end blocks Ctrl-C and the termination signals in
    // every thread; a stop must still be able to end the child politely.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigset_t old;
    // A blocked mask and an ignored signal both survive fork and exec, so the child has them
    // unless run_cmd resets them.
    pthread_sigmask(SIG_BLOCK, &set, &old);
    const auto old_hup = std::signal(SIGHUP, SIG_IGN);
    // /proc/self is the process that reads it, so `cat` reports its own signal state.
    const CmdResult r = run_cmd({"cat", "/proc/self/status"});
    // Restored before the checks, so that this process has its old settings back whatever they
    // find.
    std::signal(SIGHUP, old_hup);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        EXPECT_FALSE(mask_has(r.out, "SigBlk", sig));
        EXPECT_FALSE(mask_has(r.out, "SigIgn", sig));
    }
}

TEST(RunCmd, ChildGetsNoQiravoxVariables) {
    test::EnvGuard env;
    // The prefix counts in either case. The values are searched for as well as the upper-case
    // prefix, because a search for QIRAVOX_ would miss the lower-case name.
    env.set("QIRAVOX_BAIDU_SECRET", "sk-in-the-environment");
    env.set("qiravox_doubao_api_key", "lower-case-too");
    env.set("QIRAVOX_BAIDU_URL", "http://127.0.0.1:1");
    env.set("QV_KEPT", "kept");
    const CmdResult r = run_cmd({"env"});
    EXPECT_EQ(r.out.find("sk-in-the-environment"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("lower-case-too"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("QIRAVOX_"), std::string::npos) << r.out;
    // The line breaks on both sides match the complete line, so neither a longer name nor a longer
    // value passes.
    EXPECT_NE(r.out.find("\nQV_KEPT=kept\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("PATH="), std::string::npos) << r.out;
}

TEST(RunCmd, ProgramNamesAreLookedUpAlongPath) {
    test::TempDir dir;
    test::write_script(dir / "qv-probe", "echo probe ran");
    test::EnvGuard env;
    // The first directory does not exist, so the lookup has to go on to the second. The script
    // itself needs no PATH: /bin/sh is absolute and echo is built in.
    env.set("PATH", "/nonexistent:" + dir.path().string());
    EXPECT_EQ(run_cmd({"qv-probe"}).out, "probe ran\n");
    try {
        run_cmd({"qv-no-such-program"});
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos)
            << e.what();
    }
}

TEST(RunCmd, ChildDiesWithTheProgramKilledOutright) {
    // The program is a fresh copy of this test that runs a long child and is
    // then killed with SIGKILL: no clean-up runs, the parent-death signal
    // ends the child.
    test::TempDir dir;
    write_sleeper(dir, "");
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    // The copy must not return into the test framework: exceptions are swallowed, and _exit skips
    // destructors and exit handlers, which belong to the parent.
    if (program == 0) {
        try {
            run_cmd({(dir / "sleeper").string()});
        } catch (...) {
        }
        ::_exit(0);
    }
    const pid_t sh = await_pid(dir / "sh.pid");
    ASSERT_TRUE(test::process_running(sh));
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    // The shell is not a child of this process, which therefore cannot wait for it and polls
    // instead.
    EXPECT_TRUE(test::eventually([&] { return !test::process_running(sh); }, 10s));
    // What the child started itself is not the program's child: it is ended
    // by the program's stop or exit clean-up, not by the kernel.
    ::kill(await_pid(dir / "sleep.pid"), SIGKILL);
}

TEST(ExitCleanup, EndsARunningChildAndRemovesRegisteredFiles) {
    // The clean-up lasts for the life of the process: a run_cmd started later fails too, which
    // would break the tests that follow. The sleeper ignores SIGTERM, so the clean-up cannot rely
    // on a polite request. Of the two files registered beforehand, the one whose entry was
    // released stays. The final `sleep 30` must fail within 10 s, so waiting for its normal end
    // would not pass.
    QV_IN_FRESH_PROCESS({
        test::TempDir dir;
        write_sleeper(dir, "trap '' TERM");
        test::write_bytes(dir / "temporary", "x");
        test::write_bytes(dir / "released", "x");
        test::write_bytes(dir / "late", "x");
        ExitCleanupEntry temporary = remove_file_at_exit(dir / "temporary");
        remove_file_at_exit(dir / "released").release();
        auto run = std::async(std::launch::async, [&] { run_cmd({(dir / "sleeper").string()}); });
        const pid_t sh = await_pid(dir / "sh.pid");
        const pid_t sleeper = await_pid(dir / "sleep.pid");

        run_exit_cleanup();
        EXPECT_FALSE(std::filesystem::exists(dir / "temporary"));
        EXPECT_TRUE(std::filesystem::exists(dir / "released"));
        ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
        EXPECT_THROW(run.get(), AppError); // killed: a failure, not a stop
        EXPECT_FALSE(test::process_running(sh));
        EXPECT_TRUE(test::eventually([&] { return !test::process_running(sleeper); }, 2s));

        // What a thread still running registers afterwards is handled at once.
        ExitCleanupEntry late = remove_file_at_exit(dir / "late");
        EXPECT_FALSE(std::filesystem::exists(dir / "late"));
        const auto started = Clock::now();
        EXPECT_THROW(run_cmd({"sleep", "30"}), AppError);
        EXPECT_LT(Clock::now() - started, 10s);
    });
}

} // namespace
} // namespace qiravox
