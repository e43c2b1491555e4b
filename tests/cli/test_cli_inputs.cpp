// What a command line's paths name (folders one level or all, lists from a
// file or standard input, natural order) and how --shard splits them.
#include "cli_inputs.h"
#include "common/natural_order.h"
#include "jobs/job_test_env.h"
#include "shard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace qiravox::test {
namespace {

using ::testing::ElementsAre;
namespace fs = std::filesystem;

// Plain byte order would put "talk 10" before "talk 2", because '1' sorts before '2'. Here a run
// of digits counts as one number, so 2 < 10 decides.
TEST(NaturalOrder, DigitRunsCompareByValue) {
    // The pairs also fix the tie rules. Letters compare without case first, so "a.wav" precedes
    // "B.wav"; only when nothing else differs does the capital go first, as in "Talk.wav" and
    // "talk.wav". Leading zeros don't change a value, so "ep9" precedes "ep010" (9 < 10), while
    // "ep01" and "ep1" are equal in value and the one with the extra zero goes first.
    const std::vector<std::pair<std::string, std::string>> before = {
        {"talk 2.wav", "talk 10.wav"},
        {"a.wav", "B.wav"},
        {"b.wav", "C1.wav"},
        {"ep9", "ep010"},
        {"ep01", "ep1"},
        {"x", "x1"},
        {"第2集.mp4", "第10集.mp4"},
        {"Talk.wav", "talk.wav"},
        {"1.wav", "a.wav"},
        {"track2b", "track10a"},
        {"v1.2.mp3", "v1.10.mp3"},
    };
    for (const auto& [a, b] : before) {
        SCOPED_TRACE(a + " < " + b);
        EXPECT_TRUE(natural_less(a, b));
        // The reverse must be false as well, since sorting with a comparison that holds both ways
        // is undefined behaviour.
        EXPECT_FALSE(natural_less(b, a));
    }
    EXPECT_FALSE(natural_less("same", "same"));
}

class CliInputsTest : public JobTestEnv {
  protected:
    void SetUp() override {
        JobTestEnv::SetUp();
        // Each name tests one listing rule: extensions in mixed case, hidden files and hidden
        // folders, files that aren't media, names of the "__tmp_..." form with and without a
        // counter or a ".qv" part, and a folder whose own name ends in ".wav".
        for (const char* name :
             {"b10.wav", "b2.WAV", "a.Mp3", ".hidden.wav", "notes.txt", "cover.jpg",
              "__tmp_b2_16k.wav", "__tmp_x_16k (2).wav", "__tmp_b10_16k.qv12-34.wav",
              "__tmp_y_16k (3).qv5-6.wav", "Lecture.MKV", "sub/c.flac", "sub/deeper/e.mkv",
              ".git/d.wav", "dir.wav/f.wav", "sub/.cache/g.wav"}) {
            fs::create_directories((dir / "in" / name).parent_path());
            // The content is one byte, so a listing that opened the files to recognise media would
            // find none.
            write_bytes(dir / "in" / name, "x");
        }
    }

