/*
 * Checks the Doubao settings normalisers as pure functions, then drives DoubaoASR against local
 * servers through the real curl client. The fixture replaces the clock and the retry policy in the
 * service seam, so polls and retries finish without real waiting. Each scripted server is built
 * first, its address goes into the seam, run() performs one recognition, and the requests the
 * server recorded are compared with what should have been sent. The waits, log lines and progress
 * calls gather in fixture members and carry over between runs of one test, so a test that runs
 * twice clears them or counts from their current value. The last test builds the provider from
 * settings instead.
 */
#include "common/app_error.h"
#include "common/stop.h"
#include "providers/doubao/doubao_asr.h"
#include "providers/doubao/doubao_settings.h"
#include "providers/provider_factory.h"
#include "support/instant_retries.h"
#include "support/processes.h"
#include "support/raw_server.h"
#include "support/temp_dir.h"
#include "support/tmp_wav_names.h"
#include "support/wav_builder.h"
#include "test_doubao_server.h"

#include <cstdlib>
#include <fstream>
#include <future>
#include <gtest/gtest.h>

namespace qiravox {
namespace {

using namespace std::chrono_literals;
using test::DoubaoServer;
using test::ScriptedAnswer;

// Lets a handler tell the submit of the standard route from the query that follows it.
const std::string SUBMIT = DOUBAO_STANDARD_SUBMIT_ENDPOINT;

TEST(DoubaoSettings, ModeAndResourceIdNormalisation) {
    using Opt = std::optional<std::string>;
    struct ModeCase {
        Opt value;
        const char* mode;
    };
    // Blanks around the label are trimmed, but the label itself has to match in full: "标准" and
    // "standard" fall back to 极速版 just as an absent or empty value does.
    const ModeCase modes[] = {{" 标准版 ", "标准版"},   {"极速版", "极速版"},
                              {std::nullopt, "极速版"}, {"", "极速版"},
                              {"standard", "极速版"},   {"标准", "极速版"}};
    for (const auto& [value, mode] : modes) {
        SCOPED_TRACE(value.value_or("(absent)"));
        EXPECT_EQ(norm_doubao_service_mode(value), mode);
        // Compares addresses, not contents: the function has to hand out a reference to one of the
        // two shared lists, and a returned copy would fail here.
        EXPECT_EQ(&get_doubao_resource_presets(value), std::string(mode) == "标准版"
                                                           ? &DOUBAO_RESOURCE_ID_PRESETS_STANDARD
                                                           : &DOUBAO_RESOURCE_ID_PRESETS_FLASH);
    }
    struct IdCase {
        Opt value;
        Opt mode;
        const char* id;
    };
    // A blank id takes the default of the normalised mode, so "Flash" and an absent mode both give
    // the turbo id. An id that is not blank is only trimmed and wins over the mode, even when it
    // is the default of the other one.
    const IdCase ids[] = {
        {"", "标准版", "volc.bigasr.auc"},
        {std::nullopt, " 标准版", "volc.bigasr.auc"},
        {"  ", "极速版", "volc.bigasr.auc_turbo"},
        {"", "Flash", "volc.bigasr.auc_turbo"},
        {"", std::nullopt, "volc.bigasr.auc_turbo"},
        {" volc.bigasr.auc ", "极速版", "volc.bigasr.auc"},
        {"volc.seedasr.auc_turbo", "标准版", "volc.seedasr.auc_turbo"},
        {" my.custom.id ", "标准版", "my.custom.id"},
    };
    for (const auto& [value, mode, id] : ids) {
        SCOPED_TRACE(value.value_or("(absent)") + " / " + mode.value_or("(absent)"));
        EXPECT_EQ(norm_doubao_resource_id(value, mode), id);
    }
    EXPECT_EQ(norm_doubao_resource_id(""), "volc.bigasr.auc_turbo");
}

TEST(DoubaoSettings, LanguageCodes) {
    // A code in parentheses is taken out and lowercased, and a name without a known code, such as
    // 粤语, passes through unchanged. Absent and empty give zh, whereas three spaces give an empty
    // code: the default does not apply to text that only becomes empty by trimming.
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {"中文(zh)", "zh"}, {"英文(en)", "en"}, {"日文(ja)", "ja"}, {"韩文(ko)", "ko"},
        {"法语(fr)", "fr"}, {"德语(de)", "de"}, {"俄语(ru)", "ru"}, {"西语(es)", "es"},
        {"自动", "auto"},   {" 自动 ", "auto"}, {"", "zh"},         {std::nullopt, "zh"},
        {"   ", ""},        {"ZH-CN", "zh-cn"}, {" En ", "en"},     {"中文", "zh"},
        {"粤语", "粤语"},   {"AUTO", "auto"},
    };
    for (const auto& [value, code] : cases) {
        SCOPED_TRACE(value.value_or("(absent)"));
        EXPECT_EQ(doubao_language_code(value), code);
    }
}

const std::string ANSWER_WITH_WORDS =
    R"({"result":{"utterances":[{"start_time":100,"end_time":900,"text":"你好",
       "words":[{"start_time":100,"end_time":400,"text":"你"},
                {"start_time":400,"end_time":900,"text":"好"}]}]}})";
