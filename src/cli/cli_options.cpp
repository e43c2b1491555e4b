/*
 * Turns the argument list of the console program into a job. parse_cli_args only sorts the words
 * into options and media paths; resolve_cli_job merges them with the stored settings and checks
 * the result; resolve_media then puts in the expanded media and cuts them down to one share. Each
 * step reads what an earlier one wrote into CliJob: the provider decides the model list and
 * whether a transcript is possible, and the media count decides which transcript path is accepted.
 * Refusals leave as UsageError. Two factory wrappers carry per-run settings to the provider
 * without changing the stored ones.
 */
#include "cli_options.h"

#include "cli_inputs.h"
#include "cli_names.h"
#include "common/text_util.h"
#include "jobs/cue_settings.h"
#include "jobs/media_files.h"
#include "jobs/output_paths.h"
#include "jobs/start_messages.h"
#include "jobs/transcript_source.h"
#include "providers/model_catalogue.h"
#include "settings/secret_values.h"
#include "settings/settings_keys.h"
#include "shard.h"
#include "subtitles/export_formats.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string_view>

namespace qiravox {

namespace {

// Ties an option's spelling to the CliArgs member it fills, through a pointer to member, so that
// parse_cli_args needs no branch per option.
struct ValueOption {
    std::string_view name;
    std::optional<std::string> CliArgs::*field;
};

// The length is written out, so a new row needs the 15 raised; too large a number would leave rows
// with an empty name and a null member pointer.
inline constexpr std::array<ValueOption, 15> VALUE_OPTIONS = {{
    {"--provider", &CliArgs::provider},
    {"--model", &CliArgs::model},
    {"--custom-model", &CliArgs::custom_model},
    {"--language", &CliArgs::language},
    {"--format", &CliArgs::format},
    {"--out-dir", &CliArgs::out_dir},
    {"--txt", &CliArgs::txt},
    {"--max-chars", &CliArgs::max_chars},
    {"--config", &CliArgs::config},
    {"--parallel", &CliArgs::parallel},
    {"--hotwords", &CliArgs::hotwords},
    {"--upload", &CliArgs::upload},
    {"--from-list", &CliArgs::from_list},
    {"--shard", &CliArgs::shard},
    {"--shard-root", &CliArgs::shard_root},
}};

// The name must match in full, so "--prov" gives null, which parse_cli_args reports as an unknown
// option. The pointer leads into the constant table and stays valid.
const ValueOption* find_option(std::string_view name) {
    for (const ValueOption& opt : VALUE_OPTIONS)
        if (opt.name == name)
            return &opt;
    return nullptr;
}

// Gives "a | b | c" for the refusal texts and the help; an empty list gives an empty string.
std::string join(std::span<const std::string_view> values) {
    std::string out;
    for (std::string_view v : values) {
        if (!out.empty())
            out += " | ";
        out += v;
    }
    return out;
}

bool contains(std::span<const std::string_view> values, std::string_view v) {
    return std::find(values.begin(), values.end(), v) != values.end();
}

// A given option wins; otherwise the last choice stored in the settings file.
struct Choice {
    std::string value;
    std::string source; // "--provider" or "设置文件 last_provider"
};

// A given ASCII name stands for its job panel name.
Choice choose(const std::optional<std::string>& given, std::string_view option,
              const SettingsMap& cfg, std::string_view key,
              std::span<const NamePair> ascii_names = {}) {
    // An option counts as given even when its value is empty, as after "--provider=", so the
    // stored choice is no fallback for it. A text without an ASCII pair passes unchanged, which
    // lets the panel's own names through and leaves unknown ones to require_in.
    if (given)
        return {panel_name_of(ascii_names, *given).value_or(*given), std::string(option)};
    // The source names the settings key, so that a refusal by require_in points at the settings
    // file rather than at an option the user never typed.
    return {cfg_get(cfg, key), "设置文件 " + std::string(key)};
}

// The check itself uses only `allowed`, but with `ascii_names` the message lists those pairs
// instead, so the two tables have to cover the same values.
void require_in(const Choice& c, std::span<const std::string_view> allowed,
                std::string_view what_zh, std::string_view what_en,
                std::span<const NamePair> ascii_names = {}) {
    if (contains(allowed, c.value))
        return;
    throw UsageError("未知的" + std::string(what_zh) + "（unknown " + std::string(what_en) +
                     "）：“" + c.value + "”（" + c.source + "）\n可选值 / allowed values: " +
                     (ascii_names.empty() ? join(allowed) : both_names(ascii_names)));
}

// The model entry as the job panel would hold it, and the model name passed on.
void resolve_model(const CliArgs& args, const SettingsMap& cfg, CliJob& out) {
    // Needs a provider name that has already been checked, and a list with at least one entry,
    // because front() is the last resort below.
    const std::span<const std::string_view> models = models_for_provider(out.job.provider_name);
    std::string entry;
    if (args.model) {
        require_in({*args.model, "--model"}, models, "模型", "model");
        entry = *args.model;
    } else if (args.custom_model) {
        entry = CUSTOM_MODEL_ENTRY;
    } else {
        // The stored model may belong to another provider than the one chosen for this run. That
        // is no error: the provider's first entry takes its place, whereas a wrong --model is
        // refused above.
        entry = cfg_get(cfg, "last_model");
        if (!contains(models, entry))
            entry = models.front();
    }
    // An ID is accepted only with the custom entry, and only if this provider lists that entry. An
    // ordinary --model together with --custom-model therefore fails instead of silently losing the
    // ID, and so does --custom-model alone for a provider without the custom entry.
    if (args.custom_model && (entry != CUSTOM_MODEL_ENTRY || !contains(models, entry)))
        throw UsageError("--custom-model 只能与模型“" + std::string(CUSTOM_MODEL_ENTRY) +
                         "”一起使用（--custom-model needs that model entry）\n" +
                         out.job.provider_name + " 的可选模型 / allowed models: " + join(models));
    // The custom entry is only a placeholder; the trimmed ID is passed on in its place. The name
    // is empty when the entry was chosen without an ID.
    if (entry == CUSTOM_MODEL_ENTRY)
        out.job.model_name = trim(args.custom_model.value_or(""));
    else
        out.job.model_name = entry;
}

// The transcript option: a service that times transcripts, a subtitle
// format (SRT unless VTT or ASS is chosen), and an existing TXT file for one
// media file or a folder of same-named TXT files for any number.
void resolve_txt_override(const CliArgs& args, CliJob& out) {
    if (!args.txt)
        return;
    if (!times_transcripts(out.job.provider_name))
        throw UsageError(std::string(TXT_OVERRIDE_UNSUPPORTED_TEXT));
    // A typed format that cannot carry a transcript is refused, but one that came from the
    // settings gives way to SRT, so --txt works whatever format was used last.
    if (!serves_transcript(out.output_fmt)) {
        if (args.format)
            throw UsageError("--txt 只能与 --format " + join(TRANSCRIPT_FORMATS) +
                             " 一起使用（--txt needs one of these formats）");
        out.output_fmt = FMT_SRT;
    }
    out.use_txt_override = true;
    out.txt_path = trim(*args.txt);
    // The count is that of the command line's paths: a folder is still one, and --from-list alone
    // gives 0. resolve_media asks again with the expanded count.
    if (const auto refusal = transcript_choice_refusal(out.txt_path, out.job.media_paths.size()))
        throw UsageError(*refusal);
}

// The glossary file of --hotwords: UTF-8 (a byte-order mark is dropped), one
// term per line as in the settings.
std::string read_hotwords_file(const std::string& path) {
    const std::filesystem::path file = path_from_utf8(path);
    const std::string unreadable = "无法读取热词文件（cannot read the hotword file）：" + path;
    std::error_code ec;
    // The overload with an error code does not throw, so a missing path, a folder and a path that
    // cannot be examined end in the same refusal. Opening a folder as a stream can succeed on
    // POSIX systems, hence the test before it.
    if (!std::filesystem::is_regular_file(file, ec))
        throw UsageError(unreadable);
    // Binary mode keeps line ends as stored, so the round trip below compares the file's own
    // bytes.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw UsageError(unreadable);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (in.bad())
        throw UsageError(unreadable);
    // The round trip is the validity test: bytes that do not come back identical are refused. It
    // runs before the mark is dropped and so covers the whole file.
    if (utf8_encode(utf8_decode(bytes)) != bytes)
        throw UsageError("热词文件不是有效的 UTF-8 文本（the hotword file is not UTF-8）：" + path);
    // Left in place, these three bytes would stick to the first term.
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.erase(0, 3);
    return bytes;
}

// Speaker labels and the glossary: --speakers and --hotwords win, otherwise
// the stored choice and the settings' own glossary.
void resolve_recognition_choices(const CliArgs& args, const SettingsMap& cfg, CliJob& out) {
    // --speakers can only add to the stored switch: without it a stored "on" still applies, and no
    // option here turns the labels off for one run.
    out.job.speaker_labels = args.speakers || cfg_switch(cfg, "speaker_labels");
    if (args.hotwords)
        out.job.hotwords = read_hotwords_file(*args.hotwords);
}

// Readable cues: a given option wins, otherwise the stored choice.
void resolve_cue_options(const CliArgs& args, const SettingsMap& cfg, CliJob& out) {
    // Starts from the complete stored set, so that each option below overrides one member and
    // leaves the others as stored.
    out.job.cue_options = cue_options_from(cfg);
    if (args.max_chars) {
        const std::optional<int> n = parse_max_chars(*args.max_chars);
        if (!n)
            throw UsageError("--max-chars 须为 0 到 " + std::to_string(MAX_CHARS_LIMIT) +
                             " 的整数（a whole number from 0 to " +
                             std::to_string(MAX_CHARS_LIMIT) + "）：“" + *args.max_chars + "”");
        out.job.cue_options.max_chars = *n;
    }
    // Unset means that neither switch was typed. A given false is different: it lets
    // --no-strip-punct turn off a stored "on".
    if (args.strip_punct)
        out.job.cue_options.strip_punct = *args.strip_punct;
}

// --parallel: a whole number from MIN_PARALLEL_REQUESTS to
// MAX_PARALLEL_REQUESTS.
std::optional<int> resolve_parallel(const CliArgs& args) {
    // No value is kept apart from a number: with_parallel_requests then returns its factory
    // unchanged and the settings' own value applies.
    if (!args.parallel)
        return std::nullopt;
    const std::string& text = *args.parallel;
    int value = 0;
    // from_chars accepts no leading blank or plus sign and stops at the first character it cannot
    // use, so `end` has to be compared with the end of the text: "4x" gives 4 but stops one
    // character early and is refused. A number too large for int sets the error code.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        value < MIN_PARALLEL_REQUESTS || value > MAX_PARALLEL_REQUESTS)
        throw UsageError("--parallel 须为 " + std::to_string(MIN_PARALLEL_REQUESTS) + " 到 " +
                         std::to_string(MAX_PARALLEL_REQUESTS) + " 的整数（a whole number from " +
                         std::to_string(MIN_PARALLEL_REQUESTS) + " to " +
                         std::to_string(MAX_PARALLEL_REQUESTS) + "）：“" + text + "”");
    return value;
}

// --upload: one of the values of upload_audio, as written.
std::optional<std::string> resolve_upload(const CliArgs& args) {
    if (!args.upload)
        return std::nullopt;
    if (!contains(UPLOAD_AUDIO_VALUES, *args.upload))
        throw UsageError("上传音频格式（upload）可选值 / allowed values: " +
                         join(UPLOAD_AUDIO_VALUES) + "：“" + *args.upload + "”");
    return *args.upload;
}

} // namespace

// Walks the words once, left to right, and judges only the spelling of options; combinations that
// do not fit together pass here and are refused while resolving. A repeated value option
// overwrites the earlier one, and media paths keep their order and duplicates.
CliArgs parse_cli_args(const std::vector<std::string>& args) {
    CliArgs out;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty word are shorter than two characters and count as media paths,
        // as does everything after "--".
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            out.media.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            out.help = true;
            continue;
        }
        if (arg == "--skip-existing") {
            out.skip_existing = true;
            continue;
        }
        if (arg == "--speakers") {
            out.speakers = true;
            continue;
        }
        // The conditional yields the member itself, so the assignment lands in it. `recursive` is
        // simply what remains after two tests; another switch added to this condition needs its
        // own arm.
        if (arg == "--quiet" || arg == "--recursive" || arg == "--json") {
            (arg == "--quiet" ? out.quiet : arg == "--json" ? out.json : out.recursive) = true;
            continue;
        }
        // Both switches write the same optional, so the one typed last wins.
        if (arg == "--strip-punct" || arg == "--no-strip-punct") {
            out.strip_punct = arg == "--strip-punct";
            continue;
        }
        // Without "=" the position is npos and substr takes the whole word. The switches above are
        // compared as whole words, so "--quiet=1" arrives here and is refused as unknown.
        const std::size_t eq = arg.find('=');
        const ValueOption* opt = find_option(std::string_view(arg).substr(0, eq));
        if (!opt)
            throw UsageError("未知选项（unknown option）：" + arg);
        // Only the first "=" separates: "--out-dir=a=b" gives "a=b", and "--model=" gives an empty
        // value that still counts as given. In the two-word form the next word is taken as it is,
        // even if it begins with "-", as "--from-list -" needs; ++i keeps the loop from reading it
        // again.
        if (eq != std::string::npos)
            out.*(opt->field) = arg.substr(eq + 1);
        else if (i + 1 < args.size())
            out.*(opt->field) = args[++i];
        else
            throw UsageError("选项缺少取值（missing value）：" + arg);
    }
    return out;
}

