/*
 * Runs real programs through run_cmd and checks what reaches the child, what comes back from it
 * and how it is ended. Ordinary cases use short shell commands or scripts written to a temporary
 * directory. Stop cases run the call on a second thread, wait until the script has recorded its
 * process ids, and only then ask for the stop, so that there is something to end. The exit cleanup
 * case runs in a process of its own because the cleanup changes how later calls in that process
 * behave.
 */
#include "audio/ffmpeg.h"
#include "common/app_error.h"
#include "common/exit_cleanup.h"
#include "common/stop.h"
#include "common/text_util.h"
#include "fake_program.h"
#include "support/fresh_process.h"
#include "support/processes.h"
#include "support/temp_dir.h"

#include <csignal>
#include <future>
#include <gtest/gtest.h>

namespace qiravox {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The required 0.5 s with a margin for a loaded test machine.
constexpr auto kStopLimit = 1500ms;

TEST(RunCmd, PassesArgumentsVerbatimWithoutAShell) {
    // printf reuses its format until the arguments run out, so each argument comes back in its own
    // brackets. An argument that was split, expanded or dropped would change the number or content
    // of the brackets; the empty one must appear as [].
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
    // The null device gives end of file at once, so cat prints nothing and the shell goes on to
    // the echo.
    EXPECT_EQ(r.out, "done\n");
}

TEST(RunCmd, DrainsLargeStdoutAndStderrTogether) {
    // 2 MB on each pipe, stderr first: reading stdout to its end before
    // touching stderr would block both processes forever.
    test::TempDir dir;
    // The last line on stderr is written after all of stdout, so it arrives only if stderr is
    // still being read once the bulk of both streams has passed.
    test::write_script(dir / "chatty", "head -c 2000000 /dev/zero | tr '\\0' e >&2\n"
                                       "head -c 2000000 /dev/zero | tr '\\0' o\n"
                                       "echo tail >&2");
    const CmdResult r = run_cmd({(dir / "chatty").string()});
    EXPECT_EQ(r.out, std::string(2000000, 'o'));
    EXPECT_EQ(r.err, std::string(2000000, 'e') + "tail\n");
}

TEST(RunCmd, NonZeroExitGivesTheFirst600CodePointsOfStderr) {
    test::TempDir dir;
    // 300 three-byte CJK characters, one invalid byte, then ASCII:
    // the message is exactly the first 600 code points, the bad byte as U+FFFD.
    test::write_script(dir / "fails", "i=0\n"
                                      "while [ $i -lt 300 ]; do printf '错' >&2; i=$((i+1)); done\n"
                                      "printf '\\377' >&2\n"
                                      "i=0\n"
                                      "while [ $i -lt 500 ]; do printf x >&2; i=$((i+1)); done\n"
                                      "echo out\n"
                                      "exit 3");
    // 300 characters, one replacement character and 299 of the 500 x's make 600. Counting bytes
    // instead would stop after 200 of the three-byte characters. The "out" line on stdout must not
    // appear in the message.
    std::string want;
    for (int i = 0; i < 300; ++i)
        want += "错";
    want += "\xEF\xBF\xBD" + std::string(299, 'x');
    try {
        run_cmd({(dir / "fails").string()});
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(std::string(e.what()), want);
    }
}

TEST(RunCmd, ShortStderrIsTheWholeMessage) {
    try {
        run_cmd({"/bin/sh", "-c", "echo 'bad input' >&2; exit 1"});
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        // The trailing line break is part of the expected text, so the message is stderr as it
        // came, not trimmed.
        EXPECT_EQ(std::string(e.what()), "bad input\n");
    }
}

TEST(RunCmd, SilentFailureStillNamesTheExitStatus) {
    try {
        // Nothing is written to stderr, so a message taken from stderr alone would be empty and
        // tell the user nothing.
        run_cmd({"/bin/sh", "-c", "exit 7"});
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_NE(std::string(e.what()).find("7"), std::string::npos) << e.what();
    }
}

TEST(RunCmd, ProgramThatCannotStartIsAnErrorWithThePlatformText) {
    test::TempDir dir;
    // The path lies in a new, empty directory, so it cannot exist. The message must hold both this
    // path and the system's text for the error.
    const std::string missing = (dir / "no-such-ffmpeg").string();
    try {
        run_cmd({missing, "-version"});
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find(missing), std::string::npos) << msg;
        EXPECT_NE(msg.find("No such file or directory"), std::string::npos) << msg;
    }
    // Written without the permission step of write_script, so the file exists but may not be
    // executed. The empty command below has no program name to start at all.
    test::write_bytes(dir / "not-executable", "#!/bin/sh\n");
    EXPECT_THROW(run_cmd({(dir / "not-executable").string()}), AppError);
    EXPECT_THROW(run_cmd({}), AppError);
}

