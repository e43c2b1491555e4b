// Atomic replacement of a file: long names, kept permissions, symbolic
// links, failures that leave the old file, and the exit clean-up.
#include "common/app_error.h"
#include "common/atomic_file.h"
#include "common/exit_cleanup.h"
#include "common/process_mark.h"
#include "support/fresh_process.h"
#include "support/temp_dir.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qiravox {
namespace {

namespace fs = std::filesystem;

// Sixteen characters, so a temporary name adds 22 bytes to the target's: two dots, these sixteen
// and ".tmp". The 233 in the table below is 255 - 22.
const std::string kRandom = "0123456789abcdef";

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Binary mode compares the bytes as they are on disk. A file that can't be opened gives an empty
// string, not an error, so it shows up as a mismatch against the expected content.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Hidden names are listed too, which matters because the temporary names begin with a dot. The
// iterator gives no fixed order, hence the sort before lists are compared.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(TempNameBeside, StaysWithinTheNameLimitAndCutsOnlyBetweenCharacters) {
    struct Case {
        const char* label;
        std::string name;
        std::size_t name_max;
        std::string expected; // the temporary file's name
    };
    const std::string han = "字"; // three bytes
    // The cut takes the end of the name, extension included: 78 characters and ".srt" are 238
    // bytes, 5 too many, and ".srt" goes along with one character. With a limit of 10, below the
    // 22 fixed bytes, nothing of the name is left and the result is still 22 bytes long.
    const Case cases[] = {
        {"short name", "lesson.srt", 255, ".lesson.srt." + kRandom + ".tmp"},
        {"exactly at the limit", std::string(233, 'a'), 255,
         "." + std::string(233, 'a') + "." + kRandom + ".tmp"},
        {"ASCII over the limit", std::string(250, 'a'), 255,
         "." + std::string(233, 'a') + "." + kRandom + ".tmp"},
        // 233 bytes are free: 77 characters (231 bytes), not 77 and a part.
        {"CJK over the limit", repeat(han, 78) + ".srt", 255,
         "." + repeat(han, 77) + "." + kRandom + ".tmp"},
        {"limit smaller than the fixed parts", "a.srt", 10, ".." + kRandom + ".tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path tmp = temp_name_beside(fs::path("/dir") / c.name, kRandom, c.name_max);
        EXPECT_EQ(tmp.parent_path(), fs::path("/dir"));
        EXPECT_EQ(tmp.filename().string(), c.expected);
    }
    // A bare name has no parent path; the result must then name the current folder as ".".
    EXPECT_EQ(temp_name_beside("plain.txt", kRandom, 255),
              fs::path(".") / ("." + std::string("plain.txt.") + kRandom + ".tmp"));
}

TEST(WriteFileAtomically, NamesUpToTheFolderLimitAreWritten) {
    test::TempDir dir;
    // 235 bytes as the result names of long Chinese titles, and the longest
    // name the folder allows.
    for (const std::string& name :
         {repeat("字", 77) + ".srt", repeat("字", 78) + "_with_time.txt", std::string(255, 'n')}) {
        // The names are 235, 248 and 255 bytes long. Each fits the folder by itself, but with the
        // 22 bytes of a temporary name even the first would need 257, so the write works only if
        // the temporary name is shortened.
        SCOPED_TRACE(name.size());
        write_bytes_atomically(dir / name, "content");
        EXPECT_EQ(read_file(dir / name), "content");
        write_bytes_atomically(dir / name, "replaced");
        EXPECT_EQ(read_file(dir / name), "replaced");
        // With the target gone, whatever is still listed would be a temporary file left by one of
        // the two writes.
        fs::remove(dir / name);
        EXPECT_TRUE(names_in(dir.path()).empty());
    }
}

TEST(WriteFileAtomically, ReplacedFileKeepsItsPermissionsNewFileGetsTheDefault) {
    test::TempDir dir;
    const fs::path target = dir / "a.srt";
    write_bytes_atomically(target, "first");
    const fs::perms fresh = fs::status(target).permissions();
    const fs::perms chosen = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    // If the default happened to equal the chosen mode, keeping it and resetting it would look the
    // same and the check below would prove nothing. A umask of 022 gives 0644 against the chosen
    // 0640.
    ASSERT_NE(fresh, chosen);
    fs::permissions(target, chosen);
    write_bytes_atomically(target, "second");
    EXPECT_EQ(fs::status(target).permissions(), chosen);
    EXPECT_EQ(read_file(target), "second");
    // Read-only: replaced all the same unless refused, and stays read-only.
    fs::permissions(target, fs::perms::owner_read);
    // Mode 0400 keeps an ordinary user from opening the file for writing, while putting another
    // file in its place needs write permission on the folder only.
    write_bytes_atomically(target, "third");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read);
    EXPECT_EQ(read_file(target), "third");
}

