// Shared set-up of the job tests: a fresh working directory (the settings
// file is read from there), an in-memory credential store, and generated
// media: 16 kHz mono WAVs whose speech the detector finds.
#pragma once

#include "settings/credential_store.h"
#include "settings/memory_credential_store.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace qiravox::test {

inline std::string u8(const std::filesystem::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

inline std::string read_text(const std::filesystem::path& p) {
    return read_bytes(p);
}

class JobTestEnv : public ::testing::Test {
  protected:
    void SetUp() override {
        m_old_cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        set_credential_store(std::make_shared<MemoryCredentialStore>());
    }
    void TearDown() override {
        std::filesystem::current_path(m_old_cwd);
        set_credential_store(nullptr);
    }

    // `bursts` 1.5 s tones between silences (1 s at each end, 1.5 s between),
    // found as that many speech segments: 6.5 s for the default two.
    std::string speech_wav(const std::filesystem::path& p, int bursts = 2) {
        std::filesystem::create_directories(p.parent_path());
        WavBuilder wav;
        wav.silence(16000);
        for (int i = 0; i < bursts; ++i)
            wav.tone(24000, 440 + 220 * i, 8000).silence(i + 1 < bursts ? 24000 : 16000);
        wav.write(p);
        return u8(p);
    }

    std::string silent_wav(const std::filesystem::path& p, std::int64_t frames) {
        std::filesystem::create_directories(p.parent_path());
        WavBuilder().silence(frames).write(p);
        return u8(p);
    }

    // Every temporary WAV left anywhere under the working directory.
    std::vector<std::filesystem::path> leftover_tmp_wavs() const {
        std::vector<std::filesystem::path> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
            if (e.path().filename().string().rfind("__tmp_", 0) == 0)
                out.push_back(e.path());
        return out;
    }

    TempDir dir;

  private:
    std::filesystem::path m_old_cwd;
};

} // namespace qiravox::test