CliJob resolve_cli_job(const CliArgs& args, const SettingsMap& cfg) {
    CliJob out;
    const Choice provider =
        choose(args.provider, "--provider", cfg, "last_provider", PROVIDER_ASCII_NAMES);
    // Stored choices are checked like typed ones, so a settings file holding an unknown or empty
    // service is refused here.
    require_in(provider, PROVIDERS, "云厂商", "provider", PROVIDER_ASCII_NAMES);
    // Must be set before resolve_model and resolve_txt_override, which read it back from `out`.
    out.job.provider_name = provider.value;
    resolve_model(args, cfg, out);

    const Choice language =
        choose(args.language, "--language", cfg, "last_language", LANGUAGE_ASCII_NAMES);
    require_in(language, LANGUAGES, "语言", "language", LANGUAGE_ASCII_NAMES);
    out.job.language = language.value;

    const Choice format =
        choose(args.format, "--format", cfg, "last_output_fmt", FORMAT_ASCII_NAMES);
    require_in(format, EXPORT_FORMATS, "导出格式", "format", FORMAT_ASCII_NAMES);
    // Not final yet: resolve_txt_override may replace a stored format with SRT.
    out.output_fmt = format.value;

    // With --from-list the list may still be empty here; resolve_media repeats the test once the
    // inputs are expanded.
    if (args.media.empty() && !args.from_list)
        throw UsageError(std::string(NO_MEDIA_TEXT) + "（no media file given）");
    out.job.media_paths = args.media;
    out.job.skip_existing = args.skip_existing;
    out.quiet = args.quiet;
    out.json = args.json;

    // Needs the provider, the format and the media paths already in `out`.
    resolve_txt_override(args, out);
    resolve_cue_options(args, cfg, out);
    resolve_recognition_choices(args, cfg, out);
    out.parallel_requests = resolve_parallel(args);
    out.upload_audio = resolve_upload(args);

    // Empty stands for "beside each media file" and skips the test below. A folder that does not
    // exist is refused, not created.
    out.out_dir = args.out_dir.value_or("");
    std::error_code ec;
    if (!out.out_dir.empty() && !std::filesystem::is_directory(path_from_utf8(out.out_dir), ec))
        throw UsageError("输出目录不存在（output directory not found）：" + out.out_dir);
    return out;
}