const std::string ANSWER_WITHOUT_WORDS =
    R"({"result":{"utterances":[{"start_time":0,"end_time":500,"text":"嗯"}]}})";

// Holds one audio file, a clock that moves only when something waits on it, and the records of the
// callbacks. The seam and the callbacks keep a pointer to the fixture, so a recogniser must not be
// used after it.
class DoubaoAsrTest : public ::testing::Test {
  protected:
    // The members are initialised before this body runs, so m_wav already names a file inside
    // m_dir. The eight bytes are no playable recording, so tests that need real audio write their
    // own.
    DoubaoAsrTest() { std::ofstream(m_wav, std::ios::binary) << "RIFFdata"; }

    ServiceSeam transport(const DoubaoServer& server) {
        ServiceSeam t{.http = make_curl_client(), .base_url = server.base_url(), .auth_url = {}};
        t.clock.steady_now = [this] { return m_now; };
        // Instead of sleeping, a wait moves m_now forward by the requested time and reports
        // whether a stop is pending, so a deadline measured with steady_now still advances.
        t.clock.wait = [this](std::chrono::milliseconds d, const std::stop_token& stop) {
            m_now += d;
            // The counter is raised before the comparison, so a value of 3 fires in the third
            // wait, and that same wait already returns true when the job holds m_stop's token.
            // With the initial -1 it never matches, as the count goes up from 0.
            if (++m_waits == m_stop_after_waits)
                m_stop.request_stop();
            return stop.stop_requested();
        };
        t.retry = test::InstantRetries{}.policy();
        return t;
    }

    Recognition run(DoubaoASR& asr, const std::string& lang = "中文(zh)",
                    std::stop_token stop = {}) {
        return asr.transcribe_file(
            m_wav, "ignored model", lang, [this](const std::string& l) { m_log.push_back(l); },
            [this](int done, int total) {
                // The call is recorded before the throw, so m_progress shows it although the
                // callback fails. A recognition that still returns its result proves that a broken
                // progress display does not end the job.
                m_progress.emplace_back(done, total);
                throw std::runtime_error("progress widget gone");
            },
            stop);
    }

    test::TempDir m_dir;
    // Uses m_dir, so it has to stay declared after it: members are initialised in the order of
    // their declaration.
    std::filesystem::path m_wav = m_dir / test::own_tmp_wav_name("clip");
    std::chrono::steady_clock::time_point m_now{};
    int m_waits = 0;
    int m_stop_after_waits = -1; // the poll's wait that requests m_stop
    std::stop_source m_stop;
    std::vector<std::string> m_log;
    std::vector<std::pair<int, int>> m_progress;
};

