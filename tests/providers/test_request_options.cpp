// What each service is asked beyond the audio, from the settings to the
// wire: providers built by the factory from a settings map, as the job
// builds them, talk to one local stand-in of all four services, which
// records every request. Each new field is present with its value when set
// and absent when not; with every new setting at its old value the requests
// are the old ones.
#include "providers/provider_factory.h"
#include "support/env_guard.h"
#include "support/local_server.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>

namespace qiravox {
namespace {

using Json = nlohmann::ordered_json;

// The path picks out one service's requests, while the target keeps the query as it went over the
// wire, so a test can compare it with its percent-encoding intact.
struct Seen {
    std::string path;
    std::string target; // path and query as sent
    std::string body;
};

// The first speaker is a JSON string and the second a number, so one answer covers both forms. The
// speakers are there whether or not the request asked for them.
const char* UTTERANCES = R"({"result":{"utterances":[
    {"start_time":0,"end_time":400,"text":"甲说","additions":{"speaker":"1"}},
    {"start_time":500,"end_time":900,"text":"乙说","additions":{"speaker":2}}]}})";

// Every service's success answer, by path.
class StandIn {
  public:
    StandIn()
        : m_server([this](httplib::Server& s) {
              // The pattern takes a POST on any path, so a request to an unexpected path is
              // recorded as well.
              s.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
                  {
                      // The request is stored before it is answered, so a test whose call has
                      // returned finds it in the list. The handler runs on the server's thread,
                      // hence the lock, which is released before the answer is built.
                      const std::lock_guard lock(m_mutex);
                      m_seen.push_back({req.path, req.target, req.body});
                  }
                  answer(req.path, res);
              });
          }) {}

    std::string base_url() const { return m_server.base_url(); }

    // Gives a copy made under the lock, in order of arrival, so back() is the latest request on
    // that path. The list is empty when the path was not asked, and back() must not be called on
    // it then.
    std::vector<Seen> seen(const std::string& path) const {
        const std::lock_guard lock(m_mutex);
        std::vector<Seen> out;
        for (const Seen& s : m_seen)
            if (s.path == path)
                out.push_back(s);
        return out;
    }

  private:
    static void answer(const std::string& path, httplib::Response& res) {
        // These headers go on every answer, whatever the service. The submit answer has an empty
        // body, so beyond the HTTP status they are all that tells of its success.
        res.set_header("X-Api-Status-Code", "20000000");
        res.set_header("X-Api-Message", "OK");
        // The exact submit path has to be tested before the prefix, which it also matches; the
        // other way round a submit would be answered with utterances. Whatever matches no branch
        // gets the Tencent answer, which is how a post to "/" is served.
        if (path == "/api/v3/auc/bigmodel/submit")
            res.set_content("", "application/json");
        else if (path.starts_with("/api/v3/auc/bigmodel/"))
            res.set_content(UTTERANCES, "application/json");
        else if (path == "/oauth/2.0/token")
            res.set_content(R"({"access_token":"tok-1","expires_in":2592000})", "application/json");
        else if (path == "/server_api")
            res.set_content(R"({"err_no":0,"result":["百度"]})", "application/json");
        else if (path == "/stream/v1/asr")
            res.set_content(R"({"status":20000000,"result":"阿里","message":"SUCCESS"})",
                            "application/json");
        else
            res.set_content(R"({"Response":{"Result":"腾讯","RequestId":"r1"}})",
                            "application/json");
    }

    mutable std::mutex m_mutex;
    std::vector<Seen> m_seen;
    // Declared last so that it is built after the mutex and the list its handler uses, and
    // destroyed before them.
    test::LocalServer m_server;
};

// GoogleTest builds a new fixture for each test, so the list of requests starts empty every time
// and back() never reaches into another test.
class RequestOptions : public ::testing::Test {
  protected:
    void SetUp() override {
        // Five variables for four services, because Baidu has one address for the token and one
        // for recognition. They are set here, before a test builds its first provider.
        for (const char* var :
             {"QIRAVOX_DOUBAO_URL", "QIRAVOX_TENCENT_URL", "QIRAVOX_BAIDU_OAUTH_URL",
              "QIRAVOX_BAIDU_ASR_URL", "QIRAVOX_ALIYUN_GATEWAY_URL"})
            env.set(var, service.base_url());
        test::WavBuilder().tone(16000, 440, 8000).write(wav);
    }

