// The command line: parsing, defaults from the last choices, and refusals.
#include "cli_names.h"
#include "cli_options.h"
#include "jobs/job_test_env.h"
#include "settings/settings_keys.h"
#include "support/shell_run.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qiravox::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class CliOptionsTest : public JobTestEnv {
  protected:
    // Runs parsing and resolving in one go, so a test sees a refusal from either step. An omitted
    // cfg, or {} in a case table, is a null value rather than an empty object, so it is replaced
    // with an empty object before resolving.
    CliJob resolve(const std::vector<std::string>& args, const SettingsMap& cfg = {}) {
        return resolve_cli_job(parse_cli_args(args), cfg.is_null() ? SettingsMap::object() : cfg);
    }
};

TEST_F(CliOptionsTest, ParsesBothOptionSpellingsAndMediaAfterDoubleDash) {
    // After "--" every argument is a media path, even "-" and "-h", which is why help stays false
    // below. Before it, options and media may be mixed.
    const CliArgs a = parse_cli_args(
        {"--provider=腾讯云", "a.mp4", "--format", "SRT", "--", "--b.mp4", "-", "-h"});
    EXPECT_EQ(a.provider, "腾讯云");
    EXPECT_EQ(a.format, "SRT");
    EXPECT_FALSE(a.help);
    EXPECT_THAT(a.media, ElementsAre("a.mp4", "--b.mp4", "-", "-h"));
    EXPECT_TRUE(parse_cli_args({"x.mp4", "--help"}).help);
}