    // Keeps the order of the paths, so ElementsAre on the result checks sorting too. The relative
    // path is worked out from the text alone, so a path that goes through a link keeps the link's
    // name.
    std::vector<std::string> names(const std::vector<std::string>& paths) const {
        std::vector<std::string> out;
        for (const std::string& p : paths)
            out.push_back(fs::path(p).lexically_relative(dir / "in").generic_string());
        return out;
    }
};

TEST_F(CliInputsTest, AFolderGivesItsMediaInNaturalOrderOneLevelOrAll) {
    // "dir.wav" is missing here because it is a folder, whatever its name ends in.
    EXPECT_THAT(names(media_in_folder(u8(dir / "in"), false)),
                ElementsAre("a.Mp3", "b2.WAV", "b10.wav", "Lecture.MKV"));
    // Whole relative paths are sorted together, so "dir.wav/f.wav" falls between "b10.wav" and
    // "Lecture.MKV" instead of after all the top-level files. Hidden folders are not entered at
    // any depth: ".git/d.wav" and "sub/.cache/g.wav" are both left out.
    EXPECT_THAT(names(media_in_folder(u8(dir / "in"), true)),
                ElementsAre("a.Mp3", "b2.WAV", "b10.wav", "dir.wav/f.wav", "Lecture.MKV",
                            "sub/c.flac", "sub/deeper/e.mkv"));
    EXPECT_TRUE(media_in_folder(u8(dir / "missing"), true).empty());
}

TEST_F(CliInputsTest, ArgumentsAndListsInTheirOrderAndMissingPathsRefused) {
    CliArgs args;
    args.media = {u8(dir / "in" / "sub"), u8(dir / "in" / "notes.txt")};
    // "-" takes the list from the stream passed to gather_inputs, which lets a string stand in for
    // standard input.
    args.from_list = "-";
    // Two of these lines name a path. The comment, the empty line, the line of spaces and the path
    // behind '#' are skipped, and the "\r" of a Windows line ending is not part of the name.
    std::istringstream list("# the backlog\n\n" + u8(dir / "in" / "b10.wav") + "\r\n   \n" +
                            u8(dir / "in" / "sub") + "\n#" + u8(dir / "in" / "a.Mp3") + "\n");
    const CliInputs inputs = gather_inputs(args, list);
    // Counts the paths as given, before folders are opened: two arguments and two list lines.
    // Arguments come first, then the list, and "sub" named in both gives its file twice, since
    // duplicates are kept.
    EXPECT_EQ(inputs.given.size(), 4u);
    // A file named on the command line is taken as it is, whatever its name.
    EXPECT_THAT(names(inputs.media),
                ElementsAre("sub/c.flac", "notes.txt", "b10.wav", "sub/c.flac"));

    // from_list is still "-", so the empty stream is read as a list that adds nothing, and only
    // the arguments remain.
    args.recursive = true;
    std::istringstream none("");
    EXPECT_THAT(names(gather_inputs(args, none).media),
                ElementsAre("sub/c.flac", "sub/deeper/e.mkv", "notes.txt"));

    struct Refused {
        std::vector<std::string> media;
        std::optional<std::string> list;
        std::string message;
    };
    // The first entry exists and the second doesn't, so one bad line is enough to refuse the whole
    // list.
    write_bytes(dir / "list.txt", u8(dir / "in" / "b2.WAV") + "\n" + u8(dir / "gone.wav") + "\n");
    const std::vector<Refused> refused = {
        {{u8(dir / "nowhere")}, std::nullopt, "找不到（not found）：" + u8(dir / "nowhere")},
        {{}, u8(dir / "list.txt"), "找不到（not found）：" + u8(dir / "gone.wav")},
        {{}, u8(dir / "no-list.txt"), "无法读取文件列表"},
        {{}, u8(dir / "in"), "无法读取文件列表"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.message);
        CliArgs bad;
        bad.media = r.media;
        bad.from_list = r.list;
        std::istringstream empty("");
        // Catching the exception by hand allows a check of its text; ADD_FAILURE is reached only
        // when nothing was thrown.
        try {
            gather_inputs(bad, empty);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(r.message));
        }
    }
}

TEST(ShardSpec, OnlyKOfNWithOneUpToN) {
    EXPECT_EQ(parse_shard("1/1")->n, 1);
    EXPECT_EQ(parse_shard("3/4")->k, 3);
    // K must lie in 1 to N, so "0/3" and "4/3" fail, and the whole text must fit the form: a sign,
    // an inner space or a trailing letter refuses it.
    for (const char* bad :
         {"0/3", "4/3", "1/0", "1", "/3", "1/", "a/3", "1/3x", "-1/3", "1 /3", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_shard(bad).has_value());
    }
}