TEST_F(DoubaoAsrTest, FlashRecognitionKeepsWordsAndReportsProgress) {
    DoubaoServer server([](const std::string&, int) {
        return ScriptedAnswer{200, {}, ANSWER_WITH_WORDS};
    });
    // The blank and the tab around the credentials must be gone in the request headers checked
    // below.
    DoubaoASR asr({" app-1 ", "\ttok "}, "", "", transport(server));

    const Recognition rec = run(asr, "英文(en)");

    EXPECT_EQ(rec.items, (std::vector<TimedText>{{0.1, 0.9, "你好"}}));
    EXPECT_EQ(rec.word_items, (std::vector<WordItem>{{0.1, 0.4, "你"}, {0.4, 0.9, "好"}}));
    EXPECT_TRUE(rec.complete());
    // Both calls threw, and still the second one was made after the first.
    EXPECT_EQ(m_progress, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, DOUBAO_FLASH_ENDPOINT);
    EXPECT_EQ(seen[0].headers.at("X-Api-App-Key"), "app-1");
    EXPECT_EQ(seen[0].headers.at("X-Api-Access-Key"), "tok");
    EXPECT_EQ(seen[0].headers.at("X-Api-Resource-Id"), "volc.bigasr.auc_turbo");
    EXPECT_EQ(nlohmann::json::parse(seen[0].body)["request"]["language"], "en");
    // Searches for the bare text "tok", which would also hit a word such as "token"; a log line
    // for this route can contain neither.
    for (const auto& line : m_log)
        EXPECT_EQ(line.find("tok"), std::string::npos) << line;
}

TEST_F(DoubaoAsrTest, StandardModeTakesTheSubmitRoute) {
    // The submit is answered with an empty body and no status header, which has to count as
    // accepted; the query then gets the result.
    DoubaoServer server([](const std::string& path, int) {
        return path == SUBMIT ? ScriptedAnswer{200, {}, ""}
                              : ScriptedAnswer{200, {}, ANSWER_WITHOUT_WORDS};
    });
    DoubaoASR asr({"app", "tok"}, " 标准版 ", "", transport(server));
    EXPECT_EQ(asr.service_mode(), "标准版");
    EXPECT_EQ(asr.resource_id(), "volc.bigasr.auc");

    const Recognition rec = run(asr, "自动");
    EXPECT_EQ(rec.items.size(), 1u);
    // An answer without words leaves the optional unset, which differs from an empty list of
    // words.
    EXPECT_FALSE(rec.word_items);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    const auto submit = nlohmann::ordered_json::parse(seen[0].body);
    // "自动" becomes the code auto, and the submit then leaves the member out instead of sending
    // that word.
    EXPECT_FALSE(submit["audio"].contains("language"));
    EXPECT_EQ(seen[1].headers.at("X-Api-Resource-Id"), "volc.bigasr.auc");
}

TEST_F(DoubaoAsrTest, CredentialsAreCheckedBeforeTheFile) {
    DoubaoServer server([](const std::string&, int) { return ScriptedAnswer{200, {}, "{}"}; });
    // With no file on disk, a recogniser that opened the audio first would report a different
    // error from the ones expected here.
    m_wav = m_dir / "does-not-exist.wav";
    // The first row lacks everything and names the Access Token, so that is checked before the APP
    // ID. The ideographic space U+3000 in the second row and the blank key in the third both count
    // as empty.
    const std::tuple<const char*, const char*, const char*, const char*> cases[] = {
        {"", "", "", "Access Token 不能为空。"},
        {"app", " \u3000", "", "Access Token 不能为空。"},
        {"  ", "tok", " ", "APP ID 不能为空。"},
    };
    for (const auto& [app, token, key, message] : cases) {
        SCOPED_TRACE(message);
        DoubaoASR asr({app, token, key}, "极速版", "", transport(server));
        try {
            run(asr);
            FAIL() << "no error";
        } catch (const AppError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    EXPECT_TRUE(server.requests().empty());
}

// A key of the new console needs neither APP ID nor Access Token.
TEST_F(DoubaoAsrTest, ApiKeyAloneIsEnough) {
    DoubaoServer server([](const std::string&, int) {
        return ScriptedAnswer{200, {}, ANSWER_WITH_WORDS};
    });
    DoubaoASR asr({"", "", " key-1\t"}, "极速版", "", transport(server));
    EXPECT_EQ(run(asr).items.size(), 1u);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].headers.at("X-Api-Key"), "key-1");
    // The headers of the old credentials must be absent altogether, not sent with empty values.
    EXPECT_FALSE(seen[0].headers.contains("X-Api-App-Key"));
    EXPECT_FALSE(seen[0].headers.contains("X-Api-Access-Key"));
}