// The modes of each temporary file the moment it is created, before a byte
// of content is in it.
class CreationModes {
  public:
    CreationModes() {
        // The observer holds this object's address, so the object must stay where it is while
        // registered; that is why copying is deleted.
        set_temp_file_observer([this](const fs::path& tmp) {
            // Mode and size are read inside the callback because the temporary name is gone once
            // the write is over.
            m_modes.push_back(fs::status(tmp).permissions());
            m_sizes.push_back(fs::file_size(tmp));
        });
    }
    // Unregisters the observer, which would otherwise use a destroyed object at the next write. It
    // clears whatever observer is set, so two of these objects must not overlap in time.
    ~CreationModes() { set_temp_file_observer(nullptr); }
    CreationModes(const CreationModes&) = delete;
    CreationModes& operator=(const CreationModes&) = delete;

    // In order of creation, with the same index as sizes(): entry 0 belongs to the first write
    // made while the object lives.
    const std::vector<fs::perms>& modes() const { return m_modes; }
    const std::vector<std::uintmax_t>& sizes() const { return m_sizes; }

  private:
    std::vector<fs::perms> m_modes;
    std::vector<std::uintmax_t> m_sizes;
};

TEST(WriteFileAtomically, OwnerOnlyFileIsPrivateFromItsFirstByte) {
    test::TempDir dir;
    const fs::perms owner_rw = fs::perms::owner_read | fs::perms::owner_write;
    // A permissive umask, so that only the creation mode can narrow it.
    const mode_t old_umask = ::umask(0);
    {
        CreationModes created;
        write_bytes_atomically(dir / "secret.json", "{\"k\": \"v\"}", {.owner_only = true});
        write_bytes_atomically(dir / "plain.srt", "1\n");
        ASSERT_EQ(created.modes().size(), 2u);
        EXPECT_EQ(created.modes()[0], owner_rw);
        EXPECT_EQ(created.sizes()[0], 0u);
        // The plain file comes out as 0666, which shows that the umask took nothing away; the 0600
        // of the secret file is therefore its creation mode.
        EXPECT_EQ(created.modes()[1], fs::perms::owner_read | fs::perms::owner_write |
                                          fs::perms::group_read | fs::perms::group_write |
                                          fs::perms::others_read | fs::perms::others_write);
    }
    ::umask(old_umask);
    EXPECT_EQ(fs::status(dir / "secret.json").permissions(), owner_rw);
    // A file it replaces keeps its own modes.
    fs::permissions(dir / "secret.json", owner_rw | fs::perms::group_read);
    CreationModes created;
    write_bytes_atomically(dir / "secret.json", "{}", {.owner_only = true});
    ASSERT_EQ(created.modes().size(), 1u);
    // The temporary file starts at 0600 although the target has 0640. The wider mode may appear
    // only on the finished file, as the next check expects.
    EXPECT_EQ(created.modes()[0], owner_rw);
    EXPECT_EQ(fs::status(dir / "secret.json").permissions(), owner_rw | fs::perms::group_read);
}

TEST(WriteFileAtomically, SymbolicLinkIsFollowedOnlyWhenAsked) {
    for (const bool follow : {false, true}) {
        SCOPED_TRACE(follow ? "followed" : "replaced");
        test::TempDir dir;
        fs::create_directory(dir / "real");
        write_bytes_atomically(dir / "real" / "cfg.json", "old");
        // A relative link target is resolved from the folder of the link, so this points to
        // real/cfg.json inside the temporary directory, whatever the current directory is.
        fs::create_symlink(fs::path("real") / "cfg.json", dir / "link.json");
        write_bytes_atomically(dir / "link.json", "new", {.follow_symlinks = follow});
        // Unfollowed, the link itself gives way to a regular file and real/cfg.json keeps "old";
        // followed, the link survives and the file behind it changes. Reading through link.json
        // gives "new" both times, so only the checks around it tell the cases apart.
        EXPECT_EQ(fs::is_symlink(dir / "link.json"), follow);
        EXPECT_EQ(read_file(dir / "link.json"), "new");
        EXPECT_EQ(read_file(dir / "real" / "cfg.json"), follow ? "new" : "old");
        EXPECT_EQ(names_in(dir / "real"), std::vector<std::string>{"cfg.json"});
    }
}

TEST(WriteFileAtomically, FailedProducerOrMissingFolderLeavesTheOldFileAndNothingElse) {
    test::TempDir dir;
    const fs::path target = dir / "a.xlsx";
    write_bytes_atomically(target, "earlier");
    EXPECT_THROW(
        write_file_atomically(target, [](const fs::path&) { throw AppError("workbook failed"); }),
        AppError);
    EXPECT_EQ(read_file(target), "earlier");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.xlsx"});

    try {
        write_bytes_atomically(dir / "missing" / "b.srt", "x");
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        const std::string msg = e.what();
        // A find at position 0 tests the start only: the message must name the target, not the
        // temporary file, and the reason after the colon is left open.
        EXPECT_EQ(msg.rfind("无法写入文件 " + (dir / "missing" / "b.srt").string() + "：", 0), 0u)
            << msg;
    }
}

