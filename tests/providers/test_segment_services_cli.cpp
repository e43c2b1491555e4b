// qiravox-cli with the segment-wise services end to end: minutes of
// continuous speech (espeak-ng without pauses, sped up and mixed with noise)
// against local stand-ins that refuse audio over 60 s as the services do; a
// recording that is loud throughout; refused keys beside an earlier result;
// a piece that the service never answers. The child runs without a
// reachable credential store, so the keys are plain settings members.
#include "audio/ffmpeg.h"
#include "audio/segmenter.h"
#include "audio/wav_reader.h"
#include "audio/wav_segment.h"
#include "net/crypto.h"
#include "support/local_server.h"
#include "support/shell_run.h"
#include "support/temp_dir.h"
#include "test_baidu_service.h"
#include "test_tencent_service.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <sstream>

namespace qiravox {
namespace {

using Json = nlohmann::ordered_json;

// 16000 samples of 2 bytes each.
constexpr std::size_t BYTES_PER_SECOND = 32000; // 16 kHz mono 16-bit
const std::string TIMED = "TXT(带时间轴)";

// Reads the bytes unchanged, so results can be compared exactly. A file that cannot be opened
// reads as an empty string.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One piece of audio a stand-in received, and what it answered.
struct Heard {
    // Bare samples without a WAV header, so that pieces can be joined and compared.
    std::string pcm;
    std::string text;
};

// The Aliyun short-sentence gateway as far as the client can tell: one
// token, raw PCM, refusals in the service's shape.
class AliyunGatewayStandIn {
  public:
    static inline const std::string TOKEN = "nls-token-good";

    AliyunGatewayStandIn()
        : m_server([this](httplib::Server& s) {
              s.Post("/stream/v1/asr", [this](const httplib::Request& req, httplib::Response& res) {
                  res.set_content(answer(req, res).dump(), "application/json");
              });
          }) {}

    std::string base_url() const { return m_server.base_url(); }
    // Counts refused requests too, whereas heard() lists only the accepted ones.
    int answered() const { return m_answered; }
    // Returns a copy made under the lock, since the server's threads append to the list.
    std::vector<Heard> heard() {
        std::lock_guard lock(m_mutex);
        return m_heard;
    }

  private:
    // Checks the token first, then the length, and records the piece only when both pass, so
    // refused audio never takes a number.
    Json answer(const httplib::Request& req, httplib::Response& res) {
        ++m_answered;
        const std::string token = req.get_header_value("X-NLS-Token");
        if (token != TOKEN) {
            res.status = 400;
            return {{"status", 40000001},
                    {"message", "Meta:ACCESS_DENIED:The token '" + token + "' is invalid!"}};
        }
        // The bound is 1,920,000 bytes; a piece of exactly 60 s still passes.
        if (req.body.size() > 60 * BYTES_PER_SECOND) {
            res.status = 400;
            return {{"status", 41010104}, {"message", "TOO_LONG_SPEECH"}};
        }
        // Numbering and appending share one lock, so the number in the text is the piece's
        // position in m_heard, counted from 0.
        std::lock_guard lock(m_mutex);
        const std::string text = "第" + std::to_string(m_heard.size()) + "段";
        m_heard.push_back({req.body, text});
        return {{"task_id", "t"}, {"result", text}, {"status", 20000000}, {"message", "SUCCESS"}};
    }

    std::atomic<int> m_answered = 0;
    std::mutex m_mutex;
    std::vector<Heard> m_heard;
    test::LocalServer m_server; // last: its handler uses the members above
};

// One service as the test drives it: its stand-in, the settings and
// environment that point qiravox-cli at it, and what it heard.
struct Service {
    std::string provider;
    std::function<Json(bool good_keys)> settings;
    // One or more NAME=value words, placed unquoted in the shell command so that env sees them
    // separately.
    std::string env;
    std::function<std::vector<Heard>()> heard;
    std::function<int()> recognition_requests; // refused ones included
    std::string refusal;                       // part of the message of refused keys
};

// The stand-ins live as long as the fixture; `baidu_script` answers Baidu's
// recognition requests (by default "第{i}句").
class Services {
  public:
    explicit Services(test::BaiduService::Script baidu_script = {})
        : m_baidu(std::move(baidu_script)) {}

