// qiravox-cli --provider 豆包语音 end to end: real ffmpeg extraction of a
// generated recording, the real curl client and a local stand-in of the
// service. The child runs with no reachable credential store (no D-Bus
// session bus), so the secrets are plain members of the settings file.
#include "jobs/start_messages.h"
#include "net/crypto.h"
#include "providers/doubao/doubao_protocol.h"
#include "support/ogg_opus_decode.h"
#include "support/shell_run.h"
#include "support/temp_dir.h"
#include "support/tmp_wav_names.h"
#include "support/wav_builder.h"
#include "test_doubao_server.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <thread>

namespace qiravox {
namespace {

using test::DoubaoServer;
using test::ScriptedAnswer;

constexpr const char* TOKEN = "cli-token-secret";
constexpr const char* API_KEY = "cli-api-key-secret";

// The blanks around 第一句 must not reach the subtitles. Only the first utterance has words, and they
// end at 900 ms while the utterance runs to 1705 ms, so a cue timed by the words would show up in
// the comparison.
const std::string ANSWER = R"({"result":{"utterances":[
    {"start_time":500,"end_time":1705,"text":" 第一句 ","words":[{"start_time":500,"end_time":900,"text":"第"}]},
    {"start_time":2000,"end_time":3250,"text":"第二句"}]}})";

// Runs the program as a child process inside a temporary directory that holds the recording, the
// settings file and the output, so each test starts without leftovers of another one.
class DoubaoCliTest : public ::testing::Test {
  protected:
    DoubaoCliTest() {
        // At 44100 Hz the parts last 0.5 s, 2 s and 1 s, 3.5 s together, the length that later
        // checks rely on. Rate and channel count both differ from the 16 kHz mono that is
        // uploaded, so the extraction has to convert.
        test::WavBuilder(44100, 2)
            .silence(22050)
            .tone(88200, 440.0, 8000)
            .silence(44100)
            .write(m_dir / "talk.wav");
        std::filesystem::create_directory(m_dir / "runtime");
    }

    // The old console's APP ID and Access Token, unless other credentials
    // are given.
    void write_settings(const std::string& mode,
                        nlohmann::ordered_json credentials = {{"doubao_app_id", "cli-app"},
                                                              {"doubao_access_token", TOKEN}}) {
        // The credentials were passed by value, so adding the mode leaves the caller's object as
        // it was. A second call in one test replaces the whole file, including credentials it no
        // longer names.
        credentials["doubao_service_mode"] = mode;
        std::ofstream(m_dir / "cloud_asr_config.json") << credentials.dump(2);
    }

    // Returns the exit code and collects both output streams, merged by 2>&1. The cd makes the
    // relative file names and the settings file resolve inside m_dir. The extra text goes into the
    // shell command as it is, so the caller has to quote an argument with parentheses. It follows
    // the fixed options, which lets a test name another format.
    int run_cli(const DoubaoServer& server, std::string& output, const std::string& extra = "") {
        const std::string d = m_dir.path().string();
        const std::string command =
            "cd '" + d + "' && env DBUS_SESSION_BUS_ADDRESS= XDG_RUNTIME_DIR='" + d +
            "/runtime' QIRAVOX_DOUBAO_URL=" + server.base_url() + " '" + QIRAVOX_CLI_PATH +
            "' --provider 豆包语音 --format SRT " + extra + " talk.wav 2>&1";
        return test::run_shell(command, output);
    }

    test::TempDir m_dir;
};

// ANSWER as the program should write it: times in milliseconds, the texts trimmed and a blank line
// after each cue, the last one included.
const std::string EXPECTED_SRT = "1\n00:00:00,500 --> 00:00:01,705\n第一句\n\n"
                                 "2\n00:00:02,000 --> 00:00:03,250\n第二句\n\n";

