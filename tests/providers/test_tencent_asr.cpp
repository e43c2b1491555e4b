/*
 * Checks the Tencent recogniser at three depths. The free functions that build, sign and parse are
 * called directly. The class then runs against scripted answers, which fix each reply and count
 * the sends, and against a local HTTP service reached through a real curl client, which checks
 * what crosses the wire. Most class tests write a recording, build a seam with a fixed clock, pass
 * segments through run() and compare the collected items, log lines, progress pairs and request
 * count. The last test goes through the provider factory, so settings and environment decide the
 * region, address and upload format.
 */
#include "audio/wav_segment.h"
#include "common/app_error.h"
#include "net/crypto.h"
#include "providers/provider_factory.h"
#include "providers/tencent/tc3_signer.h"
#include "providers/tencent/tencent_asr.h"
#include "support/instant_retries.h"
#include "support/scripted_http.h"
#include "support/segment_service.h"
#include "support/stop_on_warning.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"
#include "test_tencent_service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

using namespace qiravox;
using Json = nlohmann::ordered_json;
using test::SECRET_ID;
using test::SECRET_KEY;
using test::TencentService;

namespace {

// Seconds since the epoch. The request test expects the same number as the text of X-TC-Timestamp,
// so the two have to be changed together.
constexpr std::int64_t FIXED_TIME = 1551113065;

using test::header_of;
using test::ScriptedHttp;
using test::SegmentRun;

using namespace std::chrono_literals;

// The status is 200 even when the body holds an error object, so a test using this shows that the
// recogniser judges the body and not just the status.
HttpResponse json_answer(const std::string& body) {
    return {200, {}, body, ""};
}

// The code is pasted into the JSON unescaped, so it must not contain quotes or backslashes.
HttpResponse error_answer(const std::string& code) {
    return json_answer(R"({"Response":{"Error":{"Code":")" + code +
                       R"(","Message":"说明"},"RequestId":"r9"}})");
}

// Supplies the engine that most tests use. A stop_after_progress of 1 asks for a stop once the
// first segment is reported; 0 leaves stopping to the given stop source, and the default source is
// a fresh one that nobody triggers.
SegmentRun run(TencentASR& asr, const std::filesystem::path& wav,
               const std::vector<SpeechSegment>& segs, const std::string& model = "16k_zh",
               std::size_t stop_after_progress = 0, std::stop_source stop = {}) {
    return test::run_segments(asr, wav, segs, model, stop_after_progress, std::move(stop));
}

// The test seam, signing at FIXED_TIME.
ServiceSeam endpoint_for(std::shared_ptr<HttpClient> http, const std::string& base,
                         const test::InstantRetries& waits = {}) {
    // The default waits object is a temporary that dies at the end of the caller's full
    // expression, so the seam must not keep a reference to it.
    ServiceSeam seam = test::seam_for(std::move(http), base, waits);
    seam.clock.now = [] { return std::chrono::system_clock::from_time_t(FIXED_TIME); };
    return seam;
}

} // namespace

// Only the exact menu label becomes 16k_zh. Any other name passes through unchanged, so an engine
// name typed by the user, such as my_engine, reaches the service as written.
TEST(TencentEngineType, OnlyTheCustomEntryItselfIsReplaced) {
    const std::pair<std::string, std::string> cases[] = {
        {"16k_zh", "16k_zh"},       {"16k_en", "16k_en"},       {"16k_zh_video", "16k_zh_video"},
        {"自定义模型ID", "16k_zh"}, {"my_engine", "my_engine"}, {"", ""}};
    for (const auto& [model, engine] : cases) {
        SCOPED_TRACE(model);
        EXPECT_EQ(tencent_engine_type(model), engine);
    }
}