void resolve_media(const CliArgs& args, const CliInputs& inputs, CliJob& job) {
    if (inputs.media.empty())
        throw UsageError(std::string(NO_MEDIA_TEXT) + "（no media file given）");
    job.job.media_paths = inputs.media;
    // The second look at the transcript path: one folder argument may have become many files, for
    // which a single TXT file will not do. The count is taken before sharding, so workers with the
    // same inputs are judged alike whatever their share.
    if (job.use_txt_override)
        if (const auto refusal = transcript_choice_refusal(job.txt_path, inputs.media.size()))
            throw UsageError(*refusal);
    // Comes last because it narrows the media paths set above. It gets the inputs as given, not
    // the expanded files, to find their common folder.
    resolve_shard(args, inputs.given, job);
}

void resolve_shard(const CliArgs& args, const std::vector<std::string>& given, CliJob& job) {
    if (!args.shard) {
        if (args.shard_root)
            throw UsageError("--shard-root 只能与 --shard 一起使用（--shard-root needs --shard）");
        return;
    }
    const std::optional<Shard> shard = parse_shard(*args.shard);
    if (!shard)
        throw UsageError("--shard 须为 K/N，1 ≤ K ≤ N（a share K/N with 1 <= K <= N）：“" +
                         *args.shard + "”");
    // Files are shared out by their path relative to this root, so the workers have to agree on
    // it. Workers given different inputs may find different common folders; --shard-root then
    // settles one.
    std::string root = common_folder(given);
    if (args.shard_root) {
        std::error_code ec;
        if (!std::filesystem::is_directory(path_from_utf8(*args.shard_root), ec))
            throw UsageError("--shard-root 不是文件夹（not a folder）：" + *args.shard_root);
        root = *args.shard_root;
    }
    const std::string share = std::to_string(shard->k) + "/" + std::to_string(shard->n);
    // Taken before the list shrinks, because the note reports both numbers, for example 3 files of
    // 10.
    const std::size_t all = job.job.media_paths.size();
    // The last argument tells whether an output folder was given. A share that turns out empty is
    // not refused here.
    job.job.media_paths = media_of_shard(job.job.media_paths, *shard, root, !job.out_dir.empty());
    job.job.summary_prefix = "分片 " + share + "：";
    job.shard = share;
    job.shard_note = "[INFO] 分片 " + share + "：本分片 " +
                     std::to_string(job.job.media_paths.size()) + " 个文件，共 " +
                     std::to_string(all) + " 个（按相对于 " + root + " 的路径划分）";
}

