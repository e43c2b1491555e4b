/*
 * Tests how the ffmpeg program is located: through FFMPEG_PATH first, then at fixed places below
 * base directories such as the working directory, then along PATH. The fixture starts from
 * surroundings where a lookup finds nothing, and the tests plant small scripts to see which one
 * wins. A locator keeps its first hit, so tests that need a new search use a new locator, and
 * those of the process-wide functions run in a new process. The candidate list is checked as plain
 * path values, without files.
 */
#include "audio/ffmpeg.h"
#include "common/app_error.h"
#include "fake_program.h"
#include "support/env_guard.h"
#include "support/fresh_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace qiravox {
namespace {

namespace fs = std::filesystem;

class FfmpegLookup : public ::testing::Test {
  protected:
    // Nothing to find: no FFMPEG_PATH, an empty PATH directory, and a fresh
    // working directory (the test binary's own directory holds no ffmpeg).
    void SetUp() override {
        fs::create_directories(m_dir / "path");
        fs::create_directories(m_dir / "cwd");
        m_env.unset("FFMPEG_PATH");
        m_env.set("PATH", (m_dir / "path").string());
        fs::current_path(m_dir / "cwd");
    }

    // Members are destroyed in reverse order, so the environment guard goes before the directory
    // that its values point into.
    test::TempDir m_dir;
    test::EnvGuard m_env;
    // GoogleTest builds a new fixture object for each test, so no cached hit carries over from one
    // test to the next.
    FfmpegLocator m_locator;
};

TEST_F(FfmpegLookup, EnvVariableAsQuotedDirectoryWithTrailingSpace) {
    fs::create_directories(m_dir / "my tools");
    test::write_script(m_dir / "my tools" / "ffmpeg", "exit 0");
    // The quotes and the trailing space have to be stripped while the space inside "my tools"
    // stays; as the value names a directory, the program name is appended to it.
    m_env.set("FFMPEG_PATH", "\"" + (m_dir / "my tools").string() + "\" ");
    EXPECT_EQ(m_locator.find(), m_dir / "my tools" / "ffmpeg");
}

TEST_F(FfmpegLookup, EnvVariableNamingTheFileItself) {
    test::write_script(m_dir / "ff", "exit 0");
    // Quotes and spaces are mixed in front and a lone quote ends the value, so removing one
    // matching pair would not be enough. The file is called "ff": a value naming a file is taken
    // whatever its name.
    m_env.set("FFMPEG_PATH", " \"\" " + (m_dir / "ff").string() + "\"");
    EXPECT_EQ(m_locator.find(), m_dir / "ff");
}

TEST_F(FfmpegLookup, WrongEnvVariableFallsThroughToTheSearchSilently) {
    test::write_script(m_dir / "path" / "ffmpeg", "exit 0");
    // A path that does not exist, an existing directory that holds no ffmpeg, and an empty value.
    const std::string wrong[] = {(m_dir / "missing" / "ffmpeg").string(),
                                 "\"" + (m_dir / "cwd").string() + "\" ", ""};
    for (const auto& value : wrong) {
        SCOPED_TRACE(value);
        // With a shared locator the hit of the first round would be cached, and the later values
        // would never be looked at.
        FfmpegLocator fresh;
        m_env.set("FFMPEG_PATH", value);
        EXPECT_EQ(fresh.find(), m_dir / "path" / "ffmpeg");
    }
}

TEST_F(FfmpegLookup, CandidateInWorkingDirectoryBeatsPath) {
    test::write_script(m_dir / "path" / "ffmpeg", "exit 0");
    fs::create_directories(m_dir / "cwd" / "ffmpeg" / "bin");
    test::write_script(m_dir / "cwd" / "ffmpeg" / "bin" / "ffmpeg", "exit 0");
    // The working directory's first candidate, ffmpeg/ffmpeg, does not exist here, so its second,
    // ffmpeg/bin/ffmpeg, wins.
    EXPECT_EQ(m_locator.find(), m_dir / "cwd" / "ffmpeg" / "bin" / "ffmpeg");
}

TEST_F(FfmpegLookup, FailedLookupSearchesAgainNextTime) {
    ASSERT_FALSE(m_locator.find().has_value());
    fs::create_directories(m_dir / "cwd" / "bin");
    test::write_script(m_dir / "cwd" / "bin" / "ffmpeg", "exit 0");
    // The same locator is asked again, so this passes only if a miss is not remembered.
    EXPECT_EQ(m_locator.find(), m_dir / "cwd" / "bin" / "ffmpeg");
}

TEST_F(FfmpegLookup, PathSearchSkipsNonExecutablesAndDirectories) {
    // A directory normally carries execute permission too, so a test of that permission alone
    // would accept this entry.
    fs::create_directories(m_dir / "a" / "ffmpeg");
    fs::create_directories(m_dir / "b");
    test::write_bytes(m_dir / "b" / "ffmpeg", "not executable");
    test::write_script(m_dir / "path" / "ffmpeg", "exit 0");
    m_env.set("PATH", (m_dir / "a").string() + ":" + (m_dir / "b").string() + ":" +
                          (m_dir / "path").string());
    EXPECT_EQ(m_locator.find(), m_dir / "path" / "ffmpeg");
}

TEST_F(FfmpegLookup, HitIsCachedWithoutTestingItAgain) {
    test::write_script(m_dir / "path" / "ffmpeg", "exit 0");
    const auto first = m_locator.find();
    ASSERT_EQ(first, m_dir / "path" / "ffmpeg");
    fs::remove(*first);
    // A new search would prefer this script to anything on PATH, so getting the deleted path back
    // shows that the cache answered.
    test::write_script(m_dir / "cwd" / "ffmpeg", "exit 0");
    EXPECT_EQ(m_locator.find(), first);
}

// The process-wide instance behind get_ffmpeg_path(), ensure_ffmpeg() and the
// extraction: these run in a new process, where its cache is still empty.
TEST_F(FfmpegLookup, NothingFoundAndExtractionTriesTheBareName) {
    QV_IN_FRESH_PROCESS({
        EXPECT_FALSE(get_ffmpeg_path().has_value());
        EXPECT_FALSE(ensure_ffmpeg());
        try {
            extract_wav_16k_mono(m_dir / "in.mp3", m_dir / "out.wav");
            ADD_FAILURE() << "extraction without ffmpeg succeeded";
        } catch (const AppError& e) {
            // rfind with position 0 matches only at the start of the text, so this is a prefix
            // check.
            EXPECT_EQ(std::string(e.what()).rfind("无法启动 ffmpeg：", 0), 0u) << e.what();
        }
    });
}

TEST_F(FfmpegLookup, CachedPathWhoseFileIsDeletedFailsWhenStartingTheChild) {
    QV_IN_FRESH_PROCESS({
        test::write_script(m_dir / "path" / "ffmpeg", "exit 0");
        EXPECT_TRUE(ensure_ffmpeg());
        const auto first = get_ffmpeg_path();
        fs::remove(*first);
        test::write_script(m_dir / "cwd" / "ffmpeg", "exit 0");
        EXPECT_EQ(get_ffmpeg_path(), first);
        try {
            extract_wav_16k_mono(m_dir / "in.mp3", m_dir / "out.wav");
            ADD_FAILURE() << "extraction started a deleted program";
        } catch (const AppError& e) {
            // The message has to name the cached path: a repeated search would have started the
            // script in the working directory instead.
            EXPECT_NE(std::string(e.what()).find(first->string()), std::string::npos) << e.what();
        }
    });
}

TEST(FfmpegCandidates, FourPerBaseWithWorkingDirectoryComparedAsString) {
    const fs::path prog = "/opt/app";
    const auto four = [](const fs::path& b) {
        return std::vector<fs::path>{b / "ffmpeg" / "ffmpeg", b / "ffmpeg" / "bin" / "ffmpeg",
                                     b / "ffmpeg", b / "bin" / "ffmpeg"};
    };
    const auto concat = [](std::vector<fs::path> a, const std::vector<fs::path>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    EXPECT_EQ(ffmpeg_candidates(prog, fs::path("/opt/app")), four(prog));
    // The trailing slash makes the strings differ, so the base counts twice and the list has eight
    // entries, although both spell the same directory.
    EXPECT_EQ(ffmpeg_candidates(prog, fs::path("/opt/app/")),
              concat(four(prog), four("/opt/app/")));
    EXPECT_EQ(ffmpeg_candidates(prog, fs::path("/OPT/app")), concat(four(prog), four("/OPT/app")));
    EXPECT_EQ(ffmpeg_candidates(prog, fs::path("/home/u")), concat(four(prog), four("/home/u")));
    // An absent base adds no candidates, on either side.
    EXPECT_EQ(ffmpeg_candidates(prog, std::nullopt), four(prog));
    EXPECT_EQ(ffmpeg_candidates(std::nullopt, fs::path("/home/u")), four("/home/u"));
}

} // namespace
} // namespace qiravox