TEST(WriteFileAtomically, ExitCleanUpRemovesATemporaryFileMidWrite) {
    QV_IN_FRESH_PROCESS({
        test::TempDir dir;
        fs::path seen;
        write_file_atomically(dir / "a.srt", [&](const fs::path& tmp) {
            // Kept for the check after the call: if the producer never ran, the expectations in
            // here would be skipped unnoticed.
            seen = tmp;
            EXPECT_TRUE(fs::exists(tmp));
            run_exit_cleanup();
            EXPECT_FALSE(fs::exists(tmp));
            // The stream opens by name, so it creates the removed file anew.
            std::ofstream(tmp) << "x"; // the writer goes on until the process ends
        });
        EXPECT_FALSE(seen.empty());
    });
}

TEST(ProcessMark, NamesThisRunAndTellsWhenARunHasEnded) {
    const std::string own = own_process_mark();
    // The match holds iterators into own, not copies, so own has to outlive it. The three groups
    // are process id, start and host, as in qv42-987h0123abcd.
    const std::smatch parts = [&] {
        std::smatch m;
        std::regex_match(own, m, std::regex(R"(qv(\d+)-(\d+)(h[0-9a-f]{8}))"));
        return m;
    }();
    ASSERT_FALSE(parts.empty()) << own;
    EXPECT_EQ(parts[1], std::to_string(::getpid()));
    const std::string start = parts[2], host = parts[3];
    // The mark is read from the front of a name and whatever follows is dropped.
    EXPECT_EQ(process_mark_at(own + "-0123abcd.tmp"), own);
    EXPECT_FALSE(process_mark_ended(own));
    // The same id with another start is another run.
    const std::string pid = std::to_string(::getpid());
    // An extra digit changes the start, for example 987 to 9871, while the id still belongs to a
    // live process. The id alone must not decide.
    EXPECT_TRUE(process_mark_ended("qv" + pid + "-" + start + "1" + host));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it runs none of the exit handlers inherited from the test
    // program. Until waitpid collects it, its id stays taken by a zombie.
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string ended_run = "qv" + std::to_string(child) + "-1";
    EXPECT_TRUE(process_mark_ended(ended_run + host));
    // A mark of an earlier version, without the host, counts as this machine's.
    EXPECT_TRUE(process_mark_ended(ended_run));
    // Another machine's run sharing the folder is never judged by our ids.
    const std::string other_host = host == "h00000000" ? "h00000001" : "h00000000";
    EXPECT_FALSE(process_mark_ended(ended_run + other_host));
    EXPECT_EQ(process_mark_at(ended_run + other_host + ".wav"), ended_run + other_host);
    EXPECT_FALSE(process_mark_ended("not a mark"));
    // A mark needs an id and a start, and has to stand at the very beginning. In the last case the
    // host part has seven hex digits instead of eight, so it doesn't count and the mark ends at
    // qv12-3.
    EXPECT_EQ(process_mark_at("qv12"), std::nullopt);
    EXPECT_EQ(process_mark_at("x-qv12-3"), std::nullopt);
    EXPECT_EQ(process_mark_at("qv12-3h0123abc.wav"), "qv12-3");
}

TEST(WriteFileAtomically, TheNextWriteInAFolderRemovesTheTemporaryFileOfAKilledRun) {
    test::TempDir dir;
    // A run killed in the middle of a write: no clean-up runs.
    const pid_t run = ::fork();
    ASSERT_GE(run, 0);
    if (run == 0) {
        // The child never leaves this producer: it writes half the content, signals through
        // "ready" and pauses until it is killed.
        write_file_atomically(dir / "talk.srt", [&](const fs::path& tmp) {
            std::ofstream(tmp) << "half";
            std::ofstream(dir / "ready") << "1";
            ::pause();
        });
        ::_exit(0);
    }
    // Killing the child any earlier could hit it before the temporary file exists, and there would
    // be nothing to clean up.
    while (!fs::exists(dir / "ready"))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(run, SIGKILL);
    ::waitpid(run, nullptr, 0);
    fs::remove(dir / "ready");
    const std::vector<std::string> left = names_in(dir.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left[0].starts_with(".talk.srt.qv" + std::to_string(run) + "-")) << left[0];

    // Files whose run is alive, or that no run of the program marked, stay.
    const std::string live = ".lesson.srt." + own_process_mark() + "-0123abcd.tmp";
    for (const std::string& name :
         {live, std::string(".notes.tmp"), std::string(".old.srt.0123456789abcdef.tmp")})
        std::ofstream(dir / name) << "kept";
    // Writing a different target shows that the clean-up covers the folder, not just leftovers of
    // the same name. The file beginning with .talk.srt must be missing from the list below.
    write_bytes_atomically(dir / "other.srt", "x");
    EXPECT_EQ(
        names_in(dir.path()),
        (std::vector<std::string>{".lesson.srt." + own_process_mark() + "-0123abcd.tmp",
                                  ".notes.tmp", ".old.srt.0123456789abcdef.tmp", "other.srt"}));
}

} // namespace
} // namespace qiravox