TEST_F(DoubaoCliTest, FlashRouteWritesTheUtterancesAsSrt) {
    DoubaoServer server([](const std::string&, int) { return ScriptedAnswer{200, {}, ANSWER}; });
    write_settings("极速版");
    std::string output;
    ASSERT_EQ(run_cli(server, output, "--language '英文(en)'"), 0) << output;

    EXPECT_EQ(test::read_bytes(m_dir / "talk.srt"), EXPECTED_SRT);
    // The log names the mode and the resource id, neither of which depends on the credentials; the
    // token itself is searched for next.
    EXPECT_NE(output.find("[DOUBAO] 请求豆包语音（极速版）：resource_id=volc.bigasr.auc_turbo"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find(TOKEN), std::string::npos) << output;

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, DOUBAO_FLASH_ENDPOINT);
    EXPECT_EQ(seen[0].headers.at("X-Api-App-Key"), "cli-app");
    EXPECT_EQ(seen[0].headers.at("X-Api-Access-Key"), TOKEN);
    EXPECT_FALSE(seen[0].headers.contains("X-Api-Key"));
    const auto body = nlohmann::json::parse(seen[0].body);
    EXPECT_EQ(body["request"]["language"], "en");
    // The recording went out as Ogg Opus of the extracted 16 kHz mono audio,
    // as long as the recording.
    EXPECT_EQ(body["audio"]["format"], "ogg");
    EXPECT_EQ(body["audio"]["codec"], "opus");
    // Decodes the upload again, so the check covers the sound that was sent and not only the
    // labels beside it.
    const test::DecodedOpus opus =
        test::decode_ogg_opus(base64_decode(body["audio"]["data"].get<std::string>()));
    EXPECT_EQ(opus.error, "");
    EXPECT_EQ(opus.input_rate, 16000);
    EXPECT_EQ(opus.channels, 1);
    // The full 3.5 s have to arrive, silence at both ends included; 20 ms are allowed either way.
    EXPECT_NEAR(opus.seconds, 3.5, 0.020);
    EXPECT_FALSE(test::has_tmp_wav_of(m_dir.path(), "talk"));

    // With --upload wav it goes out as the extracted 16 kHz mono 16-bit WAV.
    ASSERT_EQ(run_cli(server, output, "--upload wav"), 0) << output;
    ASSERT_EQ(server.requests().size(), 2u);
    const auto wav_body = nlohmann::json::parse(server.requests()[1].body);
    // On this route a WAV goes out without a format member, whereas the standard route names it,
    // as its own test checks.
    EXPECT_FALSE(wav_body["audio"].contains("format"));
    const std::string wav = base64_decode(wav_body["audio"]["data"].get<std::string>());
    // 44 bytes is the size of a plain WAV header, so more than that means there is sound behind
    // it.
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(static_cast<unsigned char>(wav[22]), 1);                             // channels
    // The rate is stored low byte first: 16000 is 0x3E80, so byte 24 holds 0x80 and byte 25 holds
    // 0x3E. A plain char may be signed and would turn 0x80 into a negative number, hence the cast
    // and the mask.
    EXPECT_EQ(static_cast<unsigned char>(wav[24]) | (wav[25] & 0xff) << 8, 16000); // rate
}

TEST_F(DoubaoCliTest, StandardRouteSubmitsAndQueries) {
    DoubaoServer server([](const std::string& path, int) {
        if (path == DOUBAO_STANDARD_SUBMIT_ENDPOINT)
            return ScriptedAnswer{200, {{"X-Api-Status-Code", "20000000"}}, ""};
        return ScriptedAnswer{200, {{"X-Api-Status-Code", "20000000"}}, ANSWER};
    });
    write_settings("标准版");
    std::string output;
    ASSERT_EQ(run_cli(server, output), 0) << output;

    EXPECT_EQ(test::read_bytes(m_dir / "talk.srt"), EXPECTED_SRT);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    // The query carries the request id of the submit, which is what ties the two requests
    // together.
    EXPECT_EQ(seen[1].headers.at("X-Api-Request-Id"), seen[0].headers.at("X-Api-Request-Id"));
    // The default language "自动" leaves the language to the service.
    const auto submit = nlohmann::ordered_json::parse(seen[0].body);
    EXPECT_FALSE(submit["audio"].contains("language"));
    EXPECT_EQ(submit["audio"]["format"], "ogg");
    EXPECT_EQ(submit["audio"]["codec"], "opus");
    EXPECT_EQ(
        test::decode_ogg_opus(base64_decode(submit["audio"]["data"].get<std::string>())).error, "");

    ASSERT_EQ(run_cli(server, output, "--upload wav"), 0) << output;
    ASSERT_EQ(server.requests().size(), 4u);
    // The first run sent requests 0 and 1, so index 2 is the submit of the second run.
    const auto wav_submit = nlohmann::ordered_json::parse(server.requests()[2].body);
    EXPECT_EQ(wav_submit["audio"]["format"], "wav");
    EXPECT_FALSE(wav_submit["audio"].contains("codec"));
}