TEST_F(CliOptionsTest, DefaultsComeFromTheLastChoices) {
    struct Case {
        const char* name;
        SettingsMap cfg;
        std::vector<std::string> args;
        std::string provider, model_name, language, fmt;
    };
    // A stored model counts only if the chosen service has it: "通用中文" is stored with 腾讯云, so the
    // job gets that service's first entry, "16k_zh". A custom id is trimmed of the full-width
    // space U+3000 as well as the ASCII one. The stored custom entry carries no id of its own, so
    // without --custom-model the model name is empty and not a fallback entry.
    const std::vector<Case> cases = {
        {"no settings file",
         SettingsMap::object(),
         {},
         "百度云",
         "通用中文",
         "自动",
         "TXT(不带时间轴)"},
        {"stored choices; a model of another service gives the first entry",
         {{"last_provider", "腾讯云"},
          {"last_model", "通用中文"},
          {"last_language", "英文(en)"},
          {"last_output_fmt", "SRT"}},
         {},
         "腾讯云",
         "16k_zh",
         "英文(en)",
         "SRT"},
        {"a stored model of the chosen service stays",
         {{"last_provider", "百度云"}, {"last_model", "粤语"}},
         {"--provider", "阿里云"},
         "阿里云",
         "中文通用",
         "自动",
         "TXT(不带时间轴)"},
        {"options win over the stored choices",
         {{"last_provider", "腾讯云"}, {"last_output_fmt", "SRT"}},
         {"--provider", "百度云", "--model", "英语", "--language", "日文(ja)", "--format", "EXCEL"},
         "百度云",
         "英语",
         "日文(ja)",
         "EXCEL"},
        {"custom model id, trimmed",
         SettingsMap::object(),
         {"--custom-model", " \u3000my-id "},
         "百度云",
         "my-id",
         "自动",
         "TXT(不带时间轴)"},
        {"stored custom entry without an id passes an empty model",
         {{"last_provider", "腾讯云"}, {"last_model", "自定义模型ID"}},
         {},
         "腾讯云",
         "",
         "自动",
         "TXT(不带时间轴)"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        std::vector<std::string> args = tc.args;
        // The media path goes last so that it can't be taken as the value of an option, and it is
        // needed in every case because a command line without media is refused.
        args.push_back("a.mp4");
        const CliJob job = resolve(args, tc.cfg);
        EXPECT_EQ(job.job.provider_name, tc.provider);
        EXPECT_EQ(job.job.model_name, tc.model_name);
        EXPECT_EQ(job.job.language, tc.language);
        EXPECT_EQ(job.output_fmt, tc.fmt);
        EXPECT_THAT(job.job.media_paths, ElementsAre("a.mp4"));
        // None of the cases gives --txt or --out-dir, so the override stays off and the output
        // folder stays empty whatever the settings hold.
        EXPECT_FALSE(job.use_txt_override);
        EXPECT_EQ(job.out_dir, "");
    }
}

TEST_F(CliOptionsTest, TranscriptOptionTurnsOnTheOverrideForDoubaoSrt) {
    // The transcript has to exist, because resolving refuses a path that names nothing. The
    // unnamed stream is closed at the end of this statement, so the text is on disk before resolve
    // looks for it.
    std::ofstream(dir / "lines.txt") << "第一行\n";
    const CliJob job =
        resolve({"--provider", "豆包语音", "--txt", " " + u8(dir / "lines.txt") + " ", "--out-dir",
                 u8(dir.path()), "a.mp4"},
                {{"last_output_fmt", "EXCEL"}});
    EXPECT_TRUE(job.use_txt_override);
    EXPECT_EQ(job.txt_path, u8(dir / "lines.txt"));
    // The stored EXCEL can't carry a timed transcript, so the format falls back to SRT. The same
    // format given with --format is refused instead, as RefusesWhatCannotRun checks: a stored
    // choice gives way, an explicit one doesn't.
    EXPECT_EQ(job.output_fmt, "SRT");
    EXPECT_EQ(job.job.model_name, "录音文件识别");
    EXPECT_EQ(job.out_dir, u8(dir.path()));
}

TEST_F(CliOptionsTest, ATranscriptFolderServesAnyNumberOfMediaFiles) {
    // One transcript file fits only one media file, but a folder can hold a .txt of the same name
    // for each. This test writes none of those files, so resolving accepts the folder without
    // looking for every transcript.
    const CliJob job = resolve(
        {"--provider", "豆包语音", "--txt", " " + u8(dir.path()) + " ", "a.mp4", "b.mp4", "c.mp4"});
    EXPECT_TRUE(job.use_txt_override);
    EXPECT_EQ(job.txt_path, u8(dir.path()));
    EXPECT_EQ(job.output_fmt, "SRT");
    // Tencent's word timestamps time a transcript too.
    EXPECT_TRUE(
        resolve({"--provider", "腾讯云", "--txt", u8(dir.path()), "a.mp4"}).use_txt_override);
}

TEST_F(CliOptionsTest, SpeakersAndTheHotwordFileWinOverTheStoredChoices) {
    // With neither option nor setting, speaker labels are off and hotwords is nullopt, which
    // differs from an empty text: it says that the command line gave no list.
    const CliJob stored_off = resolve({"a.mp4"});
    EXPECT_FALSE(stored_off.job.speaker_labels);
    EXPECT_EQ(stored_off.job.hotwords, std::nullopt);
    EXPECT_TRUE(resolve({"--speakers", "a.mp4"}).job.speaker_labels);
    // The setting alone turns the labels on, just as the option alone does in the line above.
    EXPECT_TRUE(resolve({"a.mp4"}, {{"speaker_labels", true}}).job.speaker_labels);

    // Binary mode keeps the bytes as written on every platform. The byte order mark at the start
    // is dropped, while the "\r\n" inside the text reaches the job unchanged.
    std::ofstream(dir / "words.txt", std::ios::binary) << "\xEF\xBB\xBF腾讯云|5\r\nASR\n";
    const CliJob job =
        resolve({"--hotwords", u8(dir / "words.txt"), "a.mp4"}, {{"hotwords", "stored|3"}});
    // The file replaces the stored "stored|3" entirely; the two lists are not merged.
    EXPECT_EQ(job.job.hotwords, "腾讯云|5\r\nASR\n");

    // The byte E9 followed by a line break is not valid UTF-8, so the file is refused rather than
    // passed on as broken text.
    std::ofstream(dir / "latin1.txt", std::ios::binary) << "caf\xE9\n";
    EXPECT_THROW(resolve({"--hotwords", u8(dir / "latin1.txt"), "a.mp4"}), UsageError);
}

TEST_F(CliOptionsTest, TranscriptOptionKeepsVttAndAss) {
    std::ofstream(dir / "lines.txt") << "第一行\n";
    // VTT and ASS carry times as SRT does, so they must survive --txt both as an option and as a
    // stored choice. The SRT fallback is for formats that can't hold the timed transcript.
    for (const char* fmt : {"VTT", "ASS"}) {
        SCOPED_TRACE(fmt);
        EXPECT_EQ(resolve({"--provider", "豆包语音", "--format", fmt, "--txt",
                           u8(dir / "lines.txt"), "a.mp4"})
                      .output_fmt,
                  fmt);
        EXPECT_EQ(resolve({"--provider", "豆包语音", "--txt", u8(dir / "lines.txt"), "a.mp4"},
                          {{"last_output_fmt", fmt}})
                      .output_fmt,
                  fmt);
    }
}

TEST_F(CliOptionsTest, ReadableCueOptionsWinOverTheStoredChoices) {
    struct Case {
        const char* name;
        SettingsMap cfg;
        std::vector<std::string> args;
        int max_chars;
        bool strip_punct;
    };
    // A stored width may be a number or text, so "16" reads as 16. A stored "-3" becomes 0, which
    // means no splitting, whereas --max-chars -1 on the command line is refused: a bad setting
    // doesn't stop a run here, a bad option does. The two punctuation switches set one value, so
    // the later one decides.
    const std::vector<Case> cases = {
        {"off by default", SettingsMap::object(), {}, 0, false},
        {"stored choices",
         {{"subtitle_max_chars", 20}, {"subtitle_strip_punct", true}},
         {},
         20,
         true},
        {"a stored width as text", {{"subtitle_max_chars", "16"}}, {}, 16, false},
        {"an unusable stored width reads as off", {{"subtitle_max_chars", "-3"}}, {}, 0, false},
        {"options win",
         {{"subtitle_max_chars", 20}, {"subtitle_strip_punct", true}},
         {"--max-chars=7", "--no-strip-punct"},
         7,
         false},
        {"the last switch wins",
         SettingsMap::object(),
         {"--no-strip-punct", "--strip-punct"},
         0,
         true},
        {"zero turns splitting off", {{"subtitle_max_chars", 20}}, {"--max-chars", "0"}, 0, false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        std::vector<std::string> args = tc.args;
        // Follows the options so that "--max-chars 0" keeps its own value.
        args.push_back("a.mp4");
        const CliJob job = resolve(args, tc.cfg);
        EXPECT_EQ(job.job.cue_options.max_chars, tc.max_chars);
        EXPECT_EQ(job.job.cue_options.strip_punct, tc.strip_punct);
    }
}

TEST_F(CliOptionsTest, ParallelReplacesTheStoredNumberForThisRunOnly) {
    std::vector<int> seen;
    // Stands in for the real factory and notes the number it would read from its settings. It
    // returns a null provider, which is enough because nothing here uses the result.
    const ProviderFactory factory = [&](const std::string&, const SettingsMap& cfg, const LogFn&) {
        seen.push_back(max_parallel_requests(cfg));
        return std::unique_ptr<ASRProvider>();
    };
    const SettingsMap stored = {{"max_parallel_requests", 2}};

    const CliJob given = resolve({"--parallel", "16", "a.mp4"}, stored);
    EXPECT_EQ(given.parallel_requests, 16);
    // with_parallel_requests wraps the factory: the returned function takes the stored settings
    // but hands the inner factory settings that hold 16.
    with_parallel_requests(given, factory)("腾讯云", stored, {});
    const CliJob not_given = resolve({"a.mp4"}, stored);
    EXPECT_EQ(not_given.parallel_requests, std::nullopt);
    // Without the option the wrapper leaves the stored 2 in place, so the same call is right for
    // both kinds of run.
    with_parallel_requests(not_given, factory)("腾讯云", stored, {});

    EXPECT_THAT(seen, ElementsAre(16, 2));
    // The option must reach only the settings given to the factory. A change to the caller's map
    // could be saved later and outlive this run.
    EXPECT_EQ(stored, (SettingsMap{{"max_parallel_requests", 2}}));
}

TEST_F(CliOptionsTest, UploadReplacesTheStoredFormatForThisRunOnly) {
    // The views are compared after the settings they were read from are gone, so this works only
    // while upload_audio returns views of lasting text, such as the UPLOAD_ constants, and not of
    // text inside cfg.
    std::vector<std::string_view> seen;
    const ProviderFactory factory = [&](const std::string&, const SettingsMap& cfg, const LogFn&) {
        seen.push_back(upload_audio(cfg));
        return std::unique_ptr<ASRProvider>();
    };
    // The stored value is the opposite of the first option, so "wav" can reach the factory only
    // through --upload.
    const SettingsMap stored = {{"upload_audio", "compressed"}};

    const CliJob given = resolve({"--upload", "wav", "a.mp4"}, stored);
    EXPECT_EQ(given.upload_audio, "wav");
    with_upload_audio(given, factory)("豆包语音", stored, {});
    const CliJob not_given = resolve({"a.mp4"}, stored);
    EXPECT_EQ(not_given.upload_audio, std::nullopt);
    with_upload_audio(not_given, factory)("豆包语音", stored, {});
    // The reverse direction: "wav" is stored and the option asks for "compressed". Without this
    // call, a wrapper that could only switch to wav would pass.
    with_upload_audio(resolve({"--upload=compressed", "a.mp4"}, {{"upload_audio", "wav"}}),
                      factory)("豆包语音", {{"upload_audio", "wav"}}, {});

    EXPECT_THAT(seen, ElementsAre(UPLOAD_WAV, UPLOAD_COMPRESSED, UPLOAD_COMPRESSED));
    EXPECT_EQ(stored, (SettingsMap{{"upload_audio", "compressed"}}));
}

TEST_F(CliOptionsTest, RefusesWhatCannotRun) {
    // A real transcript, so the cases that use it are refused for their service, format or number
    // of media files and not for a missing file.
    std::ofstream(dir / "lines.txt") << "第一行\n";
    const std::string txt = u8(dir / "lines.txt");
    struct Case {
        std::vector<std::string> args;
        SettingsMap cfg;
        std::string message_part;
    };
    // Refusals of a named value list the allowed ones, and those for a stored value add the
    // settings key, so the user knows it didn't come from the command line. Number ranges are
    // tested just outside both ends: -1 and 1000 for 0 to 999, 0 and 17 for 1 to 16. An empty
    // value, as in "--parallel=", is refused and not read as "not given". --upload is strict about
    // letter case, so "WAV" fails, unlike the names of --provider, --format and --language.
    const std::vector<Case> cases = {
        {{"--provider", "微软", "a.mp4"},
         {},
         "可选值 / allowed values: baidu (百度云) | tencent (腾讯云) | aliyun (阿里云) | doubao "
         "(豆包语音)"},
        {{"--provider", "腾讯云", "--model", "英语", "a.mp4"},
         {},
         "16k_zh | 16k_en | 16k_zh_video | 16k_zh_vad | 自定义模型ID"},
        {{"--language", "中文", "a.mp4"}, {}, "auto (自动) | zh (中文(zh)) | en (英文(en))"},
        {{"--format", "subrip", "a.mp4"},
         {},
         "txt (TXT(不带时间轴)) | txt-timed (TXT(带时间轴)) | srt (SRT) | xlsx (EXCEL) | vtt "
         "(VTT) | ass (ASS) | json (JSON)"},
        {{"--max-chars", "-1", "a.mp4"}, {}, "--max-chars 须为 0 到 999 的整数"},
        {{"--max-chars", "1000", "a.mp4"}, {}, "“1000”"},
        {{"--max-chars", "二十", "a.mp4"}, {}, "“二十”"},
        {{"--max-chars", "", "a.mp4"}, {}, "--max-chars"},
        {{"--parallel", "0", "a.mp4"}, {}, "--parallel 须为 1 到 16 的整数"},
        {{"--parallel", "17", "a.mp4"}, {}, "“17”"},
        {{"--parallel", "4x", "a.mp4"}, {}, "“4x”"},
        {{"--parallel", "四", "a.mp4"}, {}, "“四”"},
        {{"--parallel=", "a.mp4"}, {}, "--parallel"},
        {{"--upload", "ogg", "a.mp4"}, {}, "可选值 / allowed values: compressed | wav：“ogg”"},
        {{"--upload", "WAV", "a.mp4"}, {}, "“WAV”"},
        {{"a.mp4"}, {{"last_output_fmt", "WORD"}}, "“WORD”（设置文件 last_output_fmt）"},
        {{"a.mp4"}, {{"last_provider", "讯飞"}}, "“讯飞”（设置文件 last_provider）"},
        {{"--provider", "豆包语音", "--custom-model", "x", "a.mp4"}, {}, "--custom-model"},
        {{"--model", "英语", "--custom-model", "x", "a.mp4"}, {}, "--custom-model"},
        {{}, {}, "请先选择音/视频文件"},
        {{"--provider", "阿里云", "--format", "TXT(带时间轴)", "--txt", txt, "a.mp4"},
         {},
         "“使用TXT生成SRT”当前支持豆包语音和腾讯云。"},
        {{"--provider", "百度云", "--txt", txt, "a.mp4"},
         {},
         "“使用TXT生成SRT”当前支持豆包语音和腾讯云。"},
        {{"--provider", "豆包语音", "--txt", u8(dir / "none.txt"), "a.mp4"},
         {},
         "请先选择有效的 TXT 文件。"},
        {{"--provider", "豆包语音", "--txt", " ", "a.mp4"}, {}, "请先选择有效的 TXT 文件。"},
        {{"--provider", "豆包语音", "--txt", txt, "a.mp4", "b.mp4"},
         {},
         "多个文件时请选择存放同名 TXT 文稿的文件夹（每个文件用与之同名的 .txt）。"},
        {{"--hotwords", u8(dir / "none.txt"), "a.mp4"}, {}, "无法读取热词文件"},
        {{"--hotwords", u8(dir.path()), "a.mp4"}, {}, "无法读取热词文件"},
        {{"--provider", "豆包语音", "--format", "EXCEL", "--txt", txt, "a.mp4"},
         {},
         "--txt 只能与 --format SRT | VTT | ASS 一起使用"},
        {{"--provider", "豆包语音", "--format", "JSON", "--txt", txt, "a.mp4"},
         {},
         "--format SRT | VTT | ASS"},
        {{"--out-dir", u8(dir / "missing"), "a.mp4"}, {}, "输出目录不存在"},
        {{"--bogus", "a.mp4"}, {}, "未知选项（unknown option）：--bogus"},
        {{"a.mp4", "--provider"}, {}, "选项缺少取值（missing value）：--provider"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.message_part);
        // Only UsageError is caught. Any other exception leaves the loop and fails the test, so a
        // bad command line can't pass by failing in some unrelated way.
        try {
            resolve(tc.args, tc.cfg);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            EXPECT_THAT(e.what(), HasSubstr(tc.message_part));
        }
    }
}

// Each ASCII name gives the same job as the job panel's name it stands for;
// the help, the refusals and the shell completion show both.
TEST_F(CliOptionsTest, AsciiNamesStandForThePanelNames) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char may hold.
    const auto upper = [](std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    const std::string help = cli_help_text();
    // What the completion offers after an option, each word as the shell
    // reads it back.
    write_bytes(dir / "complete.sh",
                "source \"$1\"\n"
                "COMP_WORDS=(qiravox-cli \"$2\" \"\")\n"
                "COMP_CWORD=2\n"
                "_qiravox_cli\n"
                "for w in \"${COMPREPLY[@]}\"; do eval \"printf '%s\\n' $w\"; done\n");
    // Holds what the script prints. The script loads the completion file, sets up a command line
    // whose third word (index 2) is empty and calls the completion function. The eval removes the
    // shell quoting from each offered word, so names with brackets come out as the user would see
    // them after entering them.
    std::string completion;
    for (const auto& [option, names] :
         std::vector<std::pair<std::string, std::span<const NamePair>>>{
             {"--provider", PROVIDER_ASCII_NAMES},
             {"--format", FORMAT_ASCII_NAMES},
             {"--language", LANGUAGE_ASCII_NAMES}}) {
        // The leading newline lets the first offered word be matched as a whole line, just like
        // those after it.
        completion = "\n";
        // A failed script stops the test at once, since the checks below would otherwise run
        // against missing output. The single quotes keep paths with spaces in one piece.
        ASSERT_EQ(test::run_shell("bash '" + u8(dir / "complete.sh") + "' '" +
                                      QIRAVOX_COMPLETION_PATH + "' " + option,
                                  completion),
                  0);
        for (const auto& [ascii, panel] : names) {
            SCOPED_TRACE(std::string(option) + " " + std::string(ascii));
            const CliJob by_ascii = resolve({option, std::string(ascii), "a.mp4"});
            const CliJob by_panel = resolve({option, std::string(panel), "a.mp4"});
            const CliJob by_capitals = resolve({option, upper(std::string(ascii)), "a.mp4"});
            // The ASCII name and its capitals must both give the panel name's job. The model is
            // compared too, because the default model depends on the service chosen.
            for (const CliJob* job : {&by_ascii, &by_capitals}) {
                EXPECT_EQ(job->job.provider_name, by_panel.job.provider_name);
                EXPECT_EQ(job->job.model_name, by_panel.job.model_name);
                EXPECT_EQ(job->job.language, by_panel.job.language);
                EXPECT_EQ(job->output_fmt, by_panel.output_fmt);
            }
            EXPECT_THAT(help, HasSubstr(std::string(ascii) + " (" + std::string(panel) + ")"));
            // The newlines on both sides demand the whole word; otherwise "txt" would be found
            // inside "txt-timed" even if it were never offered.
            EXPECT_THAT(completion, HasSubstr("\n" + std::string(ascii) + "\n"));
            EXPECT_THAT(completion, HasSubstr(std::string(panel)));
        }
    }
    // The loop compares spellings only with one another, so it would also pass if an option were
    // ignored and every job got the defaults. These fixed results, none of them a default, rule
    // that out.
    EXPECT_EQ(resolve({"--provider", "doubao", "a.mp4"}).job.provider_name, "豆包语音");
    EXPECT_EQ(resolve({"--format", "txt-timed", "a.mp4"}).output_fmt, "TXT(带时间轴)");
    EXPECT_EQ(resolve({"--language", "ja", "a.mp4"}).job.language, "日文(ja)");
    // The settings file keeps the panel's names; an ASCII name there is not one.
    EXPECT_THROW(resolve({"a.mp4"}, {{"last_output_fmt", "srt"}}), UsageError);
}

TEST_F(CliOptionsTest, HelpNamesEveryOptionAndAllowedValue) {
    const std::string help = cli_help_text();
    // The expected texts are written out here and not built from the name tables, so an entry lost
    // from a table, or a change in how names are joined, shows up as a missing part.
    for (const char* part :
         {"Usage",
          "用法",
          "--provider",
          "--model",
          "--custom-model",
          "--language",
          "--format",
          "--out-dir",
          "--txt",
          "--help",
          "baidu (百度云) | tencent (腾讯云) | aliyun (阿里云) | doubao (豆包语音)",
          "录音文件识别",
          "16k_zh_vad",
          "中文通用",
          "远场中文",
          "西语(es)",
          "txt (TXT(不带时间轴)) | txt-timed (TXT(带时间轴)) | srt (SRT)",
          "es (西语(es))",
          "--recursive",
          "--from-list FILE",
          "--shard K/N",
          "--shard-root DIR",
          "--json",
          "--max-chars",
          "--strip-punct",
          "--no-strip-punct",
          "--parallel N",
          "--speakers",
          "--hotwords FILE",
          "--txt FILE|DIR",
          "max_parallel_requests"})
        EXPECT_THAT(help, HasSubstr(part));
}

} // namespace
} // namespace qiravox::test
