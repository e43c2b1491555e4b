// Recordings over the limits of one flash request, against a stand-in that
// refuses a body over 10^8 bytes of audio or over 2 hours as the service
// does, decodes what it receives with the real decoder of its format, and
// answers one utterance per ten minutes of the audio it was sent. The long
// recordings are generated once (tones with one silent second where the cut
// belongs) and kept in the build tree. A chunk the service refuses goes
// through qiravox-cli too, to the partial result it leaves.
#include "net/crypto.h"
#include "providers/doubao/doubao_asr.h"
#include "support/local_server.h"
#include "support/ogg_opus_decode.h"
#include "support/segment_service.h"
#include "support/shell_run.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <numbers>
#include <unistd.h>
#include <vector>

namespace qiravox {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct Received {
    std::string format; // "ogg" or "wav"
    std::size_t audio_bytes;
    double seconds;
};

class LongRecordingService {
  public:
    LongRecordingService()
        : m_server([this](httplib::Server& s) {
              s.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
                  answer(req, res);
              });
          }) {}

    std::string base_url() const { return m_server.base_url(); }
    std::vector<Received> received() {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    // The request, counted from 0, refused as a bad request (no retry helps).
    int refused_request = -1;

  private:
    // The text of the body's one "data" member (Base64 holds no quote nor
    // escape), left in `body` as an empty string.
    static std::string take_audio_data(std::string& body) {
        const std::string key = "\"data\":\"";
        const std::size_t from = body.find(key);
        if (from == std::string::npos)
            return {};
        const std::size_t begin = from + key.size();
        const std::size_t end = body.find('"', begin);
        std::string data = body.substr(begin, end - begin);
        body.erase(begin, end - begin);
        return data;
    }

    static void refuse(httplib::Response& res, const std::string& code, const std::string& why) {
        res.set_header("X-Api-Status-Code", code);
        res.set_header("X-Api-Message", why);
        res.set_content("{}", "application/json");
    }

    void answer(const httplib::Request& req, httplib::Response& res) {
        if (m_requests++ == refused_request)
            return refuse(res, "45000001", "请求参数无效");
        // The audio's Base64 is taken out before the rest is parsed: a JSON
        // parse of a hundred megabytes would take most of the test's time.
        std::string rest = req.body;
        const std::string data = take_audio_data(rest);
        const Json body = Json::parse(rest);
        const Json& audio = body.at("audio");
        const std::string bytes = base64_decode(data);
        Received got{audio.value("format", "wav"), bytes.size(), 0.0};
        if (got.format == "ogg") {
            const test::DecodedOpus decoded = test::decode_ogg_opus(bytes);
            if (audio.value("codec", "") != "opus" || !decoded.error.empty())
                return refuse(res, "45000151", "音频格式不正确");
            got.seconds = decoded.seconds;
        } else if (bytes.compare(0, 4, "RIFF") == 0 && !audio.contains("codec")) {
            got.seconds = static_cast<double>(bytes.size() - 44) / 32000.0;
        } else {
            return refuse(res, "45000151", "音频格式不正确");
        }
        if (got.audio_bytes > 100'000'000 || got.seconds > 7200.0)
            return refuse(res, "45000001", "音频超过 2 小时或 100 MB");
        int chunk = 0;
        {
            std::lock_guard lock(m_mutex);
            chunk = static_cast<int>(m_received.size());
            m_received.push_back(got);
        }
        Json utterances = Json::array();
        for (int k = 0; k * 600.0 + 3.0 < got.seconds; ++k) {
            const int start = k * 600000 + 1000;
            utterances.push_back(
                {{"start_time", start},
                 {"end_time", start + 2000},
                 {"text", "块" + std::to_string(chunk) + "句" + std::to_string(k)},
                 {"words", {{{"start_time", start}, {"end_time", start + 500}, {"text", "块"}}}}});
        }
        res.set_header("X-Api-Status-Code", "20000000");
        res.set_content(Json{{"result", {{"utterances", utterances}}}}.dump(), "application/json");
    }

    std::mutex m_mutex;
    std::vector<Received> m_received;
    std::atomic<int> m_requests = 0;
    test::LocalServer m_server; // last: its handler uses the members above
};

