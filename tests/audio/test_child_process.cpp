#include "audio/ffmpeg.h"
#include "common/app_error.h"
#include "common/text_util.h"
#include "fake_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace qiravox {
namespace {

TEST(RunCmd, PassesArgumentsVerbatimWithoutAShell) {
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
        EXPECT_EQ(std::string(e.what()), "bad input\n");
    }
}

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
    test::write_bytes(dir / "not-executable", "#!/bin/sh\n");
    EXPECT_THROW(run_cmd({(dir / "not-executable").string()}), AppError);
    EXPECT_THROW(run_cmd({}), AppError);
}

} // namespace
} // namespace qiravox
