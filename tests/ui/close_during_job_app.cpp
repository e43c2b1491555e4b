// Helper program of test_close_during_job: in the working directory it is
// started in, it starts a job, closes the window while the job runs and
// leaves through the same exit path as the desktop program. Without an
// argument the recognition never returns; with "extraction" the window
// closes while ffmpeg extracts (the test gives an ffmpeg that reads at the
// recording's own pace). Prints "closing" (and the id of the running ffmpeg)
// just before the window closes.
#include "settings/credential_store.h"
#include "support/processes.h"
#include "support/tmp_wav_names.h"
#include "ui/asr_tab.h"
#include "ui/main_window.h"
#include "ui/path_text.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <thread>

using namespace qiravox;
using namespace qiravox::test;

namespace {

// Recognition that ignores the stop request and never ends.
class StuckProvider : public ASRProvider {
  public:
    explicit StuckProvider(std::atomic_bool& entered) : m_entered(entered) {}
    Recognition transcribe_segments(const std::filesystem::path&, const std::vector<SpeechSegment>&,
                                    const std::string&, const std::string&, const LogFn&,
                                    const ProgressFn&, std::stop_token) override {
        m_entered = true;
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }

  private:
    std::atomic_bool& m_entered;
};

} // namespace

// True once the job is where the window is to close; `ffmpeg` gets the id
// of the running ffmpeg during an extraction.
bool job_is_running(bool extraction, const std::atomic_bool& recognising, pid_t& ffmpeg) {
    if (!extraction)
        return recognising;
    const std::vector<pid_t> found = running_children(::getpid(), "ffmpeg");
    if (found.empty() || !std::filesystem::exists(own_tmp_wav_name("talk")))
        return false;
    ffmpeg = found.front();
    return true;
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool extraction = argc > 1 && std::string(argv[1]) == "extraction";
    // The keys a Baidu job needs to start.
    const auto store = std::make_shared<MemoryCredentialStore>();
    store->set("baidu_apikey", "test-api-key");
    store->set("baidu_secret", "test-secret-key");
    set_credential_store(store);
    static std::atomic_bool entered{false};
    ProviderFactory factory = [](const std::string&, const SettingsMap&, const LogFn&) {
        return std::make_unique<StuckProvider>(entered);
    };
    MainWindow window(std::make_shared<FakeDialogs>(), factory);
    window.show();
    make_tone_wav("talk.wav");
    window.tab()->on_drop({utf8_of(std::filesystem::absolute("talk.wav"))});
    window.tab()->start_asr();

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        pid_t ffmpeg = 0;
        if (job_is_running(extraction, entered, ffmpeg)) {
            poll.stop();
            std::printf(extraction ? "closing %d\n" : "closing\n", static_cast<int>(ffmpeg));
            std::fflush(stdout);
            window.close();
        }
    });
    poll.start(20);
    return run_until_closed();
}