TEST_F(DoubaoCliTest, ServiceRefusalFailsTheFileWithItsMessage) {
    DoubaoServer server([](const std::string&, int) {
        return ScriptedAnswer{401, {}, R"({"message":"invalid access key"})"};
    });
    write_settings("极速版");
    std::string output;
    EXPECT_EQ(run_cli(server, output), 1) << output;

    // The body of the answer is quoted in the message as it came, so the user sees the service's
    // own reason.
    EXPECT_NE(output.find(R"(豆包语音识别失败 HTTP 401：{"message":"invalid access key"})"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find(TOKEN), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(m_dir / "talk.srt"));
}

// --json: the refusal that quotes the token reaches the lines masked as in
// the log, and every line parses.
TEST_F(DoubaoCliTest, JsonLinesMaskTheSecretsAsTheLogDoes) {
    // The pieces join to a valid JSON body whose message ends in the token, so passing on the
    // service's text unmasked would reveal it.
    DoubaoServer server([](const std::string&, int) {
        return ScriptedAnswer{401, {}, std::string(R"({"message":"bad key )") + TOKEN + "\"}"};
    });
    write_settings("极速版");
    const std::string d = m_dir.path().string();
    std::string output;
    // The command is written out because run_cli merges the streams. Here the log goes to text.log
    // and the output holds standard output alone, which has to be nothing but JSON lines. The
    // provider and the format are given by their lowercase names, which the program accepts too.
    EXPECT_EQ(test::run_shell("cd '" + d + "' && env DBUS_SESSION_BUS_ADDRESS= XDG_RUNTIME_DIR='" +
                                  d + "/runtime' QIRAVOX_DOUBAO_URL=" + server.base_url() + " '" +
                                  QIRAVOX_CLI_PATH +
                                  "' --json --provider doubao --format srt talk.wav 2>text.log",
                              output),
              1);
    EXPECT_EQ(test::read_bytes(m_dir / "text.log").find(TOKEN), std::string::npos);

    EXPECT_EQ(output.find(TOKEN), std::string::npos) << output;
    std::istringstream lines(output);
    bool failed = false;
    for (std::string line; std::getline(lines, line);) {
        SCOPED_TRACE(line);
        // With exceptions turned off, a line that does not parse gives a discarded value, which is
        // not an object, so the assertion below fails and the trace shows the line.
        const auto event = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(event.is_object());
        if (event["event"] == "file_failed") {
            failed = true;
            EXPECT_NE(event["reason"].get<std::string>().find("豆包语音识别失败 HTTP 401"),
                      std::string::npos);
        }
    }
    // Without this flag, an output with no file_failed event would pass the loop unnoticed.
    EXPECT_TRUE(failed) << output;
}

TEST_F(DoubaoCliTest, NewConsoleKeyAloneServesBothRoutes) {
    DoubaoServer server([](const std::string& path, int) {
        if (path == DOUBAO_STANDARD_SUBMIT_ENDPOINT)
            return ScriptedAnswer{200, {{"X-Api-Status-Code", "20000000"}}, ""};
        return ScriptedAnswer{200, {{"X-Api-Status-Code", "20000000"}}, ANSWER};
    });
    for (const std::string mode : {"极速版", "标准版"}) {
        SCOPED_TRACE(mode);
        write_settings(mode, {{"doubao_api_key", API_KEY}});
        std::string output;
        ASSERT_EQ(run_cli(server, output), 0) << output;
        EXPECT_EQ(test::read_bytes(m_dir / "talk.srt"), EXPECTED_SRT);
        EXPECT_EQ(output.find(API_KEY), std::string::npos) << output;
    }
    const auto seen = server.requests();
    // One request for the flash route, and a submit and a query for the standard route.
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& r : seen) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(r.headers.at("X-Api-Key"), API_KEY);
        EXPECT_FALSE(r.headers.contains("X-Api-App-Key"));
        EXPECT_FALSE(r.headers.contains("X-Api-Access-Key"));
        EXPECT_EQ(r.headers.at("X-Api-Sequence"), "-1");
    }
}

