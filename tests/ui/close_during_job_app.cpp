// Helper program of test_close_during_job: in the working directory it is
// started in, it starts a job whose recognition never returns, closes the
// window while it runs and leaves through the same exit path as the
// desktop program. Prints "closing" just before the window closes.
#include "settings/credential_store.h"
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
    SegmentTranscript transcribe_segments(const std::filesystem::path&,
                                          const std::vector<SpeechSegment>&, const std::string&,
                                          const std::string&, const LogFn&, const ProgressFn&,
                                          std::stop_token) override {
        m_entered = true;
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }

  private:
    std::atomic_bool& m_entered;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    set_credential_store(std::make_shared<MemoryCredentialStore>());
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
        if (entered) {
            poll.stop();
            std::puts("closing");
            std::fflush(stdout);
            window.close();
        }
    });
    poll.start(20);
    return run_until_closed();
}