// `seconds` of a 16 kHz mono 300 Hz tone at a fifth of full scale, silent
// for one second from `quiet_at`; made once and kept beside the tests.
fs::path long_recording(int seconds, int quiet_at) {
    const fs::path dir = QIRAVOX_TEST_CACHE_DIR;
    fs::create_directories(dir);
    const fs::path wav =
        dir / ("tone-" + std::to_string(seconds) + "s-quiet-" + std::to_string(quiet_at) + ".wav");
    if (!fs::exists(wav)) {
        // 300 Hz fills a second with whole periods: one second, repeated.
        constexpr int rate = 16000;
        std::vector<std::int16_t> second(rate);
        for (int i = 0; i < rate; ++i)
            second[i] = static_cast<std::int16_t>(
                std::lround(6553 * std::sin(2 * std::numbers::pi * 300.0 * i / rate)));
        test::WavBuilder recording;
        for (int s = 0; s < seconds; ++s) {
            if (s == quiet_at)
                recording.silence(rate);
            else
                recording.samples(second);
        }
        // A part of this process's own: tests side by side may make the
        // same recording at once, and the first to finish names it.
        const fs::path part = wav.string() + ".part" + std::to_string(::getpid()) + ".wav";
        recording.write(part);
        fs::rename(part, wav);
    }
    return wav;
}

struct Outcome {
    std::vector<TimedText> items;
    std::vector<WordItem> words;
    std::vector<std::pair<int, int>> progress;
    std::vector<std::string> log;
};

Outcome recognise(const LongRecordingService& service, const fs::path& wav, UploadFormat upload) {
    ServiceSeam seam = test::seam_for(make_curl_client(), service.base_url());
    seam.request_timeout = std::chrono::seconds(600);
    seam.upload = upload;
    DoubaoASR asr({"app", "token", ""}, "极速版", "", seam);
    Outcome out;
    Recognition rec = asr.transcribe_file(
        wav, "", "自动", [&](const std::string& line) { out.log.push_back(line); },
        [&](int done, int total) { out.progress.emplace_back(done, total); }, {});
    EXPECT_TRUE(rec.complete());
    out.items = std::move(rec.items);
    out.words = rec.word_items.value_or(std::vector<WordItem>{});
    return out;
}