// What a broken proxy or a hostile peer may send: an answer nested 100,000
// levels deep, and one that never ends. Each fails its own file; the batch
// goes on and no temporary file stays.
TEST_F(DoubaoCliTest, HostileAnswersFailTheirOwnFileOnly) {
    // Raised in the server's handler and read by the test, so it has to be atomic.
    std::atomic_int requests{0};
    test::LocalServer server([&](httplib::Server& s) {
        s.Post(DOUBAO_FLASH_ENDPOINT, [&](const httplib::Request&, httplib::Response& res) {
            // The number tells the files apart by arrival, which works because the batch sends
            // them in the order of the command line: deep.wav, endless.wav, talk.wav.
            const int n = requests++;
            if (n == 0) {
                // The brackets are balanced, so this is well-formed JSON of some 200 kB; it is the
                // depth that has to be refused, not the syntax or the size.
                res.set_content("{\"x\":" + std::string(100000, '[') + std::string(100000, ']') +
                                    "}",
                                "application/json");
            } else if (n == 1) {
                // The provider never reports that it is done, so it is called again until the
                // client hangs up and the write fails. Every piece after the first is one more
                // complete utterance, so nothing but a limit on the received size can end the
                // download.
                res.set_chunked_content_provider(
                    "application/json", [](std::size_t offset, httplib::DataSink& sink) {
                        const std::string piece =
                            offset == 0 ? R"({"result":{"utterances":[)"
                                        : R"({"start_time":0,"end_time":1,"text":"again"},)";
                        return sink.write(piece.data(), piece.size());
                    });
            } else {
                res.set_content(ANSWER, "application/json");
            }
        });
    });
    for (const char* copy : {"deep.wav", "endless.wav"})
        std::filesystem::copy_file(m_dir / "talk.wav", m_dir / copy);
    write_settings("极速版");
    std::string output;
    const std::string d = m_dir.path().string();
    const int rc = test::run_shell(
        "cd '" + d + "' && env DBUS_SESSION_BUS_ADDRESS= XDG_RUNTIME_DIR='" + d +
            "/runtime' QIRAVOX_DOUBAO_URL=" + server.base_url() + " '" + QIRAVOX_CLI_PATH +
            "' --provider 豆包语音 --format SRT deep.wav endless.wav talk.wav 2>&1",
        output);

    // One file succeeds and the exit code is still 1, since any failed file counts.
    EXPECT_EQ(rc, 1) << output;
    EXPECT_NE(output.find("[FAIL] deep.wav：豆包语音返回格式错误：JSON 嵌套过深。\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("[FAIL] endless.wav：应答超过 32 MB 上限，已中止接收\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(test::read_bytes(m_dir / "talk.srt"), EXPECTED_SRT);
    // One request for each file: neither of the two bad answers was asked for again.
    EXPECT_EQ(requests, 3);
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("__tmp_")) << entry.path();
}

// The child has no credential store, which the refusal also says.
TEST_F(DoubaoCliTest, WithoutCredentialsTheStartIsRefused) {
    DoubaoServer server([](const std::string&, int) { return ScriptedAnswer{200, {}, ANSWER}; });
    // Two sets that are each one value short: an APP ID without its token, and a token without its
    // APP ID. The API key of two blanks does not count as a key.
    const nlohmann::ordered_json incomplete[] = {
        {{"doubao_app_id", "cli-app"}},
        {{"doubao_access_token", TOKEN}, {"doubao_api_key", "  "}},
    };
    for (const auto& credentials : incomplete) {
        SCOPED_TRACE(credentials.dump());
        write_settings("极速版", credentials);
        std::string output;
        EXPECT_EQ(run_cli(server, output), 1) << output;
        // The whole output is compared, so the refusal is the only thing printed, with no progress
        // or summary line around it.
        EXPECT_EQ(output, "豆包语音需要 API Key（新版控制台），或 APP ID 与 Access Token"
                          "（旧版控制台）。系统凭据存储当前无法读取，保存在其中的密钥暂时用不了。"
                          "可在设置文件（cloud_asr_config.json，或 --config "
                          "指定的文件）中设置，密钥也可由 QIRAVOX_ 开头的环境变量提供。\n");
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(test::has_tmp_wav_of(m_dir.path(), "talk"));
}

// The standard route takes audio only by web address; a refused submit of
// a local file says to use the flash route.
TEST_F(DoubaoCliTest, RefusedStandardSubmitPointsToTheFlashRoute) {
    DoubaoServer server([](const std::string&, int) {
        // The HTTP status is 200; the refusal stands only in the header fields, which the program
        // therefore has to read as well.
        return ScriptedAnswer{
            200, {{"X-Api-Status-Code", "45000001"}, {"X-Api-Message", "audio.url is empty"}}, ""};
    });
    write_settings("标准版");
    std::string output;
    EXPECT_EQ(run_cli(server, output), 1) << output;
    EXPECT_NE(output.find("[FAIL] talk.wav：豆包语音标准版提交失败：45000001 audio.url is "
                          "empty。豆包语音标准版只接受网络地址（URL）形式的音频，本地文件请把服务"
                          "版本改为“极速版”。可在设置文件（cloud_asr_config.json，或 --config "
                          "指定的文件）中设置，密钥也可由 QIRAVOX_ 开头的环境变量提供。\n"),
              std::string::npos)
        << output;
    // The refused submit is neither repeated nor followed by a query.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "talk.srt"));
}

// The words cover their utterances without gaps, and the only pause lies between 1500 and 2000 ms.
// The pieces expected by the next two tests are worked out from these times.
const std::string WORD_ANSWER = R"({"result":{"utterances":[
    {"start_time":500,"end_time":1500,"text":"今天天气","words":[
        {"start_time":500,"end_time":1000,"text":"今天"},{"start_time":1000,"end_time":1500,"text":"天气"}]},
    {"start_time":2000,"end_time":2400,"text":"很好出去玩","words":[
        {"start_time":2000,"end_time":2200,"text":"很好"},{"start_time":2200,"end_time":2400,"text":"出去玩"}]}]}})";