ProviderFactory with_parallel_requests(const CliJob& cli, ProviderFactory factory) {
    if (!cli.parallel_requests)
        return factory;
    // The lambda owns the number and the wrapped factory, so it does not depend on `cli` staying
    // alive.
    return [n = *cli.parallel_requests, factory = std::move(factory)](
               const std::string& provider_name, const SettingsMap& cfg, const LogFn& log) {
        // The settings arrive as const and belong to the caller, so the override goes into a copy
        // that only the wrapped factory sees.
        SettingsMap with_n = cfg;
        with_n["max_parallel_requests"] = n;
        return factory(provider_name, with_n, log);
    };
}

ProviderFactory with_upload_audio(const CliJob& cli, ProviderFactory factory) {
    if (!cli.upload_audio)
        return factory;
    // Works like with_parallel_requests. Each wrapper changes a different key in its own copy, so
    // the two can be stacked in either order.
    return [value = *cli.upload_audio, factory = std::move(factory)](
               const std::string& provider_name, const SettingsMap& cfg, const LogFn& log) {
        SettingsMap with_value = cfg;
        with_value["upload_audio"] = value;
        return factory(provider_name, with_value, log);
    };
}

// Allowed values and limits come from the tables the checks use, so a new format or model shows up
// by itself. Option names and descriptions are typed by hand and must be kept in step with
// VALUE_OPTIONS and parse_cli_args.
std::string cli_help_text() {
    std::string t;
    t += "用法 / Usage:\n";
    t += "  qiravox-cli [选项 / options] MEDIA|FOLDER...\n";
    t += "  qiravox-cli [选项 / options] --from-list FILE|-\n\n";
    t += "把音/视频文件交给云端语音识别，逐个写出字幕或文本。\n";
    t += "Recognises each media file with a cloud speech service and writes its transcript.\n\n";
    t += "选项 / Options (未给出时取设置文件中上次的选择 / defaults: the last choices in "
         "cloud_asr_config.json):\n";
    t += "  --provider NAME      云厂商 / service: " + both_names(PROVIDER_ASCII_NAMES) + "\n";
    t += "  --model ENTRY        模型 / model entry of the service:\n";
    // One line per provider, because the entries --model accepts depend on it.
    for (std::string_view p : PROVIDERS)
        t += "                         " + std::string(p) + ": " + join(models_for_provider(p)) +
             "\n";
    t += "  --custom-model ID    自定义模型ID / custom model id (model entry " +
         std::string(CUSTOM_MODEL_ENTRY) + ")\n";
    t += "  --language LABEL     语言 / language: " + both_names(LANGUAGE_ASCII_NAMES) + "\n";
    t +=
        "  --format FMT         导出格式 / export format: " + both_names(FORMAT_ASCII_NAMES) + "\n";
    t += "  --out-dir DIR        输出目录（须已存在；默认与源文件同目录）/ existing output "
         "directory (default: beside each media file)\n";
    // The services are named one by one here, so a change in what times_transcripts accepts has to
    // be carried over by hand.
    t += "  --txt FILE|DIR       用 TXT 文稿生成字幕（豆包语音、腾讯云）；多个文件时给出文件夹，"
         "每个文件用其中同名的 .txt / time a transcript (one line per subtitle) for the " +
         join(TRANSCRIPT_FORMATS) + "; " + std::string(PROVIDER_DOUBAO) + " and " +
         std::string(PROVIDER_TENCENT) +
         " only; with several media files a folder holding each one's same-named .txt\n";
    t += "  --speakers           区分说话人（仅豆包语音）/ label the speakers (" +
         std::string(PROVIDER_DOUBAO) + " only)\n";
    t += "  --hotwords FILE      本次使用的热词表（UTF-8，每行一个，可写 "
         "词|权重；仅腾讯云），代替设置中的"
         "热词 / the hotword glossary of this run (UTF-8, one term per line, optionally "
         "term|weight; " +
         std::string(PROVIDER_TENCENT) + " only) in place of the stored one\n";
    t += "  --max-chars N        每条字幕最多字数（汉字算 1，其他字符算 1/2；0 不拆分）/ longest "
         "subtitle cue in characters (CJK 1, others 1/2; 0: no splitting); SRT, VTT, ASS and "
         "TXT(带时间轴)\n";
    t += "  --strip-punct        去除句末标点 / drop 。，、；： and the like at the end of each "
         "SRT, VTT or ASS cue\n";
    t += "  --no-strip-punct     保留句末标点 / keep them\n";
    t += "  --config FILE        从 FILE 读取设置（默认为当前目录的 cloud_asr_config.json）/ read "
         "the settings from FILE instead of cloud_asr_config.json in the working directory\n";
    t += "  --skip-existing      "
         "跳过已完成的文件：本程序已为该源文件以相同选项写出的完整结果（记在输出目录的 "
         ".qiravox-results.json；源文件移动或修改过、部分结果都不算）/ skip a media file whose "
         "complete result this program recorded for it with the same options (kept in "
         ".qiravox-results.json in the output folder; a moved or edited media file or a partial "
         "result does not count)\n";
    // The range comes from the constants resolve_parallel tests against, but the services at the
    // end are plain text.
    t += "  --parallel N         每个文件同时发出的识别请求数（" +
         std::to_string(MIN_PARALLEL_REQUESTS) + "–" + std::to_string(MAX_PARALLEL_REQUESTS) +
         "，仅本次运行，不写入设置；默认取设置文件中的 max_parallel_requests，缺省为 " +
         std::to_string(DEFAULT_PARALLEL_REQUESTS) +
         "）/ recognition requests in flight per file for this run only (" +
         std::to_string(MIN_PARALLEL_REQUESTS) + "-" + std::to_string(MAX_PARALLEL_REQUESTS) +
         "; default: max_parallel_requests of the settings file, " +
         std::to_string(DEFAULT_PARALLEL_REQUESTS) + " when unset); Baidu, Tencent, Aliyun\n";
    t += "  --upload FORMAT      上传音频格式（仅本次运行，不写入设置；默认取设置文件中的 "
         "upload_audio，缺省为 compressed）/ audio sent to the service for this run only: " +
         join(UPLOAD_AUDIO_VALUES) +
         " (compressed: Ogg Opus, about an eighth of the WAV; default: upload_audio of the "
         "settings file, compressed when unset)\n";
    t += "  --quiet              只输出失败和汇总 / print only failures and the summary\n";
    // The event names are plain text too: a new or renamed event has to be entered here.
    t +=
        "  --json               标准输出每行一个 JSON 事件，文字日志改到标准错误 / one JSON object "
        "per line on standard output (file_begin, progress, status, log, file_done, file_failed, "
        "file_partial, file_stopped, file_skipped, summary); the text log goes to standard "
        "error\n";
    t += "  --recursive          文件夹包括所有子文件夹（默认只取一层）/ search folders at every "
         "level (default: one level)\n";
    t +=
        "  --from-list FILE     从 FILE 读取路径，每行一个（- 为标准输入；空行和 # 开头的行忽略）/ "
        "read paths from FILE, one per line (- for standard input; blank lines and lines "
        "beginning with # are ignored)\n";
    t += "  --shard K/N          只处理 N 份中的第 K 份（按相对于 --shard-root "
         "的路径散列划分），配合 "
         "--skip-existing 让多台机器分担同一批文件 / take only share K of N of the media (by a "
         "hash of the path relative to --shard-root); with --skip-existing, N workers over one "
         "folder recognise each file once\n";
    t +=
        "  --shard-root DIR     划分所依据的根目录（默认为各输入共同的最深文件夹）/ the folder the "
        "shares are keyed from (default: the longest common folder of the inputs)\n";
    t += "  -h, --help           显示本帮助 / show this help\n\n";
    t += "文件夹参数取其中的音/视频文件（" + join(MEDIA_EXTENSIONS) +
         "，不分大小写；按自然顺序，隐藏文件除外）/ a FOLDER gives its media files (these "
         "extensions in any letter case) in natural order, hidden files left out.\n";

    t += "输出到终端时每个文件显示一行自动更新的进度（已识别段数、已用时间、预计剩余时间），日志在"
         "其上方；"
         "否则每个事件一行 / on a terminal each file shows one self-updating progress line "
         "(segments answered, elapsed, time left) below the log; otherwise one line per event.\n";
    t += "Ctrl-C: 第一次如同“停止”按钮（当前文件写出已识别的部分），第二次立即退出 / the first "
         "stops the job like the stop button (the current file keeps what was recognised), the "
         "second quits at once.\n";
    t += "密钥也可来自环境变量（优先于凭据存储和设置文件，且不会被保存）/ secrets may also come "
         "from the environment (they win over the credential store and the settings file and are "
         "never saved): ";
    // Runs over SECRET_KEYS, so a key added there is listed without a change here.
    for (std::size_t i = 0; i < SECRET_KEYS.size(); ++i)
        t += (i == 0 ? "" : ", ") + secret_env_name(SECRET_KEYS[i]);
    t += ".\n";
    t += "退出码 / Exit status: 0 全部成功 / every file succeeded; 1 有文件失败、任务被停止或缺少 "
         "ffmpeg / a file failed, the job was stopped, or ffmpeg is missing; 2 用法错误 / usage "
         "error.\n";
    return t;
}

} // namespace qiravox
