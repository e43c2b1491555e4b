// Test fixture: a scripted recognition service. A FakeBackend outlives the
// job; its factory() builds one FakeProvider per media file, as the real
// factory does, and the backend records every construction and call.
// The provider keeps the provider contract: a stop seen before a segment
// returns the prefix handled so far as stopped, a failing segment is left
// out and counted, progress (i + 1, n) after each handled segment, (0, 1)
// and (1, 1) around the whole-file request, whose stop throws JobStopped.
// Single-threaded use.
#pragma once

#include "audio/wav_reader.h"
#include "common/app_error.h"
#include "common/stop.h"
#include "jobs/pipeline.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qiravox::test {

struct FakeCall {
    std::string op;  // "segments" or "file"
    int file_no = 0; // 0-based count of providers built before this one
    std::filesystem::path wav;
    bool wav_present = false;
    double wav_seconds = 0.0;
    std::vector<SpeechSegment> segments;
    std::string model;
    std::string language;
};

struct FakeBackend {
    // Script.
    std::optional<std::string> construct_error;    // the factory throws this
    std::function<void(int file_no)> on_recognise; // may throw or change things
    std::function<void(int file_no, int segment)> before_segment;
    std::function<bool(int file_no, int segment)> segment_fails; // no answer for it
    std::vector<TimedText> file_items = {{0.5, 1.5, "整段"}};    // whole-file answer

    // Record.
    std::vector<std::string> built;   // provider names, one per file
    std::vector<SettingsMap> configs; // the settings each provider was built from
    std::vector<FakeCall> calls;

    // The text of segment `i` of file `file_no`.
    static std::string text_of(int file_no, int i) {
        return "文件" + std::to_string(file_no) + "段" + std::to_string(i);
    }

    ProviderFactory factory();
};

class FakeProvider final : public ASRProvider {
  public:
    FakeProvider(FakeBackend& backend, int file_no) : m_backend(backend), m_file_no(file_no) {}

    Recognition transcribe_segments(const std::filesystem::path& wav_path,
                                    const std::vector<SpeechSegment>& segments,
                                    const std::string& model_name, const std::string& lang_code,
                                    const LogFn&, const ProgressFn& progress_cb,
                                    std::stop_token stop) override {
        record("segments", wav_path, segments, model_name, lang_code);
        Recognition out;
        const int n = static_cast<int>(segments.size());
        for (int i = 0; i < n; ++i) {
            if (stop.stop_requested()) {
                out.outcome = Outcome::stopped;
                return out;
            }
            if (m_backend.before_segment)
                m_backend.before_segment(m_file_no, i);
            if (m_backend.segment_fails && m_backend.segment_fails(m_file_no, i))
                ++out.failed;
            else
                out.items.push_back(
                    {segments[i].start, segments[i].end, FakeBackend::text_of(m_file_no, i)});
            if (progress_cb)
                progress_cb(i + 1, n);
        }
        if (out.failed > 0)
            out.outcome = Outcome::partial;
        return out;
    }

    Recognition transcribe_file(const std::filesystem::path& wav_path,
                                const std::string& model_name, const std::string& lang_code,
                                const LogFn&, const ProgressFn& progress_cb,
                                std::stop_token stop) override {
        record("file", wav_path, {}, model_name, lang_code);
        throw_if_stopped(stop);
        if (progress_cb)
            progress_cb(0, 1);
        if (progress_cb)
            progress_cb(1, 1);
        return {.items = m_backend.file_items};
    }

  private:
    void record(const std::string& op, const std::filesystem::path& wav,
                const std::vector<SpeechSegment>& segments, const std::string& model,
                const std::string& language) {
        FakeCall call{op,  m_file_no, wav,   std::filesystem::exists(wav),
                      0.0, segments,  model, language};
        if (call.wav_present)
            call.wav_seconds = wav_duration(wav);
        m_backend.calls.push_back(std::move(call));
        if (m_backend.on_recognise)
            m_backend.on_recognise(m_file_no);
    }

    FakeBackend& m_backend;
    int m_file_no;
};

inline ProviderFactory FakeBackend::factory() {
    return [this](const std::string& name, const SettingsMap& cfg,
                  const LogFn&) -> std::unique_ptr<ASRProvider> {
        const int file_no = static_cast<int>(built.size());
        built.push_back(name);
        configs.push_back(cfg);
        if (construct_error)
            throw AppError(*construct_error);
        return std::make_unique<FakeProvider>(*this, file_no);
    };
}

} // namespace qiravox::test