TEST_F(CliInputsTest, SharesSplitByPathFromTheRootWhateverTheOrderOrMount) {
    std::vector<std::string> media = media_in_folder(u8(dir / "in"), true);
    ASSERT_EQ(media.size(), 7u);
    const std::string root = common_folder({u8(dir / "in")});
    EXPECT_EQ(root, u8(fs::canonical(dir / "in")));
    EXPECT_EQ(common_folder({u8(dir / "in" / "sub" / "c.flac"), u8(dir / "in" / "b2.WAV")}), root);

    // A multiset keeps repeats, so the comparison with the full list fails both for a file in two
    // shares and for a file in none.
    std::multiset<std::string> seen;
    std::vector<std::vector<std::string>> shares;
    for (int k = 1; k <= 3; ++k) {
        shares.push_back(media_of_shard(media, {k, 3}, root, false));
        seen.insert(shares.back().begin(), shares.back().end());
    }
    EXPECT_EQ(seen, std::multiset<std::string>(media.begin(), media.end()));

    // The same split for the list in another order and for the folder seen
    // through a link.
    fs::create_directory_symlink(dir / "in", dir / "mount");
    std::vector<std::string> elsewhere = media_in_folder(u8(dir / "mount"), true);
    // Reversing the list would change the shares if they were dealt out by position.
    std::reverse(elsewhere.begin(), elsewhere.end());
    const std::string elsewhere_root = common_folder({u8(dir / "mount")});
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        std::vector<std::string> share =
            names(media_of_shard(elsewhere, {k, 3}, elsewhere_root, false));
        // names() measures from "in", so a file seen through the link reads "../mount/sub/c.flac";
        // taking off "../mount" gives "sub/c.flac", comparable with the first split.
        for (std::string& n : share)
            n = fs::path(n).lexically_relative("../mount").generic_string();
        std::vector<std::string> expected = names(shares[k - 1]);
        // Only membership has to agree, since the reversed list gives its shares in another order.
        std::sort(share.begin(), share.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(share, expected);
    }
    // The key is the documented hash of the relative path.
    EXPECT_EQ(shard_key("sub/c.flac"), 0xfaad24fd4574219fULL);
}

// Media whose results would take one name are in one share, so no two
// workers write one result: the same base name in one folder (letter case
// aside), and with one output folder for all, the same base name anywhere.
TEST_F(CliInputsTest, MediaOfOneResultNameShareAShare) {
    const std::string root = u8(dir / "in");
    // The key is the folder relative to the root plus the base name, in lower case and without its
    // extension. These files don't exist on disk; the paths are enough.
    EXPECT_EQ(shard_key_text(u8(dir / "in" / "sub" / "Talk.MP4"), root, false), "sub/talk");
    EXPECT_EQ(shard_key_text(u8(dir / "in" / "sub" / "talk.wav"), root, false), "sub/talk");
    // A file directly in the root has "." as its folder.
    EXPECT_EQ(shard_key_text(u8(dir / "in" / "talk.wav"), root, false), "./talk");
    // With the last argument true, the folder is dropped and only the base name counts.
    EXPECT_EQ(shard_key_text(u8(dir / "in" / "sub" / "talk.wav"), root, true), "talk");
    for (int n = 2; n <= 7; ++n) {
        SCOPED_TRACE(n);
        std::vector<std::string> media;
        for (const char* name : {"a/intro.wav", "b/Intro.mp4", "c/intro.MKV"})
            media.push_back(u8(dir / "in" / name));
        int holding = 0;
        for (int k = 1; k <= n; ++k) {
            const std::size_t size = media_of_shard(media, {k, n}, root, true).size();
            EXPECT_TRUE(size == 0 || size == media.size());
            // Counts the shares that got the three files. The check above also accepts an empty
            // share, so without this count a split that lost all three would pass.
            holding += size == 0 ? 0 : 1;
        }
        EXPECT_EQ(holding, 1);
    }
}

} // namespace
} // namespace qiravox::test