TEST_F(DoubaoAsrTest, StopBeforeStartSendsNothing) {
    DoubaoServer server([](const std::string&, int) {
        return ScriptedAnswer{200, {}, ANSWER_WITH_WORDS};
    });
    DoubaoASR asr({"app", "tok"}, "极速版", "", transport(server));
    std::stop_source stopped;
    stopped.request_stop();
    // The token is already stopped when the job begins, so not even the opening progress call of
    // (0, 1) is made.
    EXPECT_THROW(run(asr, "zh", stopped.get_token()), JobStopped);
    EXPECT_TRUE(m_progress.empty());
    EXPECT_TRUE(server.requests().empty());
}

// A failure, or a stop during the poll, ends the recognition without a
// result (a stop as stopped, not as a recognition without utterances); the
// words of an earlier one stay with its own result.
TEST_F(DoubaoAsrTest, FailureOrStopGivesNoResult) {
    // The steps below rely on n counting the queries apart from the submits: query 0 serves the
    // first run, 1 to 4 the second run with its retries, and those from 5 on the third run.
    DoubaoServer server([](const std::string& path, int n) {
        if (path == SUBMIT)
            return ScriptedAnswer{200, {{"X-Api-Status-Code", "20000000"}}, ""};
        if (n == 0)
            return ScriptedAnswer{200, {}, ANSWER_WITH_WORDS};
        if (n <= 4) // the query and its three retries
            return ScriptedAnswer{500, {}, "internal"};
        // This answer keeps the third run polling, so that only the requested stop can end it.
        return ScriptedAnswer{200, {{"X-Api-Status-Code", "20000001"}}, "{}"};
    });
    DoubaoASR asr({"app", "tok"}, "标准版", "", transport(server));
    const Recognition first = run(asr);
    ASSERT_TRUE(first.word_items);

    m_progress.clear();
    EXPECT_THROW(run(asr), AppError);
    EXPECT_EQ(m_progress, (std::vector<std::pair<int, int>>{{0, 1}}));

    m_progress.clear();
    // m_waits still holds the waits of the earlier runs, so the target is relative: if 2 had been
    // counted, the stop would come in wait 5, the third one of this run.
    m_stop_after_waits = m_waits + 3;
    EXPECT_THROW(run(asr, "zh", m_stop.get_token()), JobStopped);
    EXPECT_EQ(m_progress, (std::vector<std::pair<int, int>>{{0, 1}}));
    // The same recogniser has since failed and been stopped, and the result it returned first
    // still owns its two words.
    EXPECT_EQ(first.word_items->size(), 2u);
}