    // The order matters, as tests pick Baidu by index 0 and Tencent by index 1. Several lambdas
    // refer to this object's members, so a Service must not be used after its Services is gone.
    std::vector<Service> all() {
        return {
            {"百度云",
             [](bool good) {
                 // Bad keys differ in the secret alone; the id and API key stay right.
                 return Json{{"baidu_appid", "10001"},
                             {"baidu_apikey", test::API_KEY},
                             {"baidu_secret", good ? test::SECRET : "sk-wrong"}};
             },
             "QIRAVOX_BAIDU_OAUTH_URL=" + m_baidu.base_url() +
                 " QIRAVOX_BAIDU_ASR_URL=" + m_baidu.base_url(),
             [this] {
                 // The texts are rebuilt from the position and match the answers only under the
                 // default script. A test with its own script must compare against its own texts.
                 std::vector<Heard> out;
                 for (const auto& r : m_baidu.received())
                     out.push_back({r.pcm, "第" + std::to_string(out.size()) + "句"});
                 return out;
             },
             [this] { return static_cast<int>(m_baidu.received().size()); },
             "百度云鉴权失败，请检查 API Key 和 Secret Key：Client authentication failed"},
            {"腾讯云",
             [](bool good) {
                 return Json{{"tencent_secretid", test::SECRET_ID},
                             {"tencent_secretkey", good ? test::SECRET_KEY : "sk-wrong"}};
             },
             "QIRAVOX_TENCENT_URL=" + m_tencent.base_url(),
             [this] {
                 std::vector<Heard> out;
                 // The 44 bytes cut off after decoding are the WAV header, which leaves the
                 // samples. The expected text repeats the request's own UsrAudioKey.
                 for (const auto& params : m_tencent.requests())
                     out.push_back({base64_decode(params.at("Data").get<std::string>()).substr(44),
                                    "识别 " + params.at("UsrAudioKey").get<std::string>()});
                 return out;
             },
             [this] { return m_tencent.answered(); },
             "腾讯云鉴权失败：The provided credentials could not be validated."},
            {"阿里云",
             [](bool good) {
                 // The gateway puts the refused token into its message, so the *** in the refusal
                 // below also checks that the client masks it.
                 return Json{{"aliyun_appkey", "app-1"},
                             {"aliyun_token", good ? AliyunGatewayStandIn::TOKEN : "stale"}};
             },
             "QIRAVOX_ALIYUN_GATEWAY_URL=" + m_aliyun.base_url(),
             [this] { return m_aliyun.heard(); }, [this] { return m_aliyun.answered(); },
             "阿里云鉴权失败：Meta:ACCESS_DENIED:The token '***' is invalid!"},
        };
    }

  private:
    test::BaiduService m_baidu;
    test::TencentService m_tencent;
    AliyunGatewayStandIn m_aliyun;
};

// The pieces are compared with the segments' samples byte for byte, which
// the WAV upload carries as they are.
Json as_wav(Json settings) {
    settings["upload_audio"] = "wav";
    return settings;
}

struct Line {
    double start;
    double end;
    std::string text;
};

// Takes four groups from `first` on: hours, minutes, seconds, milliseconds. 00:01:02,500 gives
// 62.5.
double clock_seconds(const std::smatch& m, int first) {
    return std::stoi(m[first]) * 3600 + std::stoi(m[first + 1]) * 60 + std::stoi(m[first + 2]) +
           std::stoi(m[first + 3]) / 1000.0;
}

// Groups 1 to 4 are the start, 5 to 8 the end and 9 the text after the tab. A line of another
// shape fails the test but does not stop the parsing, so each bad line is reported.
std::vector<Line> timed_lines(const std::string& content) {
    static const std::regex line_re(
        R"((\d\d):(\d\d):(\d\d),(\d\d\d) --> (\d\d):(\d\d):(\d\d),(\d\d\d)\t(.*))");
    std::vector<Line> out;
    std::istringstream in(content);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, line_re))
            out.push_back({clock_seconds(m, 1), clock_seconds(m, 5), m[9]});
        else
            ADD_FAILURE() << "not a timed line: " << line;
    }
    return out;
}

class SegmentServicesCli : public ::testing::Test {
  protected:
    // About three minutes of speech without a pause long enough for the
    // detector: espeak-ng without word gaps, 25 % faster, with pink noise.
    static void SetUpTestSuite() {
        s_assets = new test::TempDir;
        std::mt19937 rng(11);
        const std::vector<std::string> words = {
            "the", "quick", "brown",  "fox",   "jumps",   "over",  "a",     "lazy",
            "dog", "while", "seven",  "quiet", "wizards", "hum",   "about", "jazz",
            "in",  "the",   "market", "near",  "the",     "river", "bank",  "today"};
        std::string text;
        for (int i = 0; i < 1100; ++i)
            text +=
                words[std::uniform_int_distribution<std::size_t>(0, words.size() - 1)(rng)] + " ";
        std::ofstream(*s_assets / "text.txt") << text;
        const std::string dir = test::shell_quoted(s_assets->path().string());
        const std::string script =
            "cd " + dir +
            " && espeak-ng -v en -s 260 -g 0 -f text.txt -w raw.wav"
            " && sox raw.wav -r 16000 -c 1 fast.wav tempo 1.25"
            " && sox fast.wav -p synth pinknoise vol 0.05 | sox -m fast.wav - lecture.wav"
            " && sox -n -r 16000 -c 1 noise.wav synth 100 whitenoise vol 0.5";
        std::string out;
        ASSERT_EQ(test::run_shell("(" + script + ") 2>&1", out), 0) << out;
    }
    static void TearDownTestSuite() {
        delete s_assets;
        s_assets = nullptr;
    }