TEST_F(DoubaoCliTest, TranscriptLinesAreTimedByTheReturnedWords) {
    DoubaoServer server([](const std::string&, int) {
        return ScriptedAnswer{200, {}, WORD_ANSWER};
    });
    write_settings("极速版");
    // The empty line in the middle must not become a cue: two lines of text give two cues.
    std::ofstream(m_dir / "lines.txt") << "今天天气，\n\n很好出去玩。\n";
    std::string output;
    ASSERT_EQ(run_cli(server, output, "--txt lines.txt"), 0) << output;

    const std::string srt = test::read_bytes(m_dir / "talk.srt");
    // The groups are the number, the start, the end and the single line of text.
    static const std::regex cue(R"((\d+)\n(\S+) --> (\S+)\n([^\n]*)\n)");
    std::vector<std::smatch> cues;
    // The matches point into srt, so that string has to stay alive and unchanged as long as cues
    // is read.
    for (std::sregex_iterator it(srt.begin(), srt.end(), cue), end; it != end; ++it)
        cues.push_back(*it);
    ASSERT_EQ(cues.size(), 2u) << srt;
    // The user's lines, not the recognised texts; the first starts at its
    // first word (less the 50 ms pad), the second after the pause, and the
    // last runs to the end of the 3.5 s recording.
    EXPECT_EQ(cues[0][4], "今天天气，");
    EXPECT_EQ(cues[0][2], "00:00:00,450");
    EXPECT_EQ(cues[1][4], "很好出去玩。");
    // Comparing the times as strings is sound because all fields have a fixed width with leading
    // zeros. The range lets the cue start up to 100 ms before its first word at 2000 ms.
    EXPECT_GE(cues[1][2].str(), "00:00:01,900");
    EXPECT_LE(cues[1][2].str(), "00:00:02,000");
    EXPECT_EQ(cues[1][3], "00:00:03,500");
    EXPECT_NE(output.find("（已使用TXT覆盖生成SRT）"), std::string::npos) << output;
}

TEST_F(DoubaoCliTest, ReadableAssCuesAndJsonDataFromTheReturnedWords) {
    DoubaoServer server([](const std::string&, int) {
        return ScriptedAnswer{200, {}, WORD_ANSWER};
    });
    write_settings("极速版");
    std::string output;
    // run_cli already passes --format SRT; the later --format takes its place, so the result is
    // talk.ass.
    ASSERT_EQ(run_cli(server, output, "--format ASS --max-chars 3 --strip-punct"), 0) << output;

    // Each utterance is cut after three characters; every piece runs from its
    // first character's share of a word to its last one's.
    const std::string ass = test::read_bytes(m_dir / "talk.ass");
    // A word's time is shared equally among its characters. 天气 runs from 1.00 to 1.50 s, so its 天
    // ends at 1.25 and closes the first piece. 出去玩 runs from 2.20 to 2.40 s, so 出 ends at 2.267,
    // written as 2.27 because ASS counts in hundredths.
    EXPECT_NE(ass.find("Dialogue: 0,0:00:00.50,0:00:01.25,Default,,0,0,0,,今天天\n"
                       "Dialogue: 0,0:00:01.25,0:00:01.50,Default,,0,0,0,,气\n"
                       "Dialogue: 0,0:00:02.00,0:00:02.27,Default,,0,0,0,,很好出\n"
                       "Dialogue: 0,0:00:02.27,0:00:02.40,Default,,0,0,0,,去玩\n"),
              std::string::npos)
        << ass;

    output.clear();
    ASSERT_EQ(run_cli(server, output, "--format JSON --language '英文(en)'"), 0) << output;
    const auto doc = nlohmann::ordered_json::parse(test::read_bytes(m_dir / "talk.json"));
    EXPECT_EQ(doc["media"], "talk.wav");
    EXPECT_EQ(doc["provider"], "豆包语音");
    EXPECT_EQ(doc["model"], "录音文件识别");
    EXPECT_EQ(doc["language"], "英文(en)");
    // The length of the recording, not the end of the last word at 2.4 s.
    EXPECT_EQ(doc["duration"], 3.5);
    EXPECT_EQ(doc["segments"].size(), 2u);
    EXPECT_EQ(doc["words"].size(), 4u);
    // The words of both utterances form one list, so index 3 is the last word of the second one,
    // with 2200 and 2400 ms given in seconds.
    EXPECT_EQ(doc["words"][3],
              nlohmann::ordered_json::parse(R"({"start": 2.2, "end": 2.4, "text": "出去玩"})"));
}

// Utterances as a service may send them: out of order, overlapping, one
// past the end of the 3.5 s recording and one wholly after it, and words
// that run on into the next utterance. Every subtitle format gets cues in
// time order, inside the recording, none overlapping the one before, none
// of zero length.
const std::string DISORDERED_ANSWER = R"({"result":{"utterances":[
    {"start_time":2000,"end_time":2600,"text":"第三句"},
    {"start_time":0,"end_time":1500,"text":"第一句话很长要拆开","words":[
        {"start_time":0,"end_time":300,"text":"第一"},{"start_time":300,"end_time":600,"text":"句话"},
        {"start_time":600,"end_time":900,"text":"很长"},{"start_time":900,"end_time":2300,"text":"要拆开"}]},
    {"start_time":1200,"end_time":1900,"text":"第二句"},
    {"start_time":3300,"end_time":4200,"text":"过了结尾"},
    {"start_time":5000,"end_time":5000,"text":"完全在外"}]}})";

