// A fresh directory under the system temp folder, removed with its content.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace qiravox::test {

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        for (;;) {
            m_path = std::filesystem::temp_directory_path() /
                     ("qiravox-test-" + std::to_string(rd()));
            // False means the name already exists, so the loop draws another number and never
            // adopts a directory it did not create. Other failures throw.
            if (std::filesystem::create_directory(m_path))
                break;
        }
    }
    ~TempDir() {
        std::error_code ec;
        // A test may have taken away rights on the directory itself; without them its entries
        // could not be listed or removed. The error code keeps the destructor from throwing.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

} // namespace qiravox::test
