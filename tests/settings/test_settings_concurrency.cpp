/*
 * Puts the settings functions under contention from threads and from a process killed in mid-save.
 * Two writers and a raw reader check that updates are not lost and that the file can be parsed at
 * any moment. A slowed credential store shows that a plain write does not wait for another
 * thread's store call. The last test kills a saving child at random moments and compares the file
 * with the two complete versions it can hold. The first two tests move to a memory-backed
 * directory where there is one, after the fixture's setup.
 */
#include "settings/settings_format.h"
#include "settings/settings_keys.h"
#include "settings_fixture.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <stdlib.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qiravox {
namespace {

class SettingsConcurrency : public test::SettingsTest {
  protected:
    // Each save flushes to disk; on a slow disk a thousand of them take most
    // of a minute, so the lock test runs in memory where /dev/shm exists.
    void run_in_memory_directory() {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // picked.
        char name[] = "/dev/shm/qiravox-test-XXXXXX";
        // Without the memory file system the test simply stays in the fixture's directory and runs
        // slower.
        if (!std::filesystem::is_directory("/dev/shm") || !mkdtemp(name))
            return;
        m_memory_dir = name;
        std::filesystem::current_path(m_memory_dir);
    }

    void TearDown() override {
        // The base class changes back to the old working directory first, so the memory directory
        // is no longer in use when it is removed.
        test::SettingsTest::TearDown();
        if (!m_memory_dir.empty())
            std::filesystem::remove_all(m_memory_dir);
    }

  private:
    std::filesystem::path m_memory_dir;
};

TEST_F(SettingsConcurrency, TwoWritersOfDifferentKeysLoseNoUpdateAndTheFileAlwaysParses) {
    run_in_memory_directory();
    constexpr int rounds = 1000;
    std::atomic<bool> writing{true};
    std::atomic<int> bad_reads{0};
    std::atomic<int> reads{0};
    // Reads the file directly and takes no settings lock, so it sees what another process would
    // see in the middle of a save.
    std::thread reader([&] {
        while (writing) {
            std::ifstream in(CFG_FILE, std::ios::binary);
            // Before the first save there is no file yet, which does not count as a bad read.
            if (!in)
                continue;
            const std::string bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
            // With exceptions turned off, a parse failure gives a discarded value that can be
            // counted, instead of ending the reader thread.
            const SettingsMap seen = SettingsMap::parse(bytes, nullptr, false);
            if (seen.is_discarded() || !seen.is_object())
                ++bad_reads;
            ++reads;
        }
    });
    // One writer counts in a plain member; the other writes a secret each
    // round, which goes to the credential store after the file is written.
    std::thread plain([] {
        // Each round reads the number and adds one inside a single update. If the other writer's
        // save came between reading and writing, an increment could be lost and the total would
        // end below 1000.
        for (int i = 0; i < rounds; ++i)
            update_cfg([](SettingsMap& c) { c["last_model"] = c.value("last_model", 0) + 1; });
    });
    std::thread secret([] {
        for (int i = 1; i <= rounds; ++i)
            update_cfg([i](SettingsMap& c) { c["aliyun_token"] = std::to_string(i); });
    });
    plain.join();
    secret.join();
    // The reader is stopped only after both writers have finished, so it covers all of their
    // saves.
    writing = false;
    reader.join();

    const SettingsMap cfg = load_cfg();
    EXPECT_EQ(cfg["last_model"], rounds);
    EXPECT_EQ(cfg["aliyun_token"], std::to_string(rounds));
    EXPECT_EQ(bad_reads, 0) << "of " << reads << " reads";
    EXPECT_TRUE(errors().empty());
}

// A keyring waiting for its unlock prompt holds up only the thread that
// asked it: the settings lock is never held across a store call.
TEST_F(SettingsConcurrency, PanelWriteCompletesWhileAnotherThreadWaitsOnTheStore) {
    run_in_memory_directory();
    m_store->set("aliyun_token", "old");
    // The two cases hold up a different store operation each: reading secrets during a load and
    // writing one after an update.
    const struct {
        const char* name;
        std::function<void()> slow;
    } cases[] = {
        {"lookup", [] { load_cfg(); }},
        {"secret write", [] { update_cfg([](SettingsMap& c) { c["aliyun_token"] = "new"; }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Three seconds against the 100 ms allowed below: a plain write that had to wait for the
        // store would clearly miss the limit.
        m_store->set_delay(std::chrono::seconds(3));
        const int calls_before = m_store->calls_started();
        std::atomic<bool> slow_done{false};
        std::thread slow([&] {
            c.slow();
            slow_done = true;
        });
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The timing means something only once the slow thread is inside a store call, so wait
        // until one has started, for ten seconds at most.
        while (m_store->calls_started() == calls_before &&
               std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));

        const auto start = std::chrono::steady_clock::now();
        update_cfg([&](SettingsMap& cfg) { cfg["last_model"] = c.name; });
        const auto took = std::chrono::steady_clock::now() - start;
        // Read right after the timed update: had the slow thread finished already, a quick write
        // would prove nothing.
        const bool slow_was_waiting = !slow_done;
        m_store->set_delay(std::chrono::milliseconds(0));
        slow.join();

        EXPECT_TRUE(slow_was_waiting);
        EXPECT_LT(took, std::chrono::milliseconds(100))
            << std::chrono::duration_cast<std::chrono::microseconds>(took).count() << " µs";
        EXPECT_EQ(cfg_get(load_cfg(), "last_model"), c.name);
    }
    EXPECT_EQ(m_store->get("aliyun_token"), "new");
    EXPECT_TRUE(errors().empty());
}

TEST_F(SettingsConcurrency, KilledWriterNeverLeavesAPartialFile) {
    SettingsMap first = SettingsMap::object();
    SettingsMap second = SettingsMap::object();
    for (int i = 0; i < 300; ++i) {
        // The two versions differ in every value and in length, so a mixed or cut-off file equals
        // neither of them.
        first["key_" + std::to_string(i)] = "第一版-" + std::to_string(i);
        second["key_" + std::to_string(i)] = "second version, longer value " + std::to_string(i);
    }
    // Gives the first round a complete file, even if its child is killed before it has saved
    // anything.
    save_cfg(first);
    const std::string first_bytes = format_settings(first);
    const std::string second_bytes = format_settings(second);

    std::mt19937 rng(std::random_device{}());
    for (int round = 0; round < 100; ++round) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child stays in this loop until it is killed, so it cannot run on into the rest
            // of the test.
            for (;;) {
                save_cfg(second);
                save_cfg(first);
            }
        }
        // A delay of 0 to 3999 µs lets the kill land at different stages of a save from round to
        // round.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
        kill(pid, SIGKILL);
        // Once the child has been reaped it can no longer change the file that is read next.
        waitpid(pid, nullptr, 0);
        const std::string bytes = read_raw();
        ASSERT_TRUE(bytes == first_bytes || bytes == second_bytes)
            << "round " << round << ": " << bytes.size() << " bytes";
    }
}

} // namespace
} // namespace qiravox
