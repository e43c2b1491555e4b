// Fixtures of the desktop tests: scripted dialogs, a private working
// directory with an in-memory credential store, settings file helpers,
// generated media and a fake recognition provider.
#pragma once

#include "jobs/pipeline.h"
#include "settings/memory_credential_store.h"
#include "support/temp_dir.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qiravox::test {

struct DialogCall {
    QString kind; // "info", "warning", "error", "ask", "files", "file", "dir", "open"
    QString title;
    QString text;        // message text, the file dialog's filter, or the path opened
    QString start_dir{}; // where a file dialog opened
};

// Records every dialog; file dialogs answer from the next_* members.
class FakeDialogs : public Dialogs {
  public:
    void info(QWidget*, const QString& title, const QString& text) override;
    void warning(QWidget*, const QString& title, const QString& text) override;
    void error(QWidget*, const QString& title, const QString& text) override;
    bool ask(QWidget*, const QString& title, const QString& text, const QString& yes,
             const QString& no) override;
    QStringList get_open_file_names(QWidget*, const QString& title, const QString& filter,
                                    const QString& start_dir) override;
    QString get_open_file_name(QWidget*, const QString& title, const QString& filter,
                               const QString& start_dir) override;
    QString get_existing_directory(QWidget*, const QString& title,
                                   const QString& start_dir) override;
    bool open_path(const QString& path) override;

    std::vector<DialogCall> calls;
    QStringList next_files;
    QString next_file;
    QString next_dir;
    bool next_answer = true; // the answer of the next questions
};

// A fresh temporary working directory (the settings file lives in the
// working directory), an empty in-memory credential store, and a data
// folder of its own (XDG_DATA_HOME, where job logs go), for one test.
class UiTestEnv {
  public:
    UiTestEnv();
    ~UiTestEnv();
    UiTestEnv(const UiTestEnv&) = delete;
    UiTestEnv& operator=(const UiTestEnv&) = delete;

    const std::filesystem::path& dir() const { return m_dir.path(); }
    // XDG_DATA_HOME while the environment lives.
    std::filesystem::path data_home() const { return m_dir.path() / "data-home"; }
    MemoryCredentialStore& secrets() { return *m_store; }
    // Stores the keys a Baidu job needs, so that its start is not refused.
    void give_baidu_keys();

  private:
    TempDir m_dir;
    std::filesystem::path m_old_cwd;
    QByteArray m_old_data_home;
    bool m_had_data_home = false;
    std::shared_ptr<MemoryCredentialStore> m_store;
};

// The settings file as JSON text parsed in file order; null when absent.
SettingsMap read_cfg_file();
std::string read_text(const std::filesystem::path& p);
void write_text(const std::filesystem::path& p, const std::string& text);
std::vector<std::string> object_keys(const SettingsMap& obj);

// A 16 kHz mono WAV with two tones apart: two speech segments.
void make_tone_wav(const std::filesystem::path& out);

// Lines of a log text, without the final empty one.
QStringList log_lines(const QString& text);

// A segment-wise provider: one item "第{i}段" per segment with a progress
// report after each. With `wait_for_stop` it blocks in the first segment
// until the stop query answers true.
struct FakeProviderControl {
    std::atomic_bool wait_for_stop{false};
    std::atomic_bool entered{false};
    std::atomic_int created{0};
    // The settings the last provider was built from.
    std::mutex mutex;
    SettingsMap last_cfg;
};
ProviderFactory fake_provider_factory(std::shared_ptr<FakeProviderControl> control);

// A main window, shown and (where the platform lets it) active, so that keys
// and focus reach it as a user's would.
std::unique_ptr<MainWindow> shown_main_window(std::shared_ptr<Dialogs> dialogs,
                                              ProviderFactory factory);

} // namespace qiravox::test
