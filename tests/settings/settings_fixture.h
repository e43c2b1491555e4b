// Runs each settings test in its own empty working directory (the settings
// file is relative to it) with an in-memory credential store and handlers
// that record the save errors and the damaged-file messages.
#pragma once

#include "settings/memory_credential_store.h"
#include "settings/settings_file.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace qiravox::test {

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_old_cwd = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        m_store = std::make_shared<MemoryCredentialStore>();
        set_credential_store(m_store);
        set_save_error_handler([this](const std::string& message) {
            std::lock_guard lock(m_errors_mutex);
            m_errors.push_back(message);
        });
        set_damaged_file_handler([this](const std::string& message) {
            std::lock_guard lock(m_errors_mutex);
            m_damaged_notices.push_back(message);
        });
    }

    void TearDown() override {
        set_save_error_handler(nullptr);
        set_damaged_file_handler(nullptr);
        set_credential_store(nullptr);
        set_settings_path(CFG_FILE);
        std::filesystem::current_path(m_old_cwd);
    }

    std::vector<std::string> errors() {
        std::lock_guard lock(m_errors_mutex);
        return m_errors;
    }

    std::vector<std::string> damaged_notices() {
        std::lock_guard lock(m_errors_mutex);
        return m_damaged_notices;
    }

    static void write_raw(const std::string& bytes) {
        std::ofstream(CFG_FILE, std::ios::binary) << bytes;
    }

    static std::string read_raw() {
        std::ifstream in(CFG_FILE, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Files in the working directory other than the settings file: a failed or
    // finished save must not leave its temporary file behind.
    std::vector<std::string> stray_files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path())) {
            if (entry.path().filename() != CFG_FILE)
                names.push_back(entry.path().filename().string());
        }
        return names;
    }

    TempDir m_dir;
    std::shared_ptr<MemoryCredentialStore> m_store;

  private:
    std::filesystem::path m_old_cwd;
    std::mutex m_errors_mutex;
    std::vector<std::string> m_errors;
    std::vector<std::string> m_damaged_notices;
};

// The platform's line break of a text file written by the system.
inline std::string text_lines(std::string text) {
#ifdef _WIN32
    std::string crlf;
    for (const char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
#else
    return text;
#endif
}

} // namespace qiravox::test