// A cue as read back from a subtitle file, in milliseconds whatever the format, so that one set of
// checks fits all three.
struct ShownCue {
    long long start_ms;
    long long end_ms;
    std::string text;
};

// Reads hours, minutes, seconds and fraction from four groups in a row, beginning with the given
// one. The scale turns the fraction into milliseconds: the ASS time 0:00:01.25 has scale 10 and
// gives 1 * 1000 + 25 * 10 = 1250.
long long clock_ms(const std::smatch& m, int first, long long fraction_scale) {
    return ((std::stoll(m[first]) * 60 + std::stoll(m[first + 1])) * 60 +
            std::stoll(m[first + 2])) *
               1000 +
           std::stoll(m[first + 3]) * fraction_scale;
}

// The three patterns number their groups alike, 1 to 4 for the start, 5 to 8 for the end and 9 for
// the text, so a single loop serves them all. A change to one pattern has to keep this numbering.
std::vector<ShownCue> shown_cues(const std::string& content, const std::string& format) {
    const std::regex srt(
        R"((\d+):(\d\d):(\d\d),(\d\d\d) --> (\d+):(\d\d):(\d\d),(\d\d\d)\n([^\n]*))");
    const std::regex vtt(
        R"((\d+):(\d\d):(\d\d)\.(\d\d\d) --> (\d+):(\d\d):(\d\d)\.(\d\d\d)\n([^\n]*))");
    const std::regex ass(
        R"(Dialogue: 0,(\d+):(\d\d):(\d\d)\.(\d\d),(\d+):(\d\d):(\d\d)\.(\d\d),Default,,0,0,0,,([^\n]*))");
    // Any format other than SRT and VTT is read as ASS.
    const std::regex& re = format == "SRT" ? srt : format == "VTT" ? vtt : ass;
    const long long scale = format == "ASS" ? 10 : 1;
    std::vector<ShownCue> out;
    // The text of each match is copied into the cue, so the result does not depend on content
    // after the return.
    for (auto it = std::sregex_iterator(content.begin(), content.end(), re);
         it != std::sregex_iterator(); ++it)
        out.push_back({clock_ms(*it, 1, scale), clock_ms(*it, 5, scale), (*it)[9]});
    return out;
}

TEST_F(DoubaoCliTest, DisorderedUtterancesBecomeCuesAPlayerCanShow) {
    DoubaoServer server([](const std::string&, int) {
        return ScriptedAnswer{200, {}, DISORDERED_ANSWER};
    });
    write_settings("极速版");
    for (const std::string format : {"SRT", "VTT", "ASS"}) {
        SCOPED_TRACE(format);
        std::string output;
        ASSERT_EQ(run_cli(server, output, "--format " + format + " --max-chars 4"), 0) << output;
        std::string name = format;
        // The file ending is the format's name in lowercase, as in talk.vtt.
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        const std::vector<ShownCue> cues =
            shown_cues(test::read_bytes(m_dir / ("talk." + name)), format);
        std::string texts;
        // Starting at 0 makes the first comparison also reject a cue that begins before the
        // recording.
        long long prev_end = 0;
        for (const ShownCue& cue : cues) {
            SCOPED_TRACE(cue.text);
            texts += cue.text + "|";
            // Cues may touch, so a start equal to the previous end is allowed; the next check
            // rules out a length of zero.
            EXPECT_GE(cue.start_ms, prev_end);
            EXPECT_GT(cue.end_ms, cue.start_ms);
            EXPECT_LE(cue.end_ms, 3500);
            prev_end = cue.end_ms;
        }
        // Time order: the word-timed piece "开" starts after "第二句".
        EXPECT_EQ(texts, "第一句话|很长要拆|第二句|开|第三句|过了结尾|完全在外|");
    }
}

// Speakers as the service labels them (a string, a number, none) through
// --speakers into every cue of the SRT and every changed line of the TXT.
TEST_F(DoubaoCliTest, SpeakersFromTheAnswerLabelTheCues) {
    // The speaker comes once as the string "1" and once as the number 2, and both must give the
    // same form of label. The last utterance has no additions, so its cue carries no label.
    const std::string answer = R"({"result":{"utterances":[
        {"start_time":500,"end_time":900,"text":"大家好","additions":{"speaker":"1"}},
        {"start_time":900,"end_time":1300,"text":"你好","additions":{"speaker":2}},
        {"start_time":1300,"end_time":1700,"text":"开始吧","additions":{"speaker":"1"}},
        {"start_time":1700,"end_time":2100,"text":"掌声"}]}})";
    DoubaoServer server([&](const std::string&, int) { return ScriptedAnswer{200, {}, answer}; });
    write_settings("极速版");
    std::string output;
    ASSERT_EQ(run_cli(server, output, "--speakers"), 0) << output;
    EXPECT_EQ(test::read_bytes(m_dir / "talk.srt"),
              "1\n00:00:00,500 --> 00:00:00,900\n说话人1：大家好\n\n"
              "2\n00:00:00,900 --> 00:00:01,300\n说话人2：你好\n\n"
              "3\n00:00:01,300 --> 00:00:01,700\n说话人1：开始吧\n\n"
              "4\n00:00:01,700 --> 00:00:02,100\n掌声\n\n");
    output.clear();
    // The name of this format contains parentheses, which the shell would interpret, hence the
    // inner quotes.
    ASSERT_EQ(run_cli(server, output, "--speakers --format 'TXT(不带时间轴)'"), 0) << output;
    // The speaker changes from line to line here, so each labelled utterance shows its label; 掌声
    // has none to show.
    EXPECT_EQ(test::read_bytes(m_dir / "talk.txt"),
              "说话人1：大家好\n说话人2：你好\n说话人1：开始吧\n掌声\n");
}