TEST(TencentRequest, CarriesTheParametersInOrderAndTheSignedHeaders) {
    const std::string wav = "RIFF-and-some-bytes";
    // Json is the ordered variant of the library's type, which keeps keys as they stand in the
    // text. The default type would sort them and the order check below would prove nothing.
    const Json params = Json::parse(tencent_request_body("16k_en", 0, wav));
    std::vector<std::string> keys;
    for (const auto& [k, v] : params.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"EngSerViceType", "SourceType", "VoiceFormat",
                                              "UsrAudioKey", "Data", "DataLen", "WordInfo"}));
    EXPECT_EQ(params["EngSerViceType"], "16k_en");
    EXPECT_EQ(params["SourceType"], 1);
    EXPECT_EQ(params["VoiceFormat"], "wav");
    EXPECT_EQ(params["UsrAudioKey"], "seg-0");
    EXPECT_EQ(params["Data"], base64_encode(wav));
    // DataLen counts the bytes before encoding: the 19 bytes of this sample become 28 base64
    // characters, but 19 is what must be sent.
    EXPECT_EQ(params["DataLen"], wav.size());
    EXPECT_EQ(params["WordInfo"], 1);

    const HttpRequest req = tencent_build_request(
        {SECRET_ID, SECRET_KEY}, "ap-beijing", "https://asr.tencentcloudapi.com", FIXED_TIME, "{}");
    EXPECT_EQ(req.method, "POST");
    // The path is part of the signed request, so the base address gains its slash here, while the
    // Host header carries neither scheme nor slash.
    EXPECT_EQ(req.url, "https://asr.tencentcloudapi.com/");
    EXPECT_EQ(header_of(req, "Host"), "asr.tencentcloudapi.com");
    EXPECT_EQ(header_of(req, "X-TC-Action"), "SentenceRecognition");
    EXPECT_EQ(header_of(req, "X-TC-Version"), "2019-06-14");
    EXPECT_EQ(header_of(req, "X-TC-Region"), "ap-beijing");
    EXPECT_EQ(header_of(req, "X-TC-Timestamp"), "1551113065");
    // The expected value comes from tc3_sign itself. This pins which inputs are signed (the two
    // headers, the time and the exact body), not the signing algorithm; a header value that
    // differs from the one signed would fail here.
    EXPECT_EQ(header_of(req, "Authorization"),
              tc3_sign({SECRET_ID,
                        SECRET_KEY,
                        "asr",
                        FIXED_TIME,
                        {{"content-type", "application/json; charset=utf-8"},
                         {"host", "asr.tencentcloudapi.com"}},
                        "{}"})
                  .authorization);
    // The port stays in the host because the host is a signed header; a service on a local port
    // would otherwise see a different value from the one signed.
    EXPECT_EQ(tencent_host("http://127.0.0.1:8123"), "127.0.0.1:8123");
}

TEST(TencentRequest, SendsTheVocabularyAndTheGlossaryOnlyWhenSet) {
    const auto keys_of = [](const TencentRequestOptions& options) {
        const Json params = Json::parse(tencent_request_body("16k_zh", 3, "RIFF", options));
        std::vector<std::string> keys;
        for (const auto& [k, v] : params.items())
            keys.push_back(k);
        return std::pair(keys, params);
    };
    const std::vector<std::string> base = {"EngSerViceType", "SourceType", "VoiceFormat",
                                           "UsrAudioKey",    "Data",       "DataLen",
                                           "WordInfo"};
    // With default options the optional keys are left out altogether rather than sent without
    // content.
    EXPECT_EQ(keys_of({}).first, base);

    // The expected list is the base list plus two keys at the end, so this also fixes that
    // optional parameters follow the required ones.
    auto [keys, params] = keys_of({.hotword_id = "vocab-01", .hotword_list = "腾讯云|10,ASR|11"});
    std::vector<std::string> both = base;
    both.insert(both.end(), {"HotwordId", "HotwordList"});
    EXPECT_EQ(keys, both);
    EXPECT_EQ(params["HotwordId"], "vocab-01");
    EXPECT_EQ(params["HotwordList"], "腾讯云|10,ASR|11");

    // Each option is independent: setting only the list must not bring the id along as a blank
    // member.
    std::tie(keys, params) = keys_of({.hotword_list = "a|1"});
    EXPECT_EQ(keys.back(), "HotwordList");
    EXPECT_FALSE(params.contains("HotwordId"));
}