    // Copies asset `name` beside the run and returns its path.
    std::filesystem::path media(const std::string& name) {
        // copy_file throws if the target exists, so a test can call this once per name.
        std::filesystem::copy_file(*s_assets / name, m_dir / name);
        return m_dir / name;
    }

    // One request at a time: the stand-ins number their answers and record
    // the pieces in the order the requests arrive.
    int run_cli(const Service& service, Json cfg, const std::filesystem::path& media) {
        cfg["max_parallel_requests"] = 1;
        std::ofstream(m_dir / "cloud_asr_config.json") << cfg.dump(2);
        std::string out;
        const int rc = test::run_shell(
            "cd " + test::shell_quoted(m_dir.path().string()) +
                " && env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR=" +
                test::shell_quoted(m_dir.path().string()) + " " + service.env + " " +
                test::shell_quoted(QIRAVOX_CLI_PATH) + " --provider " +
                test::shell_quoted(service.provider) + " --format " + test::shell_quoted(TIMED) +
                " " + test::shell_quoted(media.filename().string()) + " 2>&1",
            out);
        m_log = out;
        return rc;
    }

    // The samples of the detector's segments of `media`, as the job sees
    // them: the same extraction and segmentation, read back.
    std::vector<std::string> segment_audio(const std::filesystem::path& media,
                                           std::vector<SpeechSegment>& segments) {
        const auto wav = m_dir / "own.wav";
        extract_wav_16k_mono(media, wav);
        segments = segment_wav_for_srt(wav);
        // With no segment found, the whole recording counts as one.
        if (segments.empty())
            segments.push_back({0.0, wav_duration(wav)});
        WavReader wf(wav);
        std::vector<std::string> out;
        // The reader takes a start and a length, not an end.
        for (const SpeechSegment& s : segments)
            out.push_back(_read_pcm_segment_from_wav(wf, s.start, s.end - s.start));
        return out;
    }

    // Every piece within the limit, the pieces end to end the segments'
    // samples, and one timed line per piece carrying its answer, the lines
    // meeting end to start inside each segment.
    void expect_pieces_cover(const std::vector<SpeechSegment>& segments,
                             const std::vector<std::string>& segment_pcm,
                             const std::vector<Heard>& heard, const std::vector<Line>& lines) {
        std::string sent;
        for (const Heard& h : heard) {
            EXPECT_LE(h.pcm.size(), 45 * BYTES_PER_SECOND);
            sent += h.pcm;
        }
        std::string expected;
        for (const std::string& pcm : segment_pcm)
            expected += pcm;
        EXPECT_EQ(sent.size(), expected.size());
        // Compared as a bool so that a mismatch does not print megabytes of samples; the sizes
        // above give the first hint. Joining the pieces in order exposes gaps, overlaps and swaps
        // alike.
        EXPECT_TRUE(sent == expected) << "the pieces differ from the segments' samples";

        // Must stop here on a mismatch, because the last loop indexes both lists with the same i.
        ASSERT_EQ(lines.size(), heard.size());
        std::size_t k = 0;
        for (const SpeechSegment& seg : segments) {
            SCOPED_TRACE("segment " + std::to_string(seg.start));
            ASSERT_LT(k, lines.size());
            EXPECT_NEAR(lines[k].start, seg.start, 0.0015);
            while (k + 1 < lines.size() && std::abs(lines[k].end - seg.end) > 0.0015) {
                EXPECT_NEAR(lines[k + 1].start, lines[k].end, 0.0015);
                ++k;
            }
            EXPECT_NEAR(lines[k].end, seg.end, 0.0015);
            ++k;
        }
        // Lines left over here would belong to no segment.
        EXPECT_EQ(k, lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].text, heard[i].text);
    }

    static test::TempDir* s_assets;
    // New for each test, unlike s_assets, which the suite shares.
    test::TempDir m_dir;
    std::string m_log;
};

test::TempDir* SegmentServicesCli::s_assets = nullptr;