// A script that records its own id and the id of the `sleep` it starts in
// `dir`, then waits for it; `prelude` runs first.
void write_sleeper(const test::TempDir& dir, const std::string& prelude) {
    const std::string sh_pid = (dir / "sh.pid").string();
    const std::string sleep_pid = (dir / "sleep.pid").string();
    // The shell starts sleep in the background to learn its id from $! and then waits for it,
    // giving a child with a child of its own. The prelude comes first because an ignored signal is
    // inherited: with trap '' TERM, the sleep ignores SIGTERM as well.
    test::write_script(dir / "sleeper", prelude + "\necho $$ > '" + sh_pid +
                                            "'\nsleep 30 &\necho $! > '" + sleep_pid +
                                            "'\nwait\necho finished");
}

pid_t read_pid(const std::filesystem::path& file) {
    // The shell creates the file before echo fills it, so an empty file means "not yet" and gives
    // 0. The line break after the number is ignored by stol.
    const std::string text = test::read_bytes(file);
    return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
}

pid_t await_pid(const std::filesystem::path& file) {
    pid_t pid = 0;
    // Polls for up to 10 s. A timeout is recorded as a failure but does not end the test, and the
    // caller then receives 0.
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
    const Case cases[] = {
        {"ends when asked", ""},
        {"ignores the request to terminate", "trap '' TERM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        write_sleeper(dir, c.prelude);
        std::stop_source stop;
        // run_cmd blocks until the child ends, so it needs its own thread. The lambda refers to
        // dir and stop, which are declared before the future and so outlive it; the future's
        // destructor waits for the thread.
        auto run = std::async(std::launch::async,
                              [&] { run_cmd({(dir / "sleeper").string()}, stop.get_token()); });
        const pid_t sh = await_pid(dir / "sh.pid");
        const pid_t sleeper = await_pid(dir / "sleep.pid");
        ASSERT_TRUE(test::process_running(sh));

        const auto asked = Clock::now();
        stop.request_stop();
        // The bounded wait turns a stop that never takes effect into a failure at this line. get()
        // below then rethrows on this thread what run_cmd threw.
        ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
        EXPECT_LT(Clock::now() - asked, kStopLimit);
        EXPECT_THROW(run.get(), JobStopped);
        // The shell is the direct child and must be gone once run_cmd has returned. The sleep is
        // not this process's own child, so its disappearance is allowed up to 2 s.
        EXPECT_FALSE(test::process_running(sh));
        EXPECT_TRUE(test::eventually([&] { return !test::process_running(sleeper); }, 2s));
    }
}

TEST(RunCmd, StopRequestedBeforehandStartsNothing) {
    test::TempDir dir;
    // The script leaves a file behind if it runs, so the missing file proves that no child was
    // started, which the exception alone would not.
    test::write_script(dir / "marker", "touch '" + (dir / "ran").string() + "'");
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(run_cmd({(dir / "marker").string()}, stop.get_token()), JobStopped);
    EXPECT_FALSE(std::filesystem::exists(dir / "ran"));
}

TEST(RunCmd, AStopTokenThatIsNeverUsedKeepsTheResult) {
    std::stop_source stop;
    const CmdResult r = run_cmd({"/bin/sh", "-c", "echo out; echo err >&2"}, stop.get_token());
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");
}

// The bit of `sig` in a signal mask line of /proc/<pid>/status.
bool mask_has(const std::string& status, const std::string& field, int sig) {
    // A missing field counts as a set bit, so the EXPECT_FALSE checks fail instead of passing on
    // output that was never there.
    const auto at = status.find(field + ":\t");
    if (at == std::string::npos)
        return true;
    // The mask is 16 hex digits after the name, a colon and a tab, hence the + 2. Signal n is bit
    // n - 1: SIGTERM, 15, is bit 14 or 0x4000.
    const unsigned long long mask =
        std::stoull(status.substr(at + field.size() + 2, 16), nullptr, 16);
    return (mask >> (sig - 1)) & 1u;
}

TEST(RunCmd, ChildDoesNotInheritTheCallersBlockedOrIgnoredSignals) {
    // The console front end blocks Ctrl-C and the termination signals in
    // every thread; a stop must still be able to end the child politely.
    sigset_t set;
    // Blocked signals and ignored signals both survive fork and exec, unlike handlers, so each
    // needs its own check: SIGTERM and SIGINT are blocked here and SIGHUP is ignored.
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &set, &old);
    const auto old_hup = std::signal(SIGHUP, SIG_IGN);
    const CmdResult r = run_cmd({"cat", "/proc/self/status"});
    // Both settings are put back before any check, so later tests run with the original signal
    // state.
    std::signal(SIGHUP, old_hup);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        EXPECT_FALSE(mask_has(r.out, "SigBlk", sig));
        EXPECT_FALSE(mask_has(r.out, "SigIgn", sig));
    }
}

TEST(ExitCleanup, EndsARunningChildAndRemovesRegisteredFiles) {
    // The child ignores SIGTERM, so cleanup must be able to end it by force. Of the two files
    // registered beforehand, the one whose entry was released must survive. After cleanup, a new
    // registration removes its file at once and run_cmd fails instead of running sleep for its 30
    // s, which is why none of this may happen in the process shared with the other tests.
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
