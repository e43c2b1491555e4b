// Restores environment variables and the working directory a test changes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qiravox::test {

// Only changes made through set() and unset() are recorded; a direct setenv call is not.
class EnvGuard {
  public:
    // Remembers the directory at construction, so create the guard before changing it.
    EnvGuard() : m_cwd(std::filesystem::current_path()) {}
    ~EnvGuard() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // The error_code overload does not throw for a failed change; an exception leaving a
        // destructor would end the program.
        std::error_code ec;
        std::filesystem::current_path(m_cwd, ec);
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

    void set(const std::string& name, const std::string& value) {
        save(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        save(name);
        ::unsetenv(name.c_str());
    }

  private:
    void save(const std::string& name) {
        const char* v = std::getenv(name.c_str());
        // nullopt marks a variable that did not exist, as opposed to an empty one. The text is
        // copied because a later setenv may invalidate getenv's pointer.
        m_saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }

    std::filesystem::path m_cwd;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace qiravox::test