// Every answer's utterances, shifted by the start of its chunk, in order.
void expect_joined(const Outcome& out, const std::vector<Received>& chunks, double cut) {
    ASSERT_EQ(chunks.size(), 2u);
    std::vector<TimedText> expected;
    for (std::size_t c = 0; c < chunks.size(); ++c)
        for (int k = 0; k * 600.0 + 3.0 < chunks[c].seconds; ++k) {
            const double at = (c == 0 ? 0.0 : cut) + k * 600.0 + 1.0;
            expected.push_back({at, at + 2.0, "块" + std::to_string(c) + "句" + std::to_string(k)});
        }
    ASSERT_EQ(out.items.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(out.items[i].start, expected[i].start, 1e-6);
        EXPECT_NEAR(out.items[i].end, expected[i].end, 1e-6);
        EXPECT_EQ(out.items[i].text, expected[i].text);
        if (i > 0) {
            EXPECT_GT(out.items[i].start, out.items[i - 1].end);
        }
    }
    ASSERT_EQ(out.words.size(), expected.size());
    EXPECT_NEAR(out.words.back().start, expected.back().start, 1e-6);
    EXPECT_EQ(out.progress, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
    ASSERT_EQ(out.log.size(), 3u);
    EXPECT_EQ(out.log[0], "[DOUBAO] 录音超过单次请求的上限（2 小时或 100 MB），分 2 段发送。");
}

TEST(DoubaoLongRecording, CompressedPastTwoHoursGoesInTwoChunksCutInTheQuietBefore110Minutes) {
    // 2 h 20 min, silent at 90 min: inside the last third before 110 min.
    const fs::path wav = long_recording(8400, 5400);
    LongRecordingService service;
    const Outcome out = recognise(service, wav, UploadFormat::OggOpus);
    const auto chunks = service.received();
    ASSERT_EQ(chunks.size(), 2u);
    for (const Received& c : chunks)
        EXPECT_EQ(c.format, "ogg");
    // The cut falls in the silent second; the decoded chunks cover the recording.
    EXPECT_GE(chunks[0].seconds, 5400.0 - 0.03);
    EXPECT_LE(chunks[0].seconds, 5401.0);
    EXPECT_NEAR(chunks[0].seconds + chunks[1].seconds, 8400.0, 0.040);
    expect_joined(out, chunks, chunks[0].seconds);
}

TEST(DoubaoLongRecording, WavOverTheByteLimitIsCutBeforeIt) {
    // 55 min of WAV is 105.6 MB; 10^8 bytes hold 52 min 5 s. Silent at 45 min.
    const fs::path wav = long_recording(3300, 2700);
    LongRecordingService service;
    const Outcome out = recognise(service, wav, UploadFormat::Wav);
    const auto chunks = service.received();
    ASSERT_EQ(chunks.size(), 2u);
    for (const Received& c : chunks) {
        EXPECT_EQ(c.format, "wav");
        EXPECT_LE(c.audio_bytes, 100'000'000u);
    }
    EXPECT_GE(chunks[0].seconds, 2700.0 - 0.03);
    EXPECT_LE(chunks[0].seconds, 2701.0);
    EXPECT_NEAR(chunks[0].seconds + chunks[1].seconds, 3300.0, 1e-6);
    expect_joined(out, chunks, chunks[0].seconds);
}

TEST(DoubaoLongRecording, ARefusedChunkLeavesThePartialResultOfTheOthers) {
    test::TempDir dir;
    fs::create_directory(dir / "runtime");
    fs::create_symlink(long_recording(3300, 2700), dir / "lecture.wav");
    std::ofstream(dir / "cloud_asr_config.json")
        << Json{{"doubao_app_id", "app"}, {"doubao_access_token", "token"}}.dump();
    LongRecordingService service;
    service.refused_request = 1;
    const std::string d = dir.path().string();
    std::string output;
    test::run_shell(
        "cd " + test::shell_quoted(d) + " && env DBUS_SESSION_BUS_ADDRESS= XDG_RUNTIME_DIR=" +
            test::shell_quoted(d + "/runtime") + " QIRAVOX_DOUBAO_URL=" + service.base_url() + " " +
            test::shell_quoted(QIRAVOX_CLI_PATH) +
            " --provider 豆包语音 --format 'TXT(带时间轴)' --upload wav lecture.wav 2>&1",
        output);

    // The first 45 minutes answered: five utterances, ten minutes apart.
    ASSERT_EQ(service.received().size(), 1u) << output;
    std::string expected;
    for (int k = 0; k < 5; ++k) {
        char line[64];
        std::snprintf(line, sizeof line, "00:%02d:01,000 --> 00:%02d:03,000\t", k * 10, k * 10);
        expected += line + ("块0句" + std::to_string(k)) + "\n";
    }
    EXPECT_EQ(test::read_bytes(dir / "lecture_with_time.partial.txt"), expected) << output;
    EXPECT_FALSE(fs::exists(dir / "lecture_with_time.txt"));
    EXPECT_NE(output.find("[WARN] 第 2 块识别失败："), std::string::npos) << output;
    EXPECT_NE(output.find("[FAIL] lecture.wav：1 块识别失败，部分结果已写入"), std::string::npos)
        << output;
    EXPECT_NE(output.find("完成：成功 0，失败 1"), std::string::npos) << output;
}

} // namespace
} // namespace qiravox
