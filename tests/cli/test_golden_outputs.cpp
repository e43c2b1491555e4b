// Every result byte that qiravox-cli writes, pinned: one recording with three
// tone bursts recognised by each service's local stand-in (answers fixed by
// request order, one request at a time), written in every export format, with
// and without readable-cue splitting, and the transcript route; each result
// is compared byte for byte with its file under tests/data/golden/. The
// workbook is compared by its unpacked members, except docProps/core.xml
// (it holds the creation time).
//
// To record the files anew from the current code (only when an output is
// meant to change): QIRAVOX_RECORD_GOLDEN=1 build/tests/cli/test_golden_outputs
#include "support/local_server.h"
#include "support/shell_run.h"
#include "support/temp_dir.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace qiravox {
namespace {

using Json = nlohmann::ordered_json;

// The recognised texts of the three bursts: punctuation to cut at, wide and
// narrow characters, what each format escapes, and a line break.
const std::vector<std::string> SEGMENT_TEXTS = {
    "你好，世界。这是一段比较长的句子，用来测试拆分。",
    "Tom & Jerry <b>{x}</b> a --> b",
    "第三句！\n换行了",
};

// The Doubao answer: the same three utterances, the first with a word per
// character, and one blank utterance. The utterances name their speakers
// even though no job here asks for them: the results must not show it.
Json doubao_answer() {
    Json words = Json::array();
    const std::vector<std::string> chars = {"你", "好", "世", "界", "这", "是", "一",
                                            "段", "比", "较", "长", "的", "句", "子",
                                            "用", "来", "测", "试", "拆", "分"};
    for (std::size_t i = 0; i < chars.size(); ++i)
        words.push_back(
            {{"start_time", 500 + 70 * i}, {"end_time", 560 + 70 * i}, {"text", chars[i]}});
    return {{"result",
             {{"text", "全文"},
              {"utterances",
               {{{"start_time", 500},
                 {"end_time", 1990},
                 {"text", SEGMENT_TEXTS[0]},
                 {"words", words},
                 {"additions", {{"speaker", "1"}}}},
                {{"start_time", 4000},
                 {"end_time", 5500},
                 {"text", SEGMENT_TEXTS[1]},
                 {"additions", {{"speaker", 2}}}},
                {{"start_time", 6000}, {"end_time", 6000}, {"text", "  "}},
                {{"start_time", 7500}, {"end_time", 9020}, {"text", SEGMENT_TEXTS[2]}}}}}}};
}

// All four services on one local server; the n-th recognition request is
// answered with the n-th text.
class GoldenStandIn {
  public:
    GoldenStandIn()
        : m_server([this](httplib::Server& s) {
              s.Post("/oauth/2.0/token", [](const httplib::Request&, httplib::Response& res) {
                  reply(res, {{"access_token", "24.golden"}, {"expires_in", 2592000}});
              });
              s.Post("/server_api", [this](const httplib::Request&, httplib::Response& res) {
                  reply(res, {{"err_no", 0}, {"err_msg", "success."}, {"result", {next()}}});
              });
              s.Post("/", [this](const httplib::Request&, httplib::Response& res) {
                  reply(res, {{"Response",
                               {{"Result", next()}, {"AudioDuration", 1500}, {"RequestId", "r"}}}});
              });
              s.Post("/stream/v1/asr", [this](const httplib::Request&, httplib::Response& res) {
                  reply(res, {{"task_id", "t"},
                              {"result", next()},
                              {"status", 20000000},
                              {"message", "SUCCESS"}});
              });
              s.Post("/api/v3/auc/bigmodel/recognize/flash",
                     [](const httplib::Request&, httplib::Response& res) {
                         res.set_header("X-Api-Status-Code", "20000000");
                         reply(res, doubao_answer());
                     });
          }) {}

    std::string url() const { return m_server.base_url(); }

  private:
    static void reply(httplib::Response& res, const Json& body) {
        res.set_content(body.dump(), "application/json");
    }