TEST_F(DoubaoCliTest, AccessTokenFromTheEnvironmentIsUsedAndNeverWritten) {
    DoubaoServer server([](const std::string&, int) { return ScriptedAnswer{200, {}, ANSWER}; });
    // The settings live elsewhere (--config) and hold an older token as a
    // plain member: the variable wins, and the file stays as it was.
    std::filesystem::create_directory(m_dir / "etc");
    const std::string settings = R"({"doubao_app_id": "cli-app", "doubao_access_token": "old",)"
                                 R"( "doubao_service_mode": "极速版"})";
    std::ofstream(m_dir / "etc" / "qiravox.json") << settings;
    std::string output;
    const std::string d = m_dir.path().string();
    // Written out because run_cli can set neither a further variable nor a settings file in
    // another place. The token goes in through the environment of the child alone.
    const std::string command =
        "cd '" + d + "' && env DBUS_SESSION_BUS_ADDRESS= XDG_RUNTIME_DIR='" + d +
        "/runtime' QIRAVOX_DOUBAO_ACCESS_TOKEN=" + TOKEN +
        " QIRAVOX_DOUBAO_URL=" + server.base_url() + " '" + QIRAVOX_CLI_PATH +
        "' --config etc/qiravox.json --provider 豆包语音 --format SRT talk.wav 2>&1";
    ASSERT_EQ(test::run_shell(command, output), 0) << output;

    EXPECT_EQ(test::read_bytes(m_dir / "talk.srt"), EXPECTED_SRT);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    // The file says "old", so this value can only have come from the variable.
    EXPECT_EQ(seen[0].headers.at("X-Api-Access-Key"), TOKEN);
    EXPECT_EQ(seen[0].headers.at("X-Api-App-Key"), "cli-app");
    EXPECT_EQ(output.find(TOKEN), std::string::npos) << output;
    // Byte for byte the same: the token from the variable was not saved, and the plain one in the
    // file was neither moved nor rewritten.
    EXPECT_EQ(test::read_bytes(m_dir / "etc" / "qiravox.json"), settings);
    // write_settings was not called, so this file could exist only if the program had created it
    // beside the recording.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "cloud_asr_config.json"));
}

TEST_F(DoubaoCliTest, TerminalGetsAProgressLineAndQuietOnlyFailuresAndTheSummary) {
    // The program runs three times with one request each: number 0 under the terminal, 1 for the
    // quiet success and 2 for the quiet failure.
    DoubaoServer server([](const std::string&, int n) {
        if (n == 2)
            return ScriptedAnswer{401, {}, R"({"message":"invalid access key"})"};
        return ScriptedAnswer{200, {}, ANSWER};
    });
    write_settings("极速版");
    const std::string d = m_dir.path().string();
    // The paths are left without quotes here because the command is later placed inside the single
    // quotes of script -c, which an inner quote would end. They therefore must not contain blanks.
    const std::string cli = "env DBUS_SESSION_BUS_ADDRESS= XDG_RUNTIME_DIR=" + d +
                            "/runtime QIRAVOX_DOUBAO_URL=" + server.base_url() + " " +
                            QIRAVOX_CLI_PATH + " --provider 豆包语音 --format SRT";

    // Standard output is a terminal: script(1) gives the program a pseudo-terminal.
    std::string shown;
    // The -e option makes script return the exit code of the program it ran, without which the
    // check for 0 would say nothing about it. The width is set to 100 columns so that the expected
    // progress line has room.
    ASSERT_EQ(test::run_shell("cd '" + d + "' && script -q -e -c 'stty cols 100; " + cli +
                                  " talk.wav' /dev/null",
                              shown),
              0)
        << shown;
    // The carriage return goes back to the start of the line and the escape sequence clears it to
    // its end, so each update overwrites the one before.
    EXPECT_NE(shown.find("\r\x1b[K[1/1] talk.wav  提取音频：talk.wav  已用 00:00"),
              std::string::npos)
        << shown;
    // The terminal turns each newline into \r\n, which is why the expected texts end that way here
    // and with a plain \n in the quiet runs.
    EXPECT_NE(shown.find("\r\x1b[K[DONE] talk.wav → talk.srt\r\n"), std::string::npos) << shown;
    // On a terminal the step appears only within the progress line and never as a line of its own.
    EXPECT_EQ(shown.find("提取音频：talk.wav\r\n"), std::string::npos) << shown;
    // The progress line is cleared once more before the summary, so nothing of it stays on the
    // screen.
    EXPECT_TRUE(shown.ends_with("\r\x1b[K完成：成功 1，失败 0\r\n")) << shown;

    std::string quiet;
    EXPECT_EQ(test::run_shell("cd '" + d + "' && " + cli + " --quiet talk.wav", quiet), 0);
    // An exact comparison: a quiet run without failures prints the summary and nothing else.
    EXPECT_EQ(quiet, "完成：成功 1，失败 0\n");
    quiet.clear();
    EXPECT_EQ(test::run_shell("cd '" + d + "' && " + cli + " --quiet talk.wav", quiet), 1);
    // Refused keys: the console's own hint on where they are set.
    EXPECT_EQ(quiet, "[FAIL] talk.wav：豆包语音识别失败 HTTP 401：{\"message\":\"invalid access "
                     "key\"}。" +
                         std::string(CLI_SETTINGS_HINT) + "\n完成：成功 0，失败 1\n");
}

