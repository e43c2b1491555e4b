// Several qiravox-cli workers over one backlog, started the ways the README
// shows (processes side by side, GNU parallel, a Slurm array, the command of
// the Kubernetes Indexed Job), against one local Doubao stand-in that counts
// every recording it is sent. Each scenario must recognise each of the 12
// media exactly once and leave 12 complete results.
#include "support/local_server.h"
#include "support/shell_run.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace qiravox {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr int kMedia = 12;

const char* const ANSWER =
    R"({"result":{"utterances":[{"start_time":100,"end_time":300,"text":"你好"}]}})";

// The Doubao flash endpoint; counts the recordings by their bytes.
class CountingStandIn {
  public:
    CountingStandIn()
        : m_server([this](httplib::Server& s) {
              s.Post("/api/v3/auc/bigmodel/recognize/flash",
                     [this](const httplib::Request& req, httplib::Response& res) {
                         const Json body = Json::parse(req.body, nullptr, false);
                         if (body.is_discarded())
                             return;
                         {
                             std::lock_guard lock(m_mutex);
                             ++m_seen[body["audio"]["data"].get<std::string>()];
                         }
                         res.set_header("X-Api-Status-Code", "20000000");
                         res.set_content(ANSWER, "application/json");
                     });
          }) {}

    std::string url() const { return m_server.base_url(); }

    // How often each distinct recording was sent.
    std::vector<int> counts() const {
        std::lock_guard lock(m_mutex);
        std::vector<int> out;
        for (const auto& [audio, n] : m_seen)
            out.push_back(n);
        return out;
    }

    void reset() {
        std::lock_guard lock(m_mutex);
        m_seen.clear();
    }

  private:
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_seen;
    test::LocalServer m_server; // last: its handlers use the members above
};

class CliWorkers : public ::testing::Test {
  protected:
    CliWorkers() {
        fs::create_directories(m_dir / "media");
        fs::create_directory(m_dir / "runtime");
        // Recordings of different lengths, so the stand-in tells them apart.
        for (int i = 0; i < kMedia; ++i)
            test::WavBuilder()
                .silence(1600)
                .tone(3200 + 160 * i, 440.0, 6000)
                .write(m_dir / "media" / ("talk " + std::to_string(i + 1) + ".wav"));
        std::ofstream(m_dir / "cloud_asr_config.json")
            << R"({"doubao_app_id":"app","doubao_access_token":"worker-token-secret",)"
            << R"("doubao_service_mode":"极速版"})";
    }

    // `command` run by /bin/sh in the test folder, qiravox-cli on the PATH
    // and the stand-in as the service.
    int run(const std::string& command, std::string& output) const {
        const std::string d = m_dir.path().string();
        const std::string cli_dir = fs::path(QIRAVOX_CLI_PATH).parent_path().string();
        return test::run_shell("cd '" + d +
                                   "' && export DBUS_SESSION_BUS_ADDRESS= XDG_RUNTIME_DIR='" + d +
                                   "/runtime' QIRAVOX_DOUBAO_URL=" + m_service.url() + " PATH='" +
                                   cli_dir + "':\"$PATH\" && { " + command + "; } 2>&1",
                               output);
    }

    // Every media recognised exactly once, every result complete; then the
    // results go for the next scenario.
    void expect_each_media_once(const std::string& output) {
        EXPECT_THAT(m_service.counts(), ::testing::Each(1)) << output;
        EXPECT_EQ(m_service.counts().size(), static_cast<std::size_t>(kMedia)) << output;
        int results = 0;
        for (const auto& e : fs::directory_iterator(m_dir / "media"))
            if (e.path().extension() == ".srt") {
                ++results;
                std::ifstream in(e.path());
                const std::string srt{std::istreambuf_iterator<char>(in), {}};
                EXPECT_EQ(srt, "1\n00:00:00,100 --> 00:00:00,300\n你好\n\n") << e.path();
            }
        EXPECT_EQ(results, kMedia) << output;
        EXPECT_EQ(output.find("worker-token-secret"), std::string::npos);
        for (const auto& e : fs::directory_iterator(m_dir / "media"))
            if (e.path().extension() != ".wav")
                fs::remove(e.path());
        m_service.reset();
    }

    // The media each worker of a run finished, from its --json lines.
    static std::set<std::string> done_by(const std::string& json_lines) {
        std::set<std::string> out;
        std::istringstream in(json_lines);
        for (std::string line; std::getline(in, line);) {
            const Json event = Json::parse(line);
            if (event["event"] == "file_done")
                out.insert(fs::path(event["media"].get<std::string>()).filename().string());
        }
        return out;
    }