    std::string next() {
        const int n = m_answered++;
        return n < static_cast<int>(SEGMENT_TEXTS.size()) ? SEGMENT_TEXTS[n] : "多余";
    }

    std::atomic<int> m_answered = 0;
    test::LocalServer m_server; // last: its handlers use the members above
};

struct Service {
    std::string tag; // the folder of its golden files
    std::string provider;
    Json settings;
    std::string env; // the URL variables, "{url}" standing for the stand-in
};

const std::vector<Service>& services() {
    static const std::vector<Service> all = {
        {"baidu",
         "百度云",
         {{"baidu_appid", "10001"}, {"baidu_apikey", "ak"}, {"baidu_secret", "sk"}},
         "QIRAVOX_BAIDU_OAUTH_URL={url} QIRAVOX_BAIDU_ASR_URL={url}"},
        {"tencent",
         "腾讯云",
         {{"tencent_secretid", "AKID"}, {"tencent_secretkey", "sk"}},
         "QIRAVOX_TENCENT_URL={url}"},
        {"aliyun",
         "阿里云",
         {{"aliyun_appkey", "app"}, {"aliyun_token", "token"}},
         "QIRAVOX_ALIYUN_GATEWAY_URL={url}"},
        {"doubao",
         "豆包语音",
         {{"doubao_app_id", "app"},
          {"doubao_access_token", "token"},
          {"doubao_service_mode", "极速版"}},
         "QIRAVOX_DOUBAO_URL={url}"},
    };
    return all;
}

struct Format {
    std::string name;
    std::string file; // the result's name for the media talk.flac
};

const std::vector<Format> FORMATS = {
    {"TXT(不带时间轴)", "talk.txt"},
    {"TXT(带时间轴)", "talk_with_time.txt"},
    {"SRT", "talk.srt"},
    {"EXCEL", "talk.xlsx"},
    {"VTT", "talk.vtt"},
    {"ASS", "talk.ass"},
    {"JSON", "talk.json"},
};

struct GoldenCase {
    std::string name;    // test name and golden folder
    std::string service; // tag
    std::string format;
    std::string options; // extra command-line options
};

std::vector<GoldenCase> golden_cases() {
    std::vector<GoldenCase> out;
    for (const Service& s : services())
        for (const Format& f : FORMATS)
            out.push_back({s.tag, s.tag, f.name, ""});
    for (const char* fmt : {"SRT", "TXT(带时间轴)", "VTT", "ASS"})
        out.push_back({"doubao_split", "doubao", fmt, "--max-chars 8 --strip-punct"});
    out.push_back({"baidu_split", "baidu", "SRT", "--max-chars 8 --strip-punct"});
    for (const char* fmt : {"SRT", "VTT", "ASS"})
        out.push_back({"doubao_transcript", "doubao", fmt, "--txt transcript.txt"});
    out.push_back(
        {"doubao_transcript_split", "doubao", "SRT", "--txt transcript.txt --max-chars 8"});
    return out;
}

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
        text.replace(at, what.size(), with);
    return text;
}

std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const Format& format_named(const std::string& name) {
    for (const Format& f : FORMATS)
        if (f.name == name)
            return f;
    throw std::runtime_error("no format " + name);
}

const Service& service_tagged(const std::string& tag) {
    for (const Service& s : services())
        if (s.tag == tag)
            return s;
    throw std::runtime_error("no service " + tag);
}

// The members of a workbook, each after a "== {name}" line, in archive order;
// docProps/core.xml is left out (it holds the creation time).
std::string workbook_members(const std::filesystem::path& xlsx) {
    std::string names;
    EXPECT_EQ(test::run_shell("unzip -Z1 " + test::shell_quoted(xlsx.string()), names), 0);
    std::string out;
    std::istringstream in(names);
    for (std::string member; std::getline(in, member);) {
        if (member == "docProps/core.xml")
            continue;
        out += "== " + member + "\n";
        // unzip reads a member name as a pattern: its brackets are escaped.
        const std::string pattern = replaced(replaced(member, "[", "\\["), "]", "\\]");
        EXPECT_EQ(test::run_shell("unzip -p " + test::shell_quoted(xlsx.string()) + " " +
                                      test::shell_quoted(pattern),
                                  out),
                  0);
        out += "\n";
    }
    return out;
}