TEST(TencentWords, UsableWordsAreShiftedBySegmentStartAndHostileTimesSkipped) {
    // Times are in milliseconds from the start of the segment. The entries between the first and
    // the last two each break one rule: negative start, end far beyond the audio, end before
    // start, times given as strings, blank word, missing word, and an entry that is no object. One
    // bad entry must not cost the good ones around it.
    const Json response = Json::parse(R"({"Result":"今天天气好","WordList":[
        {"Word":"今天","StartTime":0,"EndTime":400},
        {"Word":"负","StartTime":-10,"EndTime":100},
        {"Word":"远","StartTime":500,"EndTime":1e12},
        {"Word":"倒","StartTime":900,"EndTime":800},
        {"Word":"串","StartTime":"900","EndTime":"950"},
        {"Word":"","StartTime":900,"EndTime":950},
        {"StartTime":900,"EndTime":950},
        7,
        {"Word":"天气","StartTime":450,"EndTime":900.0},
        {"Word":"好","StartTime":900,"EndTime":2001}]})");
    // The segment starts at 10 s and lasts 2 s. A start of 450 ms becomes 10 + 0.45 = 10.45, and
    // an end of 2001 ms, one past the 2000 available, is cut to 12.0 instead of dropping the word.
    const std::vector<WordItem> words = tencent_words(response, 10.0, 2.0);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0], (WordItem{10.0, 10.4, "今天"}));
    EXPECT_EQ(words[1], (WordItem{10.45, 10.9, "天气"}));
    // An end rounded up past the audio by under a millisecond ends with it.
    EXPECT_EQ(words[2], (WordItem{10.9, 12.0, "好"}));

    // A list that is null, absent or an object instead of an array yields no words and must not
    // throw, since the text of the answer is still usable.
    EXPECT_TRUE(tencent_words(Json::parse(R"({"Result":"x","WordList":null})"), 0, 1).empty());
    EXPECT_TRUE(tencent_words(Json::parse(R"({"Result":"x"})"), 0, 1).empty());
    EXPECT_TRUE(tencent_words(Json::parse(R"({"WordList":{"Word":"x"}})"), 0, 1).empty());
}

TEST(TencentAnswers, EachShapeIsATextOrAFailedSegment) {
    // Log lines count segments from 1, whereas the request keys and the empty-result warning count
    // from 0, so segment 0 appears here as number 1.
    const std::string failed_prefix = "[WARN] 第 1 段（0.00–1.00）识别失败：";
    HttpResponse refused;
    refused.error = "Connection refused";
    refused.failure = HttpFailure::ConnectionRefused;
    const struct {
        const char* name;
        HttpResponse answer;
        std::optional<std::string> text; // none: the segment failed
        std::string log;                 // expected prefix of the last log line; empty: no line
        // Counts the first try too: 4 means three retries were used up, 1 means the answer was
        // taken as final. A refused connection and a 502 are retried, a 400 is not.
        std::size_t sent;
    } cases[] = {
        {"result", json_answer(R"({"Response":{"Result":"　你好。 ","RequestId":"r1"}})"), "你好。",
         "", 1},
        {"empty result", json_answer(R"({"Response":{"Result":"","RequestId":"r2"}})"), "",
         R"([TENCENT WARN] seg 0 empty Result, resp: {"Response":{"Result":"","RequestId":"r2"}})",
         1},
        {"no result", json_answer(R"({"Response":{"RequestId":"r3"}})"), "",
         R"([TENCENT WARN] seg 0 empty Result, resp: {"Response":{"RequestId":"r3"}})", 1},
        {"error object",
         json_answer(R"({"Response":{"Error":{"Code":"FailedOperation.ErrorRecognize",)"
                     R"("Message":"识别失败"},"RequestId":"r4"}})"),
         std::nullopt,
         failed_prefix + "code:FailedOperation.ErrorRecognize message:识别失败 requestId:r4", 1},
        {"an account limit is no rate limit", error_answer("LimitExceeded.AccountLimit"),
         std::nullopt, failed_prefix + "code:LimitExceeded.AccountLimit", 1},
        {"transport", refused, std::nullopt,
         failed_prefix + "ClientNetworkError: Connection refused", 4},
        {"not json",
         {502, {}, "<html>Bad Gateway</html>", ""},
         std::nullopt,
         failed_prefix + "ServerNetworkError: HTTP 502",
         4},
        {"not json, client error",
         {400, {}, "<html>Bad Request</html>", ""},
         std::nullopt,
         failed_prefix + "ServerNetworkError: HTTP 400",
         1},
    };
    test::TempDir dir;
    const auto wav = test::write_recording(dir, 1.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The script holds a single answer, yet the retry cases expect four sends, so the same
        // answer has to serve every try.
        auto http = std::make_shared<ScriptedHttp>(std::vector<HttpResponse>{c.answer});
        TencentASR asr(SECRET_ID, SECRET_KEY, "ap-beijing", endpoint_for(http, "https://x"));
        const SegmentRun r = run(asr, wav, {{0.0, 1.0}});
        // An empty text and no text differ: an empty result still yields an item covering the
        // segment, while a failed segment yields no item and is counted. The first case also shows
        // that surrounding blanks are trimmed, the full-width one included.
        if (c.text) {
            EXPECT_EQ(r.items, (std::vector<TimedText>{{0.0, 1.0, *c.text}}));
        } else {
            EXPECT_TRUE(r.items.empty());
            EXPECT_EQ(r.failed, 1);
        }
        if (c.log.empty()) {
            EXPECT_TRUE(r.log.empty());
        } else {
            ASSERT_FALSE(r.log.empty());
            // Only the start of the line is compared, so details that follow the expected part may
            // change freely.
            EXPECT_EQ(r.log.back().substr(0, c.log.size()), c.log);
        }
        EXPECT_EQ(http->sent.size(), c.sent);
        // A failed segment still counts as done, so progress reaches its total either way.
        EXPECT_EQ(r.progress, (std::vector<std::pair<int, int>>{{1, 1}}));
    }
}

