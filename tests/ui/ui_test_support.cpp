/*
 * Lets desktop tests drive the main window without real dialogs, recognition or user settings.
 * Dialog calls are logged and answered from preset fields, while UiTestEnv moves process-wide
 * state (working directory, XDG_DATA_HOME, credential store) into the fixture, so it must be
 * constructed before code that reads them. The fake provider runs on settings and flags in a
 * control object that the test also holds, which lets a test hold a job mid-run and then stop it.
 */
#include "ui_test_support.h"

#include "settings/credential_store.h"
#include "support/wav_builder.h"

#include <QTest>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace qiravox::test {

void FakeDialogs::info(QWidget*, const QString& title, const QString& text) {
    calls.push_back({"info", title, text});
}

void FakeDialogs::warning(QWidget*, const QString& title, const QString& text) {
    calls.push_back({"warning", title, text});
}

void FakeDialogs::error(QWidget*, const QString& title, const QString& text) {
    calls.push_back({"error", title, text});
}

bool FakeDialogs::ask(QWidget*, const QString& title, const QString& text, const QString&,
                      const QString&) {
    calls.push_back({"ask", title, text});
    // The answer is not used up: it holds for later questions until the test changes it.
    return next_answer;
}

QStringList FakeDialogs::get_open_file_names(QWidget*, const QString& title, const QString& filter,
                                             const QString& start_dir) {
    calls.push_back({"files", title, filter, start_dir});
    return next_files;
}

QString FakeDialogs::get_open_file_name(QWidget*, const QString& title, const QString& filter,
                                        const QString& start_dir) {
    calls.push_back({"file", title, filter, start_dir});
    return next_file;
}

QString FakeDialogs::get_existing_directory(QWidget*, const QString& title,
                                            const QString& start_dir) {
    // A folder dialog has no filter, so an empty text keeps start_dir in its own field.
    calls.push_back({"dir", title, QString(), start_dir});
    return next_dir;
}

bool FakeDialogs::open_path(const QString& path) {
    calls.push_back({"open", QString(), path});
    return true;
}

UiTestEnv::UiTestEnv()
    : m_old_cwd(std::filesystem::current_path()), m_old_data_home(qgetenv("XDG_DATA_HOME")),
      m_had_data_home(qEnvironmentVariableIsSet("XDG_DATA_HOME")),
      m_store(std::make_shared<MemoryCredentialStore>()) {
    std::filesystem::current_path(m_dir.path());
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data_home().string()));
    set_credential_store(m_store);
}

void UiTestEnv::give_baidu_keys() {
    m_store->set("baidu_apikey", "test-api-key");
    m_store->set("baidu_secret", "test-secret-key");
}

UiTestEnv::~UiTestEnv() {
    // This body runs before m_dir is destroyed, so the process has already left the temporary
    // directory by then.
    std::filesystem::current_path(m_old_cwd);
    if (m_had_data_home)
        qputenv("XDG_DATA_HOME", m_old_data_home);
    else
        qunsetenv("XDG_DATA_HOME");
}

std::string read_text(const std::filesystem::path& p) {
    // Binary mode keeps line endings byte for byte; a file that cannot be opened yields an empty
    // string.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_text(const std::filesystem::path& p, const std::string& text) {
    // The temporary stream closes at the end of the statement, so a following read sees the whole
    // text.
    std::ofstream(p, std::ios::binary) << text;
}

SettingsMap read_cfg_file() {
    if (!std::filesystem::exists(CFG_FILE))
        return nullptr;
    return SettingsMap::parse(read_text(CFG_FILE));
}

std::vector<std::string> object_keys(const SettingsMap& obj) {
    std::vector<std::string> keys;
    for (const auto& item : obj.items())
        keys.push_back(item.key());
    return keys;
}

void make_tone_wav(const std::filesystem::path& out) {
    WavBuilder()
        .silence(16000)
        .tone(24000, 440, 8000)
        .silence(24000)
        .tone(24000, 660, 8000)
        .silence(16000)
        .write(out);
}

QStringList log_lines(const QString& text) {
    QStringList lines = text.split('\n');
    // Only one trailing empty entry goes: "a\n\n" gives "a" and "", while an empty text gives an
    // empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

namespace {

class FakeSegmentProvider : public ASRProvider {
  public:
    explicit FakeSegmentProvider(std::shared_ptr<FakeProviderControl> control)
        : m_control(std::move(control)) {}

    Recognition transcribe_segments(const std::filesystem::path&,
                                    const std::vector<SpeechSegment>& segments, const std::string&,
                                    const std::string&, const LogFn&, const ProgressFn& progress_cb,
                                    std::stop_token stop) override {
        Recognition out;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            m_control->entered = true;
            // Both conditions are polled every 5 ms, so clearing wait_for_stop also releases the
            // loop.
            while (m_control->wait_for_stop && !stop.stop_requested())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Checked before the item is added, so a stop during the second of three segments
            // returns one item and a single progress report, (1, 3).
            if (stop.stop_requested()) {
                out.outcome = Outcome::stopped;
                return out;
            }
            out.items.push_back(
                {segments[i].start, segments[i].end, "第" + std::to_string(i) + "段"});
            if (progress_cb)
                progress_cb(static_cast<int>(i + 1), static_cast<int>(segments.size()));
        }
        return out;
    }

  private:
    std::shared_ptr<FakeProviderControl> m_control;
};

} // namespace

ProviderFactory fake_provider_factory(std::shared_ptr<FakeProviderControl> control) {
    return [control](const std::string&, const SettingsMap& cfg, const LogFn&) {
        {
            // Tests reading last_cfg must take this mutex too, as a provider may be built on
            // another thread.
            const std::lock_guard lock(control->mutex);
            control->last_cfg = cfg;
        }
        // Raised after the settings are stored, so a test that sees the count grow finds last_cfg
        // already filled.
        control->created++;
        return std::make_unique<FakeSegmentProvider>(control);
    };
}

std::unique_ptr<MainWindow> shown_main_window(std::shared_ptr<Dialogs> dialogs,
                                              ProviderFactory factory) {
    auto window = std::make_unique<MainWindow>(std::move(dialogs), std::move(factory));
    window->show();
    window->activateWindow();
    // A timeout only warns, so tests that do not depend on focus can still run.
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the window did not become active");
    return window;
}

} // namespace qiravox::test
