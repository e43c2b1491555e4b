// The workbook on a full disk: a small tmpfs in a mount namespace of the
// test's own child process, so nothing outside it sees the mount.
#include "common/app_error.h"
#include "common/text_util.h"
#include "subtitles/xlsx.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qiravox {
namespace {

std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Text that does not compress: random CJK characters, about 94 KB as a
// workbook.
std::vector<TimedText> bulky_items() {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> cp(0x4E00, 0x9FA5);
    std::vector<TimedText> items;
    for (int i = 0; i < 40; ++i) {
        std::u32string t;
        for (int k = 0; k < 1000; ++k)
            t += static_cast<char32_t>(cp(rng));
        items.push_back({double(i), double(i) + 1, utf8_encode(t)});
    }
    return items;
}

bool own_mount_namespace() {
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// In the child: a 64 KiB disk at `dir` holding an earlier workbook, then
// the bulky one. Exits 3 with the error's text on standard error when the
// write failed and left the earlier file and nothing else.
void write_on_a_full_disk(const std::filesystem::path& dir) {
    if (!own_mount_namespace() || mount("qiravox-full", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
        std::_Exit(2);
    const std::filesystem::path target = dir / "clip.xlsx";
    write_xlsx(target, {{0, 1, "早先的结果"}});
    const std::string earlier = read_bytes(target);
    try {
        write_xlsx(target, bulky_items());
    } catch (const AppError& e) {
        const bool kept = read_bytes(target) == earlier &&
                          std::distance(std::filesystem::directory_iterator(dir),
                                        std::filesystem::directory_iterator()) == 1;
        std::fprintf(stderr, "%s%s\n", e.what(), kept ? "" : " [earlier file not kept]");
        std::_Exit(kept ? 3 : 4);
    }
    std::_Exit(0);
}

// Whether a child process may have a mount namespace and a tmpfs of its own.
bool tmpfs_possible(const std::filesystem::path& dir) {
    const pid_t pid = fork();
    if (pid == 0)
        std::_Exit(own_mount_namespace() &&
                           mount("qiravox-probe", dir.c_str(), "tmpfs", 0, "size=64k") == 0
                       ? 0
                       : 1);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

TEST(XlsxDeathTest, FullDiskSaysWhatHappenedAndKeepsTheEarlierFile) {
    test::TempDir dir;
    if (!tmpfs_possible(dir.path()))
        GTEST_SKIP() << "no mount namespace for a small tmpfs";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(write_on_a_full_disk(dir.path()), ::testing::ExitedWithCode(3),
                "EXCEL 导出失败：无法写入文件 .*clip.xlsx：No space left on device");
}

} // namespace
} // namespace qiravox