TEST_F(SegmentServicesCli, MinutesOfContinuousSpeechGoInPiecesTheServicesTake) {
    Services services;
    for (const Service& service : services.all()) {
        SCOPED_TRACE(service.provider);
        const auto lecture = m_dir / "lecture.wav";
        std::filesystem::remove(lecture);
        std::filesystem::copy_file(*s_assets / "lecture.wav", lecture);
        std::vector<SpeechSegment> segments;
        const auto segment_pcm = segment_audio(lecture, segments);
        const bool too_long_for_the_services = std::any_of(
            segments.begin(), segments.end(), [](const auto& s) { return s.end - s.start > 60.0; });
        ASSERT_TRUE(too_long_for_the_services) << "the recording no longer holds long speech";

        ASSERT_EQ(run_cli(service, as_wav(service.settings(true)), lecture), 0) << m_log;

        EXPECT_NE(m_log.find("[DONE] lecture.wav → "), std::string::npos) << m_log;
        EXPECT_NE(m_log.find("秒的语音段已在最安静处切开"), std::string::npos) << m_log;
        expect_pieces_cover(segments, segment_pcm, service.heard(),
                            timed_lines(read_file(m_dir / "lecture_with_time.txt")));
        std::filesystem::remove(m_dir / "lecture_with_time.txt");
    }
}

TEST_F(SegmentServicesCli, ALoudRecordingWithoutPausesIsCutTheSameWay) {
    Services services;
    const Service service = services.all()[1];
    const auto noise = media("noise.wav");
    std::vector<SpeechSegment> segments;
    const auto segment_pcm = segment_audio(noise, segments);

    ASSERT_EQ(run_cli(service, as_wav(service.settings(true)), noise), 0) << m_log;

    EXPECT_NE(m_log.find("[INFO] 发现语音段 1 段。"), std::string::npos) << m_log;
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].start, 0.0);
    EXPECT_NEAR(segments[0].end, 100.0, 0.01);
    expect_pieces_cover(segments, segment_pcm, service.heard(),
                        timed_lines(read_file(m_dir / "noise_with_time.txt")));
}

TEST_F(SegmentServicesCli, RefusedKeysFailTheFileAndKeepTheEarlierResult) {
    const auto lecture = media("lecture.wav");
    const std::string earlier = "00:00:01,000 --> 00:00:02,000\t早先的完整结果\n";
    Services services;
    for (const Service& service : services.all()) {
        SCOPED_TRACE(service.provider);
        // Written again in each round, so every service starts from the same earlier result.
        std::ofstream(m_dir / "lecture_with_time.txt", std::ios::binary) << earlier;

        EXPECT_EQ(run_cli(service, service.settings(false), lecture), 1);

        EXPECT_NE(m_log.find("[FAIL] lecture.wav：" + service.refusal), std::string::npos) << m_log;
        // The earlier result must survive byte for byte, and with nothing recognised no partial
        // file may appear either.
        EXPECT_EQ(read_file(m_dir / "lecture_with_time.txt"), earlier);
        EXPECT_FALSE(std::filesystem::exists(m_dir / "lecture_with_time.partial.txt"));
        EXPECT_LE(service.recognition_requests(), 1); // no further piece was sent
        // Covers the wrong Baidu and Tencent secrets; Aliyun's wrong token is a different word,
        // checked through the masked refusal.
        EXPECT_EQ(m_log.find("sk-wrong"), std::string::npos);
    }
}

TEST_F(SegmentServicesCli, APieceTheServiceNeverAnswersLeavesAPartialResult) {
    // The second piece's audio is refused every time it is sent (a permanent
    // answer: 3307, a back-end error, is asked again).
    Services services([](int i) -> Json {
        if (i == 1)
            return {{"err_no", 3309}, {"err_msg", "wav data error."}};
        return {{"err_no", 0}, {"result", {"第" + std::to_string(i) + "句"}}};
    });
    const Service service = services.all()[0];
    const auto lecture = media("lecture.wav");
    const std::string earlier = "00:00:01,000 --> 00:00:02,000\t早先的完整结果\n";
    std::ofstream(m_dir / "lecture_with_time.txt", std::ios::binary) << earlier;

    EXPECT_EQ(run_cli(service, service.settings(true), lecture), 1);

    const std::string partial = "lecture_with_time.partial.txt";
    EXPECT_NE(m_log.find("[FAIL] lecture.wav：1 个语音段识别失败，部分结果已写入 " + partial),
              std::string::npos)
        << m_log;
    const std::regex failed_piece(
        R"(\[WARN\] 第 2 段（[0-9.]+–[0-9.]+）识别失败：.*"err_no":3309)");
    EXPECT_TRUE(std::regex_search(m_log, failed_piece)) << m_log;
    EXPECT_EQ(read_file(m_dir / "lecture_with_time.txt"), earlier);
    const auto lines = timed_lines(read_file(m_dir / partial));
    const auto heard = service.heard();
    ASSERT_GE(heard.size(), 3u);
    ASSERT_EQ(lines.size(), heard.size() - 1);
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].text, "第" + std::to_string(i == 0 ? 0 : i + 1) + "句");
}

} // namespace
} // namespace qiravox