// Codes beginning with RequestLimitExceeded are retried, while LimitExceeded.AccountLimit in the
// test above is final. The first contains the second's opening word, so a loose substring match
// would mix them up.
TEST(TencentASR, BusyAndRateLimitAnswersAreAskedAgain) {
    const HttpResponse text = json_answer(R"({"Response":{"Result":"好","RequestId":"r"}})");
    // The second case mixes two kinds of temporary failure within one segment, and both draw on
    // the same tries. The 503 case has no body at all, so the status alone must be enough to ask
    // again.
    const struct {
        const char* name;
        std::vector<HttpResponse> answers;
        std::size_t retries;
    } cases[] = {
        {"request limit", {error_answer("RequestLimitExceeded"), text}, 1},
        {"per-account request limit, then internal error",
         {error_answer("RequestLimitExceeded.UinLimitExceeded"),
          error_answer("InternalError.ServerError"), text},
         2},
        {"service unavailable", {{503, {}, "", ""}, text}, 1},
    };
    test::TempDir dir;
    const auto wav = test::write_recording(dir, 1.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto http = std::make_shared<ScriptedHttp>(c.answers);
        test::InstantRetries waits;
        TencentASR asr(SECRET_ID, SECRET_KEY, "ap-beijing", endpoint_for(http, "https://x", waits));
        const SegmentRun r = run(asr, wav, {{0.0, 1.0}});
        EXPECT_EQ(r.items, (std::vector<TimedText>{{0.0, 1.0, "好"}}));
        EXPECT_EQ(http->sent.size(), 1 + c.retries);
        // One wait and one warning belong to each retry; the final good answer adds neither.
        EXPECT_EQ(waits.waits->size(), c.retries);
        ASSERT_EQ(r.log.size(), c.retries);
        EXPECT_EQ(r.log[0].rfind("[WARN] 第 1 段请求失败（", 0), 0u) << r.log[0];
        // Every try is signed on its own; the body stays the same.
        EXPECT_EQ(http->sent.front().body, http->sent.back().body);
    }
}

TEST(TencentASR, AStopDuringABackOffWaitEndsTheWalkAtOnce) {
    test::TempDir dir;
    const auto wav = test::write_recording(dir, 2.0);
    // The first segment succeeds; the second gets a retryable error, whose warning is what sets
    // off the stop just as the back-off wait begins.
    auto http = std::make_shared<ScriptedHttp>(std::vector<HttpResponse>{
        json_answer(R"({"Response":{"Result":"一"}})"), error_answer("InternalError")});
    ServiceSeam endpoint = endpoint_for(http, "https://x");
    endpoint.retry = RetryPolicy{}; // the real waits of 1, 2 and 4 s
    TencentASR asr(SECRET_ID, SECRET_KEY, "ap-beijing", endpoint);
    test::StopOnWarning stopper;
    const Recognition rec = asr.transcribe_segments(wav, {{0.0, 1.0}, {1.0, 2.0}}, "16k_zh", "自动",
                                                    stopper.log(), {}, stopper.token());
    // Taken before any check runs, so that the time spent on assertions does not count.
    const auto returned = std::chrono::steady_clock::now();
    EXPECT_EQ(rec.outcome, Outcome::stopped);
    EXPECT_EQ(rec.items, (std::vector<TimedText>{{0.0, 1.0, "一"}}));
    // The shortest real wait is 1 s, so returning within half a second is only possible if the
    // wait itself was interrupted.
    EXPECT_LT(returned - stopper.sent(), 500ms);
    // One request per segment: the retry that was being waited for is never sent.
    EXPECT_EQ(http->sent.size(), 2u);
}

