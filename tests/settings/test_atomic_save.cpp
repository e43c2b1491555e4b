/*
 * Exercises how save_cfg puts settings on disk: the modes of the file and of its temporary file,
 * and what is left when a save fails. A test runs in the fixture's empty working directory, makes
 * CFG_FILE a plain file, a directory or nothing, saves some_settings() and then checks the file,
 * the recorded errors or stray files. Resource limits, signal handlers and permission bits outlive
 * a single call, so the tests that change them put them back before checking results.
 */
#include "common/atomic_file.h"
#include "settings_fixture.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qiravox {
namespace {

namespace fs = std::filesystem;

class AtomicSave : public test::SettingsTest {
  protected:
    static SettingsMap some_settings() {
        SettingsMap map = SettingsMap::object();
        map["last_model"] = "通用中文";
        map["last_provider"] = "百度云";
        // The 300 characters push the output past the 100-byte limit of
        // WriteFailurePartWayKeepsTheOldContent, so that write cannot finish.
        map["txt_override_path"] = std::string(300, 'p');
        return map;
    }
};

TEST_F(AtomicSave, ReplacingTheFileKeepsItsPermissionsAndLeavesNoTemporaryFile) {
    write_raw("{}");
    // Mode 0640 differs from the 0600 a new file gets, so a save that ignored the old mode would
    // show.
    fs::permissions(CFG_FILE,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    save_cfg(some_settings());
    EXPECT_EQ(fs::status(CFG_FILE).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(load_cfg().dump(), some_settings().dump());
    EXPECT_TRUE(stray_files().empty());
}

TEST_F(AtomicSave, NewFileIsReadableByItsOwnerOnlyFromItsFirstByte) {
    std::vector<fs::perms> created;
    // The mode has to be read during the save, since the temporary file is gone afterwards. The
    // observer refers to a local vector and is therefore cleared before the test returns.
    set_temp_file_observer(
        [&](const fs::path& tmp) { created.push_back(fs::status(tmp).permissions()); });
    save_cfg(some_settings());
    set_temp_file_observer(nullptr);
    const fs::perms owner_rw = fs::perms::owner_read | fs::perms::owner_write;
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0], owner_rw);
    EXPECT_EQ(fs::status(CFG_FILE).permissions(), owner_rw);
}

TEST_F(AtomicSave, SettingsPathThatIsADirectoryIsReportedAndNothingIsLeft) {
    fs::create_directory(CFG_FILE);
    // The entry makes the directory non-empty, so a plain remove cannot clear it out of the way.
    std::ofstream(fs::path(CFG_FILE) / "keep") << "x";
    EXPECT_TRUE(load_cfg().empty());
    EXPECT_TRUE(errors().empty());

    save_cfg(some_settings());
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(errors()[0].find(CFG_FILE), std::string::npos) << errors()[0];
    EXPECT_TRUE(fs::is_directory(CFG_FILE));
    EXPECT_TRUE(stray_files().empty());
}

// A full disk, simulated with the file-size limit: the write of the
// temporary file fails part-way.
TEST_F(AtomicSave, WriteFailurePartWayKeepsTheOldContent) {
    const std::string old = "{\n  \"last_model\": \"旧\"\n}";
    write_raw(old);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ ends the process by default; once it is ignored, a write beyond the limit fails with
    // EFBIG instead.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit drops, so it can be raised again without privileges. The old content is
    // 25 bytes and would fit; the new one exceeds 300.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    save_cfg(some_settings());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(errors()[0].find(std::strerror(EFBIG)), std::string::npos) << errors()[0];
    EXPECT_EQ(read_raw(), old);
    EXPECT_TRUE(stray_files().empty());
}

// Permission bits do not stop root, so the save runs in a child process that
// gives up root first. Exit codes: 0 reported, 1 not reported, 3 no drop.
int save_as_unprivileged_child(const SettingsMap& map) {
    // The child's memory is its own copy, so what its handler collects reaches the parent only
    // through the exit code.
    const pid_t pid = fork();
    if (pid == 0) {
        // The group goes first: after setuid the process may no longer change it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        std::string reported;
        set_save_error_handler([&](const std::string& m) { reported += m; });
        save_cfg(map);
        _exit(reported.find(std::strerror(EACCES)) != std::string::npos ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives -1, which matches none of the exit codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(AtomicSave, ReadOnlyFileOrDirectoryKeepsTheOldContentAndReportsTheError) {
    const std::string old = "{\n  \"last_model\": \"旧\"\n}";
    struct Case {
        const char* name;
        fs::perms dir;
        fs::perms file;
    };
    // In the first case the directory allows a rename over the file, so the file's own mode must
    // stop the save; in the second the file is writable but no temporary file can be created
    // beside it. The others bits apply to a child that dropped root, the owner bits to an ordinary
    // user's run.
    const Case cases[] = {
        {"read-only file", fs::perms::all, fs::perms::owner_read | fs::perms::others_read},
        {"read-only directory",
         fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
             fs::perms::others_exec,
         fs::perms::all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::permissions(m_dir.path(), fs::perms::all);
        write_raw(old);
        fs::permissions(CFG_FILE, c.file);
        fs::permissions(m_dir.path(), c.dir);
        const int result = save_as_unprivileged_child(some_settings());
        fs::permissions(m_dir.path(), fs::perms::all);
        if (result == 3)
            GTEST_SKIP() << "cannot drop root privileges to test permission bits";
        EXPECT_EQ(result, 0) << "the error was not reported as permission denied";
        EXPECT_EQ(read_raw(), old);
        EXPECT_TRUE(stray_files().empty());
    }
}

TEST_F(AtomicSave, ErrorIsReportedAfterTheSettingsLockIsReleased) {
    fs::create_directory(CFG_FILE);
    std::future_status other_thread = std::future_status::deferred;
    // The load runs on a second thread because a recursive lock would let the saving thread in
    // again. A blocked load yields timeout after ten seconds, and a handler that never ran leaves
    // deferred; both fail the check. The shared promise stays alive for the detached thread even
    // if the wait gives up.
    set_save_error_handler([&](const std::string&) {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> loaded = done->get_future();
        std::thread([done] {
            load_cfg();
            done->set_value();
        }).detach();
        other_thread = loaded.wait_for(std::chrono::seconds(10));
    });
    save_cfg(some_settings());
    EXPECT_EQ(other_thread, std::future_status::ready);
}

TEST_F(AtomicSave, WithoutAHandlerTheErrorGoesToStandardError) {
    fs::create_directory(CFG_FILE);
    set_save_error_handler(nullptr);
    testing::internal::CaptureStderr();
    save_cfg(some_settings());
    const std::string printed = testing::internal::GetCapturedStderr();
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(printed.rfind("保存失败：", 0), 0u) << printed;
    EXPECT_NE(printed.find(CFG_FILE), std::string::npos) << printed;
}

} // namespace
} // namespace qiravox