    // The settings of every service with its credentials, plus `extra`.
    static SettingsMap settings(const Json& extra) {
        // Every service gets its credentials whichever one is tested, so the same map serves all
        // four. With max_parallel_requests at 1 a test does not depend on requests running side by
        // side.
        SettingsMap cfg = {{"doubao_app_id", "app"},    {"doubao_access_token", "tok"},
                           {"tencent_secretid", "sid"}, {"tencent_secretkey", "skey"},
                           {"baidu_apikey", "bk"},      {"baidu_secret", "bs"},
                           {"aliyun_appkey", "ak"},     {"aliyun_token", "at"},
                           {"max_parallel_requests", 1}};
        // Copied last, so a key in `extra` replaces the value given above.
        for (const auto& [k, v] : extra.items())
            cfg[k] = v;
        return cfg;
    }

    // Builds a new provider on each call, so nothing held in a provider object passes from one set
    // of settings to the next. Doubao is given the whole file; the other services get a single
    // segment from 0 to 1 second.
    Recognition recognise(const std::string& provider, const SettingsMap& cfg) {
        const auto asr = make_provider(provider, cfg, {});
        if (provider == "豆包语音")
            return asr->transcribe_file(wav, "录音文件识别", "自动", {}, {}, {});
        return asr->transcribe_segments(wav, {{0.0, 1.0}}, "16k_zh", "自动", {}, {}, {});
    }

    // The "request" object of the last Doubao request on `path`.
    Json doubao_request(const std::string& path) const {
        // ASSERT macros cannot be used in a function that returns a value, so a missing request is
        // reported with EXPECT and a null Json is returned. The comparison in the caller then
        // fails too, instead of back() being called on an empty list.
        const auto seen = service.seen(path);
        EXPECT_FALSE(seen.empty()) << path;
        return seen.empty() ? Json() : Json::parse(seen.back().body)["request"];
    }

    test::EnvGuard env;
    test::TempDir dir;
    std::filesystem::path wav = dir / "a.wav";
    StandIn service;
};