TEST(TencentASR, SegmentsAreReadAndSentWholeAsTheServiceExpects) {
    test::TempDir dir;
    const auto wav = test::write_recording(dir, 80.0);
    TencentService service;
    TencentASR asr(SECRET_ID, SECRET_KEY, "ap-beijing",
                   endpoint_for(make_curl_client(), service.base_url()));

    // The size is a 44-byte WAV header plus 32000 bytes per second. For 3.00–3.05 the read is
    // widened to 0.2 s, giving 6400 bytes, but the item still ends at 3.05. For 79.5–80.5 only 0.5
    // s is left of the 80 s recording, giving 16000 bytes.
    const struct {
        SpeechSegment seg;
        double item_end;
        std::size_t wav_bytes; // 0: no request
    } cases[] = {
        {{3.00, 3.05}, 3.05, 44 + 6400},       // short: 0.2 s read, own end kept
        {{10.0, 70.0}, 70.0, 44 + 60 * 32000}, // the service's longest: sent whole
        {{5.0, 64.0}, 64.0, 44 + 59 * 32000},  // 59 s: untouched
        {{79.5, 80.5}, 80.5, 44 + 16000},      // reaches past the end: the rest only
        {{81.0, 82.0}, 82.0, 0},               // past the end: no request
    };
    std::vector<SpeechSegment> segs;
    for (const auto& c : cases)
        segs.push_back(c.seg);

    const SegmentRun r = run(asr, wav, segs, "16k_en");

    EXPECT_TRUE(r.log.empty()) << r.log.front();
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 4u);
    ASSERT_EQ(r.items.size(), std::size(cases));
    // One index serves both cases and requests. This holds only while the segment without a
    // request stays last and requests arrive in segment order; a new unsent case placed earlier
    // would shift the comparison.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const bool sent = cases[i].wav_bytes != 0;
        const std::string key = "seg-" + std::to_string(i);
        // A segment wholly past the end is not a failure: it gives an item with its own times and
        // an empty text.
        EXPECT_EQ(r.items[i],
                  (TimedText{cases[i].seg.start, cases[i].item_end, sent ? "识别 " + key : ""}));
        if (sent) {
            EXPECT_EQ(requests[i]["UsrAudioKey"], key);
            EXPECT_EQ(requests[i]["DataLen"], cases[i].wav_bytes);
            EXPECT_EQ(requests[i]["EngSerViceType"], "16k_en");
        }
        // The total is 5, not 4, because the segment that is never sent is reported as well.
        EXPECT_EQ(r.progress[i], std::make_pair(static_cast<int>(i) + 1, 5));
    }
}

TEST(TencentASR, CompressedSegmentsGoAsOggOpusThatDecodesToTheirSpan) {
    test::TempDir dir;
    const auto wav = test::write_recording(dir, 80.0);
    TencentService service;
    ServiceSeam seam = endpoint_for(make_curl_client(), service.base_url());
    seam.upload = UploadFormat::OggOpus;
    TencentASR asr(SECRET_ID, SECRET_KEY, "ap-beijing", seam);
    // The spans read: a short segment is read for 0.2 s.
    const std::vector<SpeechSegment> segs = {{0.0, 1.0}, {3.00, 3.05}, {10.0, 55.0}};
    const std::vector<SpeechSegment> read = {{0.0, 1.0}, {3.00, 3.20}, {10.0, 55.0}};

    const SegmentRun r = run(asr, wav, segs);

    EXPECT_TRUE(r.log.empty()) << r.log.front();
    EXPECT_EQ(r.failed, 0);
    const auto requests = service.requests();
    const auto decoded = service.decoded();
    ASSERT_EQ(requests.size(), 3u);
    WavReader reader(wav);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        // The segment is identified by the number after the four characters of "seg-", so this
        // test does not depend on the order in which requests arrive.
        const int index = std::stoi(requests[i]["UsrAudioKey"].get<std::string>().substr(4));
        EXPECT_EQ(requests[i]["VoiceFormat"], "ogg-opus");
        // The length is that of the compressed file, not of the samples it was made from.
        EXPECT_EQ(requests[i]["DataLen"],
                  base64_decode(requests[i]["Data"].get<std::string>()).size());
        const auto& span = read[static_cast<std::size_t>(index)];
        const std::string pcm =
            _read_pcm_segment_from_wav(reader, span.start, span.end - span.start);
        // Sample count divided by 16000 gives seconds. The 20 ms tolerance leaves room for the
        // codec, but the widened 0.2 s read would still be told apart from the segment's own 0.05
        // s.
        EXPECT_NEAR(double(decoded[i].size()) / 16000, span.end - span.start, 0.020);
        // Opus is lossy, so the samples cannot be compared byte for byte. A high correlation with
        // the span read from the recording shows that the right piece was sent and not just one of
        // the right length.
        EXPECT_GE(test::correlation(test::pcm_samples(pcm), decoded[i]), 0.9);
    }
}