    // Three workers started at once, worker 2 seeing the folder through
    // `worker2_folder`; returns each worker's finished media.
    std::vector<std::set<std::string>> three_workers(const std::string& worker2_folder) {
        std::string output;
        std::string command;
        for (int k = 1; k <= 3; ++k)
            command += "qiravox-cli --json --shard " + std::to_string(k) +
                       "/3 --skip-existing --provider doubao --format srt " +
                       (k == 2 ? worker2_folder : "media") + " > worker" + std::to_string(k) +
                       ".jsonl & ";
        EXPECT_EQ(run(command + "wait", output), 0) << output;
        std::vector<std::set<std::string>> split;
        for (int k = 1; k <= 3; ++k) {
            std::ifstream in(m_dir / ("worker" + std::to_string(k) + ".jsonl"));
            split.push_back(done_by(std::string{std::istreambuf_iterator<char>(in), {}}));
        }
        expect_each_media_once(output);
        return split;
    }

    test::TempDir m_dir;
    CountingStandIn m_service;
};

TEST_F(CliWorkers, ThreeShardsAtOnceRecogniseEachMediaOnceWhereverTheFolderIsMounted) {
    const std::vector<std::set<std::string>> split = three_workers("media");
    std::size_t all = 0;
    for (const std::set<std::string>& share : split) {
        EXPECT_FALSE(share.empty()) << "12 media give every share some";
        all += share.size();
    }
    EXPECT_EQ(all, static_cast<std::size_t>(kMedia));

    fs::create_directory_symlink(m_dir / "media", m_dir / "mounted-elsewhere");
    EXPECT_EQ(three_workers("mounted-elsewhere"), split);

    // A worker run again (one that died, say) finds its share done.
    std::string output;
    ASSERT_EQ(run("qiravox-cli --shard 2/3 --provider doubao --format srt media && "
                  "qiravox-cli --shard 2/3 --skip-existing --provider doubao --format srt media",
                  output),
              0)
        << output;
    EXPECT_THAT(output, ::testing::HasSubstr("分片 2/3：完成：成功 0，失败 0，跳过 " +
                                             std::to_string(split[1].size())));
}

TEST_F(CliWorkers, TheReadmeExamplesShareTheBacklog) {
    const fs::path examples = fs::path(QIRAVOX_SOURCE_DIR) / "docs" / "workers";
    std::string output;
    ASSERT_EQ(run("command -v parallel", output), 0)
        << "GNU parallel is missing: run scripts/install-deps.sh";

    output.clear();
    EXPECT_EQ(run("sh '" + (examples / "parallel-workers.sh").string() + "' media 3", output), 0)
        << output;
    expect_each_media_once(output);

    output.clear();
    EXPECT_EQ(run("for t in 0 1 2 3; do SLURM_ARRAY_TASK_ID=$t MEDIA_DIR=media bash '" +
                      (examples / "slurm-array.sh").string() + "' & done; wait",
                  output),
              0)
        << output;
    expect_each_media_once(output);

    // The Indexed Job's manifest as Kubernetes reads it, and its command in
    // each of its pods, with the volumes' paths of this folder.
    output.clear();
    ASSERT_EQ(
        run("python3 -c 'import json, sys, yaml; print(json.dumps(yaml.safe_load(sys.stdin)))' "
            "< '" +
                (examples / "k8s-indexed-job.yaml").string() + "'",
            output),
        0)
        << output;
    const Json job = Json::parse(output);
    EXPECT_EQ(job["kind"], "Job");
    EXPECT_EQ(job["apiVersion"], "batch/v1");
    EXPECT_EQ(job["spec"]["completionMode"], "Indexed");
    const int completions = job["spec"]["completions"].get<int>();
    EXPECT_EQ(completions, 4);
    const Json& container = job["spec"]["template"]["spec"]["containers"][0];
    EXPECT_EQ(container["command"], Json::array({"sh", "-c"}));
    std::string script = container["args"][0].get<std::string>();
    EXPECT_THAT(script, ::testing::HasSubstr("$((JOB_COMPLETION_INDEX + 1))/4"));
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"/data/media", "media"},
          {"/etc/qiravox/cloud_asr_config.json", "cloud_asr_config.json"}}) {
        const std::size_t at = script.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        script.replace(at, from.size(), to);
    }
    std::ofstream(m_dir / "pod.sh") << script << "\n";
    output.clear();
    std::string pods;
    for (int index = 0; index < completions; ++index)
        pods += "JOB_COMPLETION_INDEX=" + std::to_string(index) + " sh pod.sh & ";
    EXPECT_EQ(run(pods + "wait", output), 0) << output;
    expect_each_media_once(output);
}

} // namespace
} // namespace qiravox
