#include "settings/settings_format.h"
#include "settings_fixture.h"

#include <atomic>
#include <chrono>
#include <csignal>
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
        char name[] = "/dev/shm/qiravox-test-XXXXXX";
        if (!std::filesystem::is_directory("/dev/shm") || !mkdtemp(name))
            return;
        m_memory_dir = name;
        std::filesystem::current_path(m_memory_dir);
    }

    void TearDown() override {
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
    std::thread reader([&] {
        while (writing) {
            std::ifstream in(CFG_FILE, std::ios::binary);
            if (!in)
                continue;
            const std::string bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
            const SettingsMap seen = SettingsMap::parse(bytes, nullptr, false);
            if (seen.is_discarded() || !seen.is_object())
                ++bad_reads;
            ++reads;
        }
    });
    // One writer counts in a plain member, the other in a secret, so both the
    // file and the credential store are covered by the lock.
    std::thread plain([] {
        for (int i = 0; i < rounds; ++i)
            update_cfg([](SettingsMap& c) { c["last_model"] = c.value("last_model", 0) + 1; });
    });
    std::thread secret([] {
        for (int i = 0; i < rounds; ++i) {
            update_cfg([](SettingsMap& c) {
                const int n = std::stoi(c.value("aliyun_token", std::string("0")));
                c["aliyun_token"] = std::to_string(n + 1);
            });
        }
    });
    plain.join();
    secret.join();
    writing = false;
    reader.join();

    const SettingsMap cfg = load_cfg();
    EXPECT_EQ(cfg["last_model"], rounds);
    EXPECT_EQ(cfg["aliyun_token"], std::to_string(rounds));
    EXPECT_EQ(bad_reads, 0) << "of " << reads << " reads";
    EXPECT_TRUE(errors().empty());
}

TEST_F(SettingsConcurrency, KilledWriterNeverLeavesAPartialFile) {
    SettingsMap first = SettingsMap::object();
    SettingsMap second = SettingsMap::object();
    for (int i = 0; i < 300; ++i) {
        first["key_" + std::to_string(i)] = "第一版-" + std::to_string(i);
        second["key_" + std::to_string(i)] = "second version, longer value " + std::to_string(i);
    }
    save_cfg(first);
    const std::string first_bytes = format_settings(first);
    const std::string second_bytes = format_settings(second);

    std::mt19937 rng(std::random_device{}());
    for (int round = 0; round < 100; ++round) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (;;) {
                save_cfg(second);
                save_cfg(first);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        const std::string bytes = read_raw();
        ASSERT_TRUE(bytes == first_bytes || bytes == second_bytes)
            << "round " << round << ": " << bytes.size() << " bytes";
    }
}

} // namespace
} // namespace qiravox