TEST(TencentASR, AWrongKeyEndsTheFileAtTheFirstAnswerWithoutTheKey) {
    test::TempDir dir;
    const auto wav = test::write_recording(dir, 5.0);
    TencentService service;
    const std::string wrong_key = "sk-wrong-secret-9999";
    TencentASR asr(SECRET_ID, wrong_key, "ap-beijing",
                   endpoint_for(make_curl_client(), service.base_url()));

    try {
        // Refused keys would fail every segment alike, so they have to raise an error for the
        // whole file rather than count as one failed segment.
        run(asr, wav, {{0.0, 1.0}, {2.0, 3.0}});
        ADD_FAILURE() << "no error raised";
    } catch (const AppError& e) {
        // Comparing the whole message also proves that the key is not quoted in it.
        EXPECT_EQ(std::string(e.what()), "腾讯云鉴权失败：The provided credentials could not be "
                                         "validated.（AuthFailure.SignatureFailure）");
    }
    EXPECT_EQ(service.answered(), 1); // the second segment is never sent
    EXPECT_TRUE(service.requests().empty());
}

// An expired signature says this computer's clock is off, not that the keys
// are wrong.
TEST(TencentASR, AnExpiredSignatureIsReportedAsTheClockBeingOff) {
    test::TempDir dir;
    const auto wav = test::write_recording(dir, 2.0);
    // This code shares its AuthFailure prefix with the one for wrong keys, so it has to be
    // recognised before or apart from the general case to get its own message.
    auto http = std::make_shared<ScriptedHttp>(
        std::vector<HttpResponse>{error_answer("AuthFailure.SignatureExpire")});
    TencentASR asr(SECRET_ID, SECRET_KEY, "ap-beijing", endpoint_for(http, "https://x"));
    try {
        run(asr, wav, {{0.0, 1.0}});
        ADD_FAILURE() << "no error raised";
    } catch (const AppError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "腾讯云拒绝了请求：本机时钟与标准时间相差超过 5 分钟，签名已过期，"
                  "请校准系统时间后重试（AuthFailure.SignatureExpire）");
    }
    // Asking again with the same clock could not help, so there is no retry.
    EXPECT_EQ(http->sent.size(), 1u);
}

TEST(TencentASR, StopReturnsThePrefixWithoutReportingTheStoppedSegment) {
    test::TempDir dir;
    const auto wav = test::write_recording(dir, 5.0);
    auto http = std::make_shared<ScriptedHttp>(
        std::vector<HttpResponse>{json_answer(R"({"Response":{"Result":"一"}})")});
    TencentASR asr(SECRET_ID, SECRET_KEY, "ap-beijing", endpoint_for(http, "https://x"));
    // The stop is requested from the first progress report, between two segments, so the second
    // request must not start.
    const SegmentRun r = run(asr, wav, {{0.0, 1.0}, {1.0, 2.0}, {2.0, 3.0}}, "16k_zh", 1);

    EXPECT_EQ(r.items, (std::vector<TimedText>{{0.0, 1.0, "一"}}));
    // The result is marked as stopped although it holds an item, which lets a caller tell a prefix
    // from a complete result.
    EXPECT_TRUE(r.stopped());
    EXPECT_EQ(r.progress, (std::vector<std::pair<int, int>>{{1, 3}}));
    EXPECT_EQ(http->sent.size(), 1u);
}