TEST_F(DoubaoAsrTest, AStopEndsARequestThatIsNeverAnsweredAtOnce) {
    for (const char* mode : {"极速版", "标准版"}) {
        SCOPED_TRACE(mode);
        std::atomic_bool received{false};
        // Reads the request head and then holds the connection open without a reply until the
        // server shuts down, which leaves the client waiting for an answer.
        test::RawServer server([&](int fd, const std::atomic_bool& closing) {
            std::string body;
            test::read_head(fd, closing, body);
            received = true;
            while (!closing)
                std::this_thread::sleep_for(10ms);
        });
        // Unlike transport(), this seam leaves the clock and the retries at their defaults, so the
        // time measured below is real.
        DoubaoASR asr({"app", "tok"}, mode, "",
                      ServiceSeam{.http = make_curl_client(), .base_url = server.base_url()});
        std::stop_source stop;
        // std::launch::async is needed: a deferred call would not start before get(), and the
        // server would never see a request.
        auto items =
            std::async(std::launch::async, [&] { return run(asr, "zh", stop.get_token()); });
        ASSERT_TRUE(test::eventually([&] { return received.load(); }, 10s));
        // Gives the client time to get from sending into waiting for the answer, the state in
        // which the stop has to take effect.
        std::this_thread::sleep_for(100ms);

        const auto asked = std::chrono::steady_clock::now();
        stop.request_stop();
        ASSERT_EQ(items.wait_for(10s), std::future_status::ready);
        // The wait above tolerates 10 s so that a hang is told apart from a slow stop; this limit
        // is the actual demand.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 1500ms);
        EXPECT_THROW(items.get(), JobStopped);
    }
}

// Sets an environment variable for one test and restores it afterwards.
class EnvVar {
  public:
    EnvVar(const char* name, const std::string& value) : m_name(name) {
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned. A variable that did not exist leaves m_old unset, so the destructor removes it
        // again instead of leaving it empty.
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~EnvVar() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

  private:
    // Only the pointer is kept, so the name has to outlive the object, as a string literal does.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST_F(DoubaoAsrTest, FactoryBuildsItFromTheSettings) {
    DoubaoServer server([](const std::string&, int) {
        return ScriptedAnswer{200, {}, ANSWER_WITH_WORDS};
    });
    // Stays set until the test ends, so the three providers below are all built under it. The
    // added slash must not keep the request from reaching the server.
    EnvVar url("QIRAVOX_DOUBAO_URL", server.base_url() + "/");
    const SettingsMap cfg = {{"doubao_app_id", "app-9"},
                             {"doubao_access_token", "tok-9"},
                             {"doubao_service_mode", "其他"},
                             {"doubao_resource_id", " volc.seedasr.auc_turbo "}};
    auto provider = make_provider("豆包语音", cfg, {});
    auto* doubao = dynamic_cast<DoubaoASR*>(provider.get());
    ASSERT_NE(doubao, nullptr);
    EXPECT_EQ(doubao->service_mode(), "极速版");
    EXPECT_EQ(doubao->resource_id(), "volc.seedasr.auc_turbo");

    // The settings' default uploads Ogg Opus, made from a real WAV.
    const auto wav = m_dir / "tone.wav";
    // 8000 samples at 16000 Hz make half a second of mono sound.
    test::WavBuilder(16000, 1).tone(8000, 300.0, 5000).write(wav);
    EXPECT_EQ(provider->transcribe_file(wav, "", "zh", {}, {}, {}).items.size(), 1u);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].headers.at("X-Api-App-Key"), "app-9");
    EXPECT_FALSE(seen[0].headers.contains("X-Api-Key"));

    // Both kinds of credentials are set; the API key wins, and the Access Token is not sent beside
    // it.
    const SettingsMap with_key = {
        {"doubao_app_id", "app-9"}, {"doubao_access_token", "tok-9"}, {"doubao_api_key", "key-9"}};
    EXPECT_EQ(make_provider("豆包语音", with_key, {})
                  ->transcribe_file(wav, "", "zh", {}, {}, {})
                  .items.size(),
              1u);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].headers.at("X-Api-Key"), "key-9");
    EXPECT_FALSE(server.requests()[1].headers.contains("X-Api-Access-Key"));

    // Empty settings still give a provider with the default mode and resource id, so building one
    // does not demand credentials.
    const auto fallback = make_provider("豆包语音", SettingsMap::object(), {});
    const auto* defaults = dynamic_cast<const DoubaoASR*>(fallback.get());
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->service_mode(), "极速版");
    EXPECT_EQ(defaults->resource_id(), "volc.bigasr.auc_turbo");
}

} // namespace
} // namespace qiravox