TEST_F(RequestOptions, DoubaoAsksOnBothRoutesForWhatIsSwitchedOn) {
    const char* flash = "/api/v3/auc/bigmodel/recognize/flash";
    const char* submit = "/api/v3/auc/bigmodel/submit";
    struct Case {
        const char* name;
        Json extra;
        Json flash_request;
        Json submit_request;
    };
    // Each case lists the whole request object for both routes. show_utterances belongs to the
    // submit route alone, even with every switch off, and the table name " 术语表 " must arrive
    // without its outer spaces.
    const Case cases[] = {
        {"defaults: punctuation and digits",
         Json::object(),
         {{"model_name", "bigmodel"}, {"enable_itn", true}, {"enable_punc", true}},
         {{"model_name", "bigmodel"},
          {"enable_itn", true},
          {"enable_punc", true},
          {"show_utterances", true}}},
        {"every switch off: the old bodies",
         {{"doubao_enable_punc", false}, {"doubao_enable_itn", false}},
         {{"model_name", "bigmodel"}},
         {{"model_name", "bigmodel"}, {"show_utterances", true}}},
        {"everything asked",
         {{"doubao_enable_ddc", true},
          {"speaker_labels", true},
          {"doubao_boosting_table_name", " 术语表 "}},
         {{"model_name", "bigmodel"},
          {"enable_itn", true},
          {"enable_punc", true},
          {"enable_ddc", true},
          {"enable_speaker_info", true},
          {"corpus", {{"boosting_table_name", "术语表"}}}},
         {{"model_name", "bigmodel"},
          {"enable_itn", true},
          {"enable_punc", true},
          {"enable_ddc", true},
          {"enable_speaker_info", true},
          {"show_utterances", true},
          {"corpus", {{"boosting_table_name", "术语表"}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No service mode is set here, and the request is looked for on the flash route.
        recognise("豆包语音", settings(c.extra));
        // Json is an ordered type, so comparing the dumped text checks the order of the keys as
        // well as their values. A field added or moved in the body has to be added or moved in the
        // table too.
        EXPECT_EQ(doubao_request(flash).dump(), c.flash_request.dump());
        // Works on a copy because the case is const; only the service mode is added, which moves
        // the same settings to the submit route.
        Json standard = c.extra;
        standard["doubao_service_mode"] = "标准版";
        recognise("豆包语音", settings(standard));
        EXPECT_EQ(doubao_request(submit).dump(), c.submit_request.dump());
    }
}

TEST_F(RequestOptions, DoubaoItemsCarryTheirSpeakersOnlyWhenAskedFor) {
    const Recognition asked = recognise("豆包语音", settings({{"speaker_labels", true}}));
    ASSERT_EQ(asked.items.size(), 2u);
    EXPECT_EQ(asked.items[0].speaker, "1");
    EXPECT_EQ(asked.items[1].speaker, "2");
    const Recognition unasked = recognise("豆包语音", settings(Json::object()));
    ASSERT_EQ(unasked.items.size(), 2u);
    EXPECT_EQ(unasked.items[0].speaker, "");
    EXPECT_EQ(unasked.items[1].speaker, "");
}

TEST_F(RequestOptions, TencentSendsTheGlossaryAndTheVocabularyOnlyWhenSet) {
    recognise("腾讯云", settings(Json::object()));
    Json params = Json::parse(service.seen("/").back().body);
    // Operator [] on a non-const Json inserts a null for a missing key, so it is used for fields
    // that must be there, and contains() for those that must not.
    EXPECT_EQ(params["WordInfo"], 1);
    EXPECT_FALSE(params.contains("HotwordList"));
    EXPECT_FALSE(params.contains("HotwordId"));
    std::vector<std::string> keys;
    for (const auto& [k, v] : params.items())
        keys.push_back(k);
    // The full list of keys, in order, also catches a field that no single check above names.
    EXPECT_EQ(keys, (std::vector<std::string>{"EngSerViceType", "SourceType", "VoiceFormat",
                                              "UsrAudioKey", "Data", "DataLen", "WordInfo"}));

    // Four inputs in one text: "腾讯云|5" keeps its weight, "ASR" has none and gets 10, "带 空格" is
    // dropped for its inner space, and the final line break adds no empty entry. The rest is
    // joined with commas. The id loses its outer spaces.
    recognise("腾讯云", settings({{"hotwords", "腾讯云|5\nASR\n带 空格\n"},
                                  {"tencent_hotword_id", " vocab-9 "}}));
    params = Json::parse(service.seen("/").back().body);
    EXPECT_EQ(params["HotwordId"], "vocab-9");
    EXPECT_EQ(params["HotwordList"], "腾讯云|5,ASR|10");
}

TEST_F(RequestOptions, AliyunNamesItsTablesInTheQueryOnlyWhenSet) {
    const std::string old_query = "/stream/v1/asr?appkey=ak&format=pcm&sample_rate=16000"
                                  "&enable_punctuation_prediction=true"
                                  "&enable_inverse_text_normalization=true";
    // The query of the WAV upload, as it always was ("format=opus" with the
    // compressed one).
    const auto as_wav = [](Json cfg) {
        cfg["upload_audio"] = "wav";
        return cfg;
    };
    recognise("阿里云", settings(as_wav(Json::object())));
    EXPECT_EQ(service.seen("/stream/v1/asr").back().target, old_query);
    // The space inside the id has to arrive as %20. The check reads the target because that is the
    // form before decoding.
    recognise("阿里云", settings(as_wav({{"aliyun_vocabulary_id", "v 1"}})));
    EXPECT_EQ(service.seen("/stream/v1/asr").back().target, old_query + "&vocabulary_id=v%201");
    // With both ids set, the vocabulary comes before the customization, each appended after the
    // unchanged old query.
    recognise("阿里云", settings(as_wav(
                            {{"aliyun_vocabulary_id", "v1"}, {"aliyun_customization_id", "c2"}})));
    EXPECT_EQ(service.seen("/stream/v1/asr").back().target,
              old_query + "&vocabulary_id=v1&customization_id=c2");
}

TEST_F(RequestOptions, BaiduSendsASelfTrainedModelAsAnInteger) {
    recognise("百度云", settings(Json::object()));
    EXPECT_FALSE(Json::parse(service.seen("/server_api").back().body).contains("lm_id"));
    // The setting is text with spaces around it. A Json string "8001" does not equal the number
    // 8001, so the check holds only if the field was sent as a number.
    recognise("百度云", settings({{"baidu_lm_id", " 8001 "}}));
    EXPECT_EQ(Json::parse(service.seen("/server_api").back().body)["lm_id"], 8001);
    // A value that is no number leaves the field out and the request still goes. The request
    // before this one carried lm_id, so the check would fail if no new request had been sent.
    recognise("百度云", settings({{"baidu_lm_id", "not a number"}}));
    EXPECT_FALSE(Json::parse(service.seen("/server_api").back().body).contains("lm_id"));
}

} // namespace
} // namespace qiravox