TEST(TencentASR, AStopDuringARequestEndsTheWalkWithoutAnErrorLine) {
    test::TempDir dir;
    const auto wav = test::write_recording(dir, 5.0);
    auto http = std::make_shared<ScriptedHttp>(
        std::vector<HttpResponse>{json_answer(R"({"Response":{"Result":"一"}})")});
    std::stop_source stop;
    // The stop arrives while the second request is under way. The copy of the source passed to
    // run() shares its state, so the recogniser sees it.
    http->stop_during(stop, 2);
    TencentASR asr(SECRET_ID, SECRET_KEY, "ap-beijing", endpoint_for(http, "https://x"));
    const SegmentRun r = run(asr, wav, {{0.0, 1.0}, {1.0, 2.0}, {2.0, 3.0}}, "16k_zh", 0, stop);

    EXPECT_EQ(r.items, (std::vector<TimedText>{{0.0, 1.0, "一"}}));
    EXPECT_TRUE(r.stopped());
    EXPECT_EQ(r.progress, (std::vector<std::pair<int, int>>{{1, 3}}));
    // The interrupted segment is neither logged nor reported as progress, because a request cut
    // short by the user is not a recognition failure.
    EXPECT_TRUE(r.log.empty());
    EXPECT_EQ(http->sent.size(), 2u);
}

TEST(TencentASR, AMissingWavFailsTheFile) {
    auto http = std::make_shared<ScriptedHttp>(std::vector<HttpResponse>{json_answer("{}")});
    TencentASR asr(SECRET_ID, SECRET_KEY, "ap-beijing", endpoint_for(http, "https://x"));
    EXPECT_THROW(run(asr, "/nonexistent/rec.wav", {{0.0, 1.0}}), AppError);
    // The recording has to be opened before the first request, so an unreadable file costs no call
    // to the service.
    EXPECT_TRUE(http->sent.empty());
}

TEST(TencentASR, TheFactoryBuildsItFromTheSettingsWithTheDefaultRegionOnlyWhenAbsent) {
    test::TempDir dir;
    const auto wav = test::write_recording(dir, 1.0);
    TencentService service;
    ::setenv("QIRAVOX_TENCENT_URL", service.base_url().c_str(), 1);
    const SettingsMap base = {{"tencent_secretid", SECRET_ID}, {"tencent_secretkey", SECRET_KEY}};
    SettingsMap with_region = base;
    with_region["tencent_region"] = "ap-shanghai";
    // A region that is present but blank is kept apart from one that is absent: only the absent
    // one is replaced by the default.
    SettingsMap empty_region = base;
    empty_region["tencent_region"] = "";
    for (const auto& cfg : {base, with_region, empty_region}) {
        const auto provider = make_provider("腾讯云", cfg, {});
        // The factory returns the general provider type, so the cast checks which class was built.
        ASSERT_NE(dynamic_cast<TencentASR*>(provider.get()), nullptr);
        const auto items =
            provider->transcribe_segments(wav, {{0.0, 1.0}}, "16k_zh", "自动", {}, {}, {}).items;
        EXPECT_EQ(items, (std::vector<TimedText>{{0.0, 1.0, "识别 seg-0"}}));
    }
    // Built from the base settings without a region, so this fourth request also shows the default
    // region again.
    SettingsMap as_wav = base;
    as_wav["upload_audio"] = "wav";
    make_provider("腾讯云", as_wav, {})
        ->transcribe_segments(wav, {{0.0, 1.0}}, "16k_zh", "自动", {}, {}, {});
    ::unsetenv("QIRAVOX_TENCENT_URL");
    // One entry per request in the order sent: the three settings of the loop, then the WAV
    // upload.
    EXPECT_EQ(service.regions(),
              (std::vector<std::string>{"ap-beijing", "ap-shanghai", "", "ap-beijing"}));
    // Compressed unless the settings say wav.
    std::vector<std::string> formats;
    for (const auto& params : service.requests())
        formats.push_back(params["VoiceFormat"]);
    EXPECT_EQ(formats, (std::vector<std::string>{"ogg-opus", "ogg-opus", "ogg-opus", "wav"}));
}