class GoldenOutputs : public ::testing::TestWithParam<GoldenCase> {
  protected:
    static void SetUpTestSuite() {
        s_media = new test::TempDir;
        // Bursts of 1.5 s from 0.5 s, 4.0 s and 7.5 s between pauses, as a
        // stereo 44.1 kHz FLAC that the job has to convert.
        std::string out;
        ASSERT_EQ(test::run_shell("ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                                  "\"aevalsrc='if(between(mod(t,3.5),0.5,2),0.5*sin(2*PI*440*t),0)'"
                                  ":s=44100:d=10.5\" -ac 2 " +
                                      test::shell_quoted((*s_media / "talk.flac").string()) +
                                      " 2>&1",
                                  out),
                  0)
            << out;
    }
    static void TearDownTestSuite() {
        delete s_media;
        s_media = nullptr;
    }

    // Runs the case in a working directory of its own and returns the
    // result's bytes (for the workbook, its members).
    std::string run_case(const GoldenCase& c) {
        const Service& service = service_tagged(c.service);
        const Format& format = format_named(c.format);
        std::filesystem::copy_file(*s_media / "talk.flac", m_dir / "talk.flac");
        std::ofstream(m_dir / "transcript.txt") << "你好世界\n这是一段比较长的句子用来测试拆分\n"
                                                   "Tom & Jerry\n第三句\n换行了\n";
        Json cfg = service.settings;
        cfg["max_parallel_requests"] = 1;
        std::ofstream(m_dir / "cloud_asr_config.json") << cfg.dump(2);
        GoldenStandIn stand_in;
        // The credential store is made unreachable: the settings file's plain
        // members are the keys.
        const std::string command = "cd " + test::shell_quoted(m_dir.path().string()) +
                                    " && env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR=" +
                                    test::shell_quoted(m_dir.path().string()) + " " +
                                    replaced(service.env, "{url}", stand_in.url()) + " " +
                                    test::shell_quoted(QIRAVOX_CLI_PATH) + " --provider " +
                                    test::shell_quoted(service.provider) + " --format " +
                                    test::shell_quoted(format.name) + " " + c.options +
                                    " talk.flac 2>&1";
        std::string log;
        EXPECT_EQ(test::run_shell(command, log), 0) << log;
        const std::filesystem::path result = m_dir / format.file;
        EXPECT_TRUE(std::filesystem::exists(result)) << log;
        return format.name == "EXCEL" ? workbook_members(result) : read_bytes(result);
    }

    static std::filesystem::path golden_path(const GoldenCase& c) {
        const std::string file = format_named(c.format).file;
        return std::filesystem::path(QIRAVOX_GOLDEN_DIR) / c.name /
               (c.format == "EXCEL" ? file + ".members" : file);
    }

    static test::TempDir* s_media;
    test::TempDir m_dir;
};

test::TempDir* GoldenOutputs::s_media = nullptr;

TEST_P(GoldenOutputs, ResultBytesMatchTheRecordedFile) {
    const GoldenCase& c = GetParam();
    const std::string bytes = run_case(c);
    const std::filesystem::path golden = golden_path(c);
    if (std::getenv("QIRAVOX_RECORD_GOLDEN") != nullptr) {
        std::filesystem::create_directories(golden.parent_path());
        std::ofstream(golden, std::ios::binary) << bytes;
        GTEST_SKIP() << "recorded " << golden;
    }
    ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
    EXPECT_EQ(bytes, read_bytes(golden)) << golden;
}

std::string case_name(const ::testing::TestParamInfo<GoldenCase>& info) {
    std::string name = info.param.name + "_" + format_named(info.param.format).file;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryServiceAndFormat, GoldenOutputs, ::testing::ValuesIn(golden_cases()),
                         case_name);

} // namespace
} // namespace qiravox