TEST_F(DoubaoCliTest, BatchKilledAfterItsFirstFileResumesWithSkipExisting) {
    for (const char* name : {"one.wav", "two.wav", "three.wav"})
        std::filesystem::copy_file(m_dir / "talk.wav", m_dir / name);
    // The second request is answered only after a while: the batch is killed
    // while it waits.
    DoubaoServer server([](const std::string&, int n) {
        // Holds back the answer for two.wav long enough for the kill to arrive while the batch is
        // waiting for it.
        if (n == 1)
            std::this_thread::sleep_for(std::chrono::seconds(1));
        return ScriptedAnswer{200, {}, ANSWER};
    });
    write_settings("极速版");
    const std::string d = m_dir.path().string();
    const std::string cli = "env DBUS_SESSION_BUS_ADDRESS= XDG_RUNTIME_DIR=" + d +
                            "/runtime QIRAVOX_DOUBAO_URL=" + server.base_url() + " " +
                            QIRAVOX_CLI_PATH + " --provider 豆包语音 --format SRT";
    std::string output;
    // Runs the batch in the background and polls its results file until one.srt is recorded there,
    // then kills it. SIGKILL cannot be caught, so the program gets no chance to tidy up, and the
    // next run finds the directory as a crash would leave it. The exit code is not checked, since
    // it only reflects the kill.
    test::run_shell("cd '" + d + "' && { " + cli +
                        " one.wav two.wav three.wav & pid=$!; "
                        "until grep -qs '\"one.srt\"' .qiravox-results.json; do sleep 0.05; "
                        "done; kill -9 $pid; wait $pid; }",
                    output);
    ASSERT_TRUE(std::filesystem::exists(m_dir / "one.srt"));
    // Makes sure that the kill came in time; had the second file been finished, the resumed run
    // would have nothing to prove.
    ASSERT_FALSE(std::filesystem::exists(m_dir / "two.srt"));
    // A file named like the third's partial result that this program did
    // not record as such (an earlier version's, the user's) is not removed.
    const std::string foreign = "1\n00:00:00,500 --> 00:00:01,705\n第一句\n\n";
    // The content is the first cue of EXPECTED_SRT, so it looks just like a partial result and
    // only the missing record tells it apart.
    std::ofstream(m_dir / "three.partial.srt") << foreign;

    // The killed run may have sent one request or two by now, so the check at the end counts from
    // here rather than from zero.
    const std::size_t sent_before = server.requests().size();
    output.clear();
    ASSERT_EQ(test::run_shell("cd '" + d + "' && " + cli +
                                  " --skip-existing one.wav two.wav three.wav 2>&1",
                              output),
              0)
        << output;
    // rfind with position 0 can match only at the very beginning, so the output has to start with
    // the skip and go straight on to the second file.
    EXPECT_EQ(output.rfind("[SKIP] one.wav → one.srt\n提取音频：two.wav\n", 0), 0u) << output;
    EXPECT_TRUE(output.ends_with("完成：成功 2，失败 0，跳过 1\n")) << output;
    EXPECT_EQ(test::read_bytes(m_dir / "two.srt"), EXPECTED_SRT);
    EXPECT_EQ(test::read_bytes(m_dir / "three.srt"), EXPECTED_SRT);
    // The finished three.srt was written beside this file without removing or changing it.
    EXPECT_EQ(test::read_bytes(m_dir / "three.partial.srt"), foreign);
    // Two new requests, for two.wav and three.wav: the skipped file cost none.
    EXPECT_EQ(server.requests().size(), sent_before + 2);
}

} // namespace
} // namespace qiravox
