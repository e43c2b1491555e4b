/*
 * Checks the Doubao parsing and request helpers without a network: answers are turned from JSON
 * into items and words or into error messages, and request bodies are built from small generated
 * files and read back. Two tables of named cases drive the parsing tests, one for answers that
 * yield items and one for those that must fail with an exact message. The body tests share one
 * path: write a file into a temporary directory, build a body source, pull it through `drain`,
 * then parse the text with `ordered_json` so that member order can be checked along with the
 * values.
 */
#include "audio/wav_segment.h"
#include "common/app_error.h"
#include "net/crypto.h"
#include "providers/doubao/doubao_protocol.h"
#include "providers/doubao/doubao_request_body.h"
#include "support/ogg_opus_decode.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qiravox {
namespace {

using nlohmann::json;
using Words = std::optional<std::vector<WordItem>>;

// One answer and what must come out of it. `name` becomes part of the test's name, so it has to be
// unique in the table and hold letters and digits, as GoogleTest asks.
struct ParseCase {
    const char* name;
    const char* body;
    // Times here are in seconds while the body gives milliseconds: a start of 2000 is expected as
    // 2.0. The order is that of the answer. A fourth value, where a row has one, is the speaker.
    std::vector<TimedText> items;
    // `nullopt` means that no usable word was found in the whole answer. It differs from an empty
    // list, so a parser that returned an empty list instead would fail the comparison.
    Words words;
};

// Holds no state of its own; it ties the parameter type to a suite name, so that the failing cases
// further down can form a separate suite with another type.
class ParseDoubaoResult : public ::testing::TestWithParam<ParseCase> {};

// Leaves out the two status arguments, since they matter only when nothing usable is found.
// `json::parse` is given the body as written, so a typing slip in a row shows up as an exception
// in that case alone.
TEST_P(ParseDoubaoResult, ReadsItemsAndWords) {
    const ParseCase& c = GetParam();
    const DoubaoResult r = _parse_doubao_result(json::parse(c.body));
    EXPECT_EQ(r.items, c.items);
    EXPECT_EQ(r.word_items, c.words);
}

// The rows fix how far damage spreads. An unusable time (a non-number, null, negative, or over 100
// hours) drops the utterance with its words, or just the one word. A blank text or an end before
// the start drops the utterance but keeps its words: 900 to 500 gives no item, yet its word at 600
// to 700 stays as 0.6 to 0.7. A backwards word is kept with its end moved to its start. The upper
// limit is inclusive: 360000000 ms gives 360000.0 s, and 360000001 is dropped.
const ParseCase PARSE_CASES[] = {
    {"DocumentedAnswer",
     R"({"audio_info":{"duration":3696},"result":{"text":"这是字节跳动， 今日头条母公司。",
        "utterances":[{"definite":true,"start_time":0,"end_time":1705,"text":"这是字节跳动，",
        "words":[{"blank_duration":0,"start_time":740,"end_time":860,"text":"这"},
                 {"start_time":860,"end_time":1020,"text":"是"}]},
        {"start_time":2000,"end_time":3696,"text":"今日头条母公司。","words":[]}]}})",
     {{0.0, 1.705, "这是字节跳动，"}, {2.0, 3.696, "今日头条母公司。"}},
     std::vector<WordItem>{{0.74, 0.86, "这"}, {0.86, 1.02, "是"}}},
    {"TextTrimmedAndMsToSeconds",
     R"({"result":{"utterances":[{"start_time":500,"end_time":900,"text":"\u3000 你好 "}]}})",
     {{0.5, 0.9, "你好"}},
     std::nullopt},
    {"MissingEndGivesEndEqualStart",
     R"({"result":{"utterances":[{"start_time":1200,"text":"a"}]}})",
     {{1.2, 1.2, "a"}},
     std::nullopt},
    {"MissingStartIsZero",
     R"({"result":{"utterances":[{"end_time":300,"text":"a"}]}})",
     {{0.0, 0.3, "a"}},
     std::nullopt},
    {"TimesAsTexts",
     R"({"result":{"utterances":[{"start_time":" 250 ","end_time":"1.5e3","text":"a",
        "words":[{"start_time":"250","end_time":"400","text":"a"}]}]}})",
     {{0.25, 1.5, "a"}},
     std::vector<WordItem>{{0.25, 0.4, "a"}}},
    {"BackwardsUtteranceDroppedButItsWordsKept",
     R"({"result":{"utterances":[{"start_time":900,"end_time":500,"text":"gone",
        "words":[{"start_time":600,"end_time":700,"text":"w"}]},
        {"start_time":1000,"end_time":2000,"text":"kept"}]}})",
     {{1.0, 2.0, "kept"}},
     std::vector<WordItem>{{0.6, 0.7, "w"}}},
    {"EmptyTextUtteranceStillGivesWords",
     R"({"result":{"utterances":[{"start_time":0,"end_time":100,"text":null,
        "words":[{"start_time":10,"end_time":20,"text":"x"}]},
        {"start_time":100,"end_time":200,"text":"y"}]}})",
     {{0.1, 0.2, "y"}},
     std::vector<WordItem>{{0.01, 0.02, "x"}}},
    {"BackwardsWordEndsAtItsStartAndKeepsItsBlank",
     R"({"result":{"utterances":[{"start_time":0,"end_time":1000,"text":"hi",
        "words":[{"start_time":500,"end_time":400,"text":" hi"}]}]}})",
     {{0.0, 1.0, "hi"}},
     std::vector<WordItem>{{0.5, 0.5, " hi"}}},
    {"BlankAndMissingWordTextsSkipped",
     R"({"result":{"utterances":[{"start_time":0,"end_time":1000,"text":"a",
        "words":[{"start_time":1,"end_time":2,"text":"  "},{"start_time":3,"end_time":4},
                 {"start_time":5,"end_time":6,"text":""},{"start_time":7,"text":"b"}]}]}})",
     {{0.0, 1.0, "a"}},
     std::vector<WordItem>{{0.007, 0.007, "b"}}},
    {"UnusableUtteranceSkippedWithItsWords",
     R"({"result":{"utterances":[
        {"start_time":"soon","end_time":100,"text":"bad","words":[{"start_time":1,"text":"w1"}]},
        {"start_time":0,"end_time":null,"text":"bad too"},
        {"start_time":true,"text":"bool time"},
        {"start_time":"nan","text":"nan time"},
        {"start_time":"1e999","text":"overflowing time"},
        "not an object", 42, null,
        {"start_time":0,"end_time":100,"text":"ok","words":[{"start_time":1,"text":"w2"}]}]}})",
     {{0.0, 0.1, "ok"}},
     std::vector<WordItem>{{0.001, 0.001, "w2"}}},
    {"UnusableWordSkippedAlone",
     R"({"result":{"utterances":[{"start_time":0,"end_time":100,"text":"ok",
        "words":[{"start_time":"x","text":"bad"},["array"],"text",
                 {"start_time":1,"end_time":{},"text":"bad"},{"start_time":2,"text":"good"}]}]}})",
     {{0.0, 0.1, "ok"}},
     std::vector<WordItem>{{0.002, 0.002, "good"}}},
    {"NonTextValuesReadAsText",
     R"({"result":{"utterances":[{"start_time":0,"end_time":100,"text":123,
        "words":[{"start_time":0,"text":4.5}]}]}})",
     {{0.0, 0.1, "123"}},
     std::vector<WordItem>{{0.0, 0.0, "4.5"}}},
    {"WordsOfWrongTypeAreNone",
     R"({"result":{"utterances":[{"start_time":0,"end_time":100,"text":"a","words":"abc"}]}})",
     {{0.0, 0.1, "a"}},
     std::nullopt},
    {"TimesOutsideARecordingAreUnusable",
     R"({"result":{"utterances":[
        {"start_time":-7000,"end_time":1000,"text":"negative start","words":[{"start_time":1,"text":"w0"}]},
        {"start_time":0,"end_time":-1,"text":"negative end"},
        {"start_time":1e25,"end_time":1e25,"text":"far future"},
        {"start_time":"1e25","text":"far future as text"},
        {"start_time":18446744073709551615,"text":"largest integer"},
        {"start_time":0,"end_time":360000001,"text":"just past 100 hours"},
        {"start_time":-0.0,"end_time":360000000,"text":"zero to 100 hours","words":[
            {"start_time":-1,"end_time":5,"text":"negative word"},
            {"start_time":5,"end_time":1e300,"text":"endless word"},
            {"start_time":"-0","end_time":"2","text":"kept"}]}]}})",
     {{0.0, 360000.0, "zero to 100 hours"}},
     std::vector<WordItem>{{0.0, 0.002, "kept"}}},
    {"SpeakersAreTheUtterancesOwnIds",
     R"({"result":{"utterances":[
        {"start_time":0,"end_time":100,"text":"a","additions":{"speaker":"1"}},
        {"start_time":100,"end_time":200,"text":"b","additions":{"speaker":2}},
        {"start_time":200,"end_time":300,"text":"c","additions":{"speaker":" A "}},
        {"start_time":300,"end_time":400,"text":"d"},
        {"start_time":400,"end_time":500,"text":"e","additions":{"speaker":""}},
        {"start_time":500,"end_time":600,"text":"f","additions":{"speaker":1.5}},
        {"start_time":600,"end_time":700,"text":"g","additions":{"speaker":true}},
        {"start_time":700,"end_time":800,"text":"h","additions":"speaker"},
        {"start_time":800,"end_time":900,"text":"i","additions":{"speaker":null,"x":1}}]}})",
     {{0.0, 0.1, "a", "1"},
      {0.1, 0.2, "b", "2"},
      {0.2, 0.3, "c", "A"},
      {0.3, 0.4, "d"},
      {0.4, 0.5, "e"},
      {0.5, 0.6, "f"},
      {0.6, 0.7, "g"},
      {0.7, 0.8, "h"},
      {0.8, 0.9, "i"}},
     std::nullopt},
    {"OrderKeptNotSorted",
     R"({"result":{"utterances":[{"start_time":5000,"end_time":6000,"text":"late"},
        {"start_time":1000,"end_time":2000,"text":"early"}]}})",
     {{5.0, 6.0, "late"}, {1.0, 2.0, "early"}},
     std::nullopt},
};

// The lambda names each test after its row, so a failure reads
// `Cases/ParseDoubaoResult.ReadsItemsAndWords/TimesAsTexts` instead of ending in an index. Two
// rows with the same name would be rejected by GoogleTest.
INSTANTIATE_TEST_SUITE_P(Cases, ParseDoubaoResult, ::testing::ValuesIn(PARSE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// One answer with nothing to use, or of the wrong shape, and the full text of the error it must
// raise.
struct FailCase {
    const char* name;
    const char* body;
    // Status code handed in beside the body. It is a fallback: a code that is not blank in the
    // body takes its place.
    const char* status_code;
    // Fallback for the message in the same way, used when the body's own `message` is missing or
    // blank.
    const char* status_msg;
    // Compared whole, so a change of wording, spacing or punctuation in the parser has to be made
    // here too.
    const char* message;
};

class ParseDoubaoResultFails : public ::testing::TestWithParam<FailCase> {};

// Only `AppError` is caught. Another exception type, such as one from the JSON library leaking out
// of the parser, escapes the test body and is reported as a failure.
TEST_P(ParseDoubaoResultFails, WithItsMessage) {
    const FailCase& c = GetParam();
    try {
        _parse_doubao_result(json::parse(c.body), c.status_code, c.status_msg);
        // Reached when the parser returns normally. `FAIL` records the failure and returns from
        // the test, so the handler below does not hide it.
        FAIL() << "no error";
    } catch (const AppError& e) {
        // Compares the characters; `EXPECT_EQ` on two C strings would compare their addresses.
        EXPECT_STREQ(e.what(), c.message);
    }
}

// The message ends in a code, a space and a reason, each picked separately. The code is the first
// that is not blank among `code`, `error_code` and the header, where 0, false and null count as
// blank: code 0 with `error_code` "E1" gives "E1", and the empty `message` beside it gives way to
// the header's "m". With no code at all the space stays, hence the gap after the colon in several
// rows. An empty string as `result` counts as no result, while a text or list with content is a
// format error.
const FailCase FAIL_CASES[] = {
    {"NothingAtAll", "{}", "", "", "豆包语音未返回有效识别结果： 未返回有效识别段"},
    {"HeadersAsFallback", R"({"result":{}})", "20000003", "silence",
     "豆包语音未返回有效识别结果：20000003 silence"},
    {"BodyCodeAndMessageWin",
     R"({"code":45000001,"message":"bad params","result":{"utterances":[]}})", "20000000", "OK",
     "豆包语音未返回有效识别结果：45000001 bad params"},
    {"ErrorCodeWhenCodeIsBlank", R"({"code":0,"error_code":"E1","message":""})", "", "m",
     "豆包语音未返回有效识别结果：E1 m"},
    {"BlankCodesFallBackToHeader", R"({"code":false,"error_code":null,"message":[]})", "55000031",
     "", "豆包语音未返回有效识别结果：55000031 未返回有效识别段"},
    {"OnlyMessage", R"({"message":"no speech"})", "", "", "豆包语音未返回有效识别结果： no speech"},
    {"OnlyUnusableUtterances",
     R"({"result":{"utterances":[{"start_time":0,"end_time":1,"text":"  "},
        {"start_time":9,"end_time":1,"text":"x","words":[{"text":"w"}]}]}})",
     "", "", "豆包语音未返回有效识别结果： 未返回有效识别段"},
    {"EmptyResultValuesCountAsEmpty", R"({"result":""})", "", "",
     "豆包语音未返回有效识别结果： 未返回有效识别段"},
    {"ResultNotAnObject", R"({"result":"text"})", "", "",
     "豆包语音返回格式错误：result 不是 JSON 对象。"},
    {"ResultAList", R"({"result":[{"utterances":[]}]})", "", "",
     "豆包语音返回格式错误：result 不是 JSON 对象。"},
    {"BodyNotAnObject", R"([1,2])", "", "", "豆包语音返回格式错误：响应不是 JSON 对象。"},
    {"BodyAString", R"("utterances")", "", "", "豆包语音返回格式错误：响应不是 JSON 对象。"},
};

// The prefix `Cases` can be used again because the suite's name is part of the full test name.
INSTANTIATE_TEST_SUITE_P(Cases, ParseDoubaoResultFails, ::testing::ValuesIn(FAIL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Separates two outcomes: text that is not acceptable JSON gives an empty result the caller can
// test, while nesting that is too deep throws.
TEST(ParseDoubaoBody, NonJsonAndDeepNesting) {
    EXPECT_FALSE(parse_doubao_body("<html>502</html>"));
    EXPECT_FALSE(parse_doubao_body(""));
    // Well-formed as text, but the number does not fit a double, and it must be refused like
    // broken JSON.
    EXPECT_FALSE(parse_doubao_body(R"({"a":1e999})"));
    // Brackets inside a string are not nesting. A depth check that counted characters without
    // following the quotes would go wrong here.
    ASSERT_TRUE(parse_doubao_body(R"({"a":"[[[[{{{{"})"));
    // Pins both sides of the depth limit without naming it: 200 levels must pass and 100000 must
    // throw. The limit can move between them without a change here.
    EXPECT_TRUE(parse_doubao_body(std::string(200, '[') + std::string(200, ']')));
    EXPECT_THROW(parse_doubao_body(std::string(100000, '[') + std::string(100000, ']')), AppError);
}

// Covers the less obvious names: case is ignored, a leading dot alone makes no extension (".mp3"
// gives "wav"), and a dot in a directory name does not count ("dir.flac/clip" gives "wav").
// Unknown extensions such as "webm" fall back to "wav" as well.
TEST(GuessAudioFormat, ByLastExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.OPUS", "ogg"},     {"b.M4A", "m4a"}, {"c.webm", "wav"},    {"noext", "wav"},
        {".wav", "wav"},       {".mp3", "wav"},  {"x.tar.mp3", "mp3"}, {"dir.flac/clip", "wav"},
        {"/tmp/s.aac", "aac"}, {"t.Ogg", "ogg"}, {"p.pcm", "pcm"},     {"f.FLAC", "flac"},
        {"ends.with.", "wav"}, {"w.wav", "wav"},
    };
    for (const auto& [name, format] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(_guess_audio_format(name), format);
    }
}

// The old console's pair when there is no key; a key replaces the pair,
// even when the pair is also given.
TEST(DoubaoHeaders, OldConsolePairOrNewConsoleKey) {
    // The part common to both ways of signing in. It is appended after the credential headers, and
    // the expected lists are compared in that order.
    const HttpHeaders tail = {{"X-Api-Resource-Id", "volc.bigasr.auc"},
                              {"X-Api-Request-Id", "rid"},
                              {"X-Api-Sequence", "-1"},
                              {"Content-Type", "application/json"}};
    // Takes `head` by value, so it can be extended and returned without touching the case's own
    // list.
    auto with_tail = [&](HttpHeaders head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const struct {
        const char* name;
        DoubaoCredentials credentials;
        HttpHeaders expected;
    } cases[] = {
        {"pair",
         {"app", "tok", ""},
         with_tail({{"X-Api-App-Key", "app"}, {"X-Api-Access-Key", "tok"}})},
        {"key", {"", "", "key-1"}, with_tail({{"X-Api-Key", "key-1"}})},
        {"key and pair", {"app", "tok", "key-1"}, with_tail({{"X-Api-Key", "key-1"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_doubao_headers(c.credentials, "volc.bigasr.auc", "rid"), c.expected);
    }
}

// Reads a streamed body the way a client does, in pieces of `piece` bytes.
std::string drain(const std::shared_ptr<HttpBodySource>& source, std::size_t piece = 1000) {
    // The result can be shorter than `source->size` if the source ends early, so a caller that
    // cares compares the two.
    std::string out;
    std::string buffer(piece, '\0');
    while (out.size() < source->size) {
        // The last request is cut to what is left: a body of 2500 bytes read in pieces of 1000 is
        // asked for 1000, 1000 and 500. Reading therefore stops at the declared size, and bytes
        // beyond it would go unnoticed.
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece, source->size - out.size()));
        const std::size_t n = source->read(buffer.data(), want);
        // Without this a source that ends before its declared size would keep the loop running
        // forever.
        if (n == 0)
            break;
        // A read may return less than was asked for, so only the `n` bytes just written are taken;
        // the rest of the buffer is left from an earlier piece.
        out.append(buffer, 0, n);
    }
    return out;
}

// Works for member order because `ordered_json` keeps the order of the text. The default `json`
// type sorts its keys and would make these checks meaningless.
std::vector<std::string> keys(const nlohmann::ordered_json& obj) {
    std::vector<std::string> out;
    for (const auto& [key, value] : obj.items())
        out.push_back(key);
    return out;
}

// Aims at the seams between pieces: Base64 turns three bytes into four characters, so an encoder
// that loses bytes or pads in the middle when a read ends inside a group changes the decoded data.
TEST(DoubaoBodies, DataIsTheWholeFileInBase64AcrossReadPieces) {
    test::TempDir dir;
    std::string bytes;
    // The length is 3145732 bytes, one more than a multiple of three, so the encoding must end in
    // two padding characters. As 131 is odd, each run of 256 bytes holds all byte values, zero
    // included: 7, 138, 13 and so on.
    for (std::size_t i = 0; i < 3 * 1024 * 1024 + 4; ++i)
        bytes.push_back(static_cast<char>((i * 131 + 7) % 256));
    std::ofstream(dir / "big.wav", std::ios::binary) << bytes;

    // Pieces of 65537 bytes are one more than a multiple of four, so the boundaries shift against
    // the Base64 groups from one read to the next.
    const auto source = doubao_flash_body("u", dir / "big.wav", "zh");
    const std::string text = drain(source, 65537);
    // Catches a body that ends before its declared size. A size declared too small is caught by
    // the parse that follows, since the JSON would lack its end.
    EXPECT_EQ(text.size(), source->size);
    const auto body = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(body["audio"]["data"].get<std::string>(), base64_encode(bytes));

    // Opening the stream is what creates the file; nothing is written. An empty recording must
    // still give valid JSON with an empty `data`.
    std::ofstream(dir / "empty.wav", std::ios::binary).flush();
    const auto empty_source = doubao_submit_body("u", dir / "empty.wav", "");
    const std::string empty_text = drain(empty_source, 7);
    EXPECT_EQ(empty_text.size(), empty_source->size);
    EXPECT_EQ(nlohmann::ordered_json::parse(empty_text)["audio"]["data"], "");
}

// The two routes put the language in different places: flash in `request`, submit in `audio`. It
// is trimmed first, and "auto" or a blank, the ideographic space included, leaves the member out
// entirely.
TEST(DoubaoBodies, KeyOrderAndLanguagePlacement) {
    test::TempDir dir;
    std::ofstream(dir / "a.mp3", std::ios::binary) << "abc";
    struct Case {
        const char* language;
        std::vector<std::string> flash_request;
        std::vector<std::string> submit_audio;
        // The language expected in the body after trimming, or null when it must not be sent.
        const char* sent;
    };
    const Case cases[] = {
        {"en", {"model_name", "language"}, {"format", "data", "language"}, "en"},
        {" en ", {"model_name", "language"}, {"format", "data", "language"}, "en"},
        {"auto", {"model_name"}, {"format", "data"}, nullptr},
        {"", {"model_name"}, {"format", "data"}, nullptr},
        {" \u3000", {"model_name"}, {"format", "data"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The quotes in the user id show that it is escaped; put in raw, they would end the string
        // early and the parse would throw.
        const auto flash = nlohmann::ordered_json::parse(
            drain(doubao_flash_body("app \"1\"", dir / "a.mp3", c.language)));
        EXPECT_EQ(keys(flash), (std::vector<std::string>{"user", "audio", "request"}));
        EXPECT_EQ(flash["user"], (nlohmann::ordered_json{{"uid", "app \"1\""}}));
        // Flash names no format for a file passed by path, although this one is an mp3; submit
        // takes it from the extension.
        EXPECT_EQ(keys(flash["audio"]), std::vector<std::string>{"data"});
        EXPECT_EQ(flash["audio"]["data"], "YWJj");
        EXPECT_EQ(keys(flash["request"]), c.flash_request);
        EXPECT_EQ(flash["request"]["model_name"], "bigmodel");

        const auto submit = nlohmann::ordered_json::parse(
            drain(doubao_submit_body("app \"1\"", dir / "a.mp3", c.language)));
        EXPECT_EQ(keys(submit), (std::vector<std::string>{"user", "audio", "request"}));
        EXPECT_EQ(keys(submit["audio"]), c.submit_audio);
        EXPECT_EQ(submit["audio"]["format"], "mp3");
        EXPECT_EQ(submit["audio"]["data"], "YWJj");
        EXPECT_EQ(submit["request"],
                  (nlohmann::ordered_json{{"model_name", "bigmodel"}, {"show_utterances", true}}));
        // With no language the key lists above already prove its absence. The lookup has to be
        // skipped, because `[]` on a const JSON object needs the key to exist.
        if (c.sent != nullptr) {
            EXPECT_EQ(flash["request"]["language"], c.sent);
            EXPECT_EQ(submit["audio"]["language"], c.sent);
        }
    }
}

TEST(DoubaoBodies, EachOptionThatIsOnIsSentAsTrueAndOneThatIsOffNotAtAll) {
    test::TempDir dir;
    std::ofstream(dir / "a.wav", std::ios::binary) << "abc";
    using J = nlohmann::ordered_json;
    // Both requests are kept for one set of options because the routes differ: submit adds
    // `show_utterances`, and flash carries the language here.
    struct Case {
        const char* name;
        DoubaoRequestOptions options;
        J flash_request;
        J submit_request;
    };
    // Member order is part of what is expected, and it differs by route: `corpus` stands before
    // `language` in flash but after `show_utterances` in submit. The table name is trimmed, and a
    // blank one drops `corpus` altogether instead of sending an empty name.
    const Case cases[] = {
        {"all off",
         {},
         J{{"model_name", "bigmodel"}, {"language", "en"}},
         J{{"model_name", "bigmodel"}, {"show_utterances", true}}},
        {"punctuation and digits",
         {.enable_itn = true, .enable_punc = true},
         J{{"model_name", "bigmodel"},
           {"enable_itn", true},
           {"enable_punc", true},
           {"language", "en"}},
         J{{"model_name", "bigmodel"},
           {"enable_itn", true},
           {"enable_punc", true},
           {"show_utterances", true}}},
        {"everything",
         {true, true, true, true, " 我的词表 "},
         J{{"model_name", "bigmodel"},
           {"enable_itn", true},
           {"enable_punc", true},
           {"enable_ddc", true},
           {"enable_speaker_info", true},
           {"corpus", {{"boosting_table_name", "我的词表"}}},
           {"language", "en"}},
         J{{"model_name", "bigmodel"},
           {"enable_itn", true},
           {"enable_punc", true},
           {"enable_ddc", true},
           {"enable_speaker_info", true},
           {"show_utterances", true},
           {"corpus", {{"boosting_table_name", "我的词表"}}}}},
        {"speakers alone, blank table",
         {.enable_speaker_info = true, .boosting_table_name = " "},
         J{{"model_name", "bigmodel"}, {"enable_speaker_info", true}, {"language", "en"}},
         J{{"model_name", "bigmodel"}, {"enable_speaker_info", true}, {"show_utterances", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const J flash = J::parse(drain(doubao_flash_body("u", dir / "a.wav", "en", c.options)));
        EXPECT_EQ(flash["request"], c.flash_request);
        EXPECT_EQ(flash["request"].dump(), c.flash_request.dump()); // member order too
        const J submit = J::parse(drain(doubao_submit_body("u", dir / "a.wav", "en", c.options)));
        // Compares the serialised text, so a member that moved fails as surely as one with a wrong
        // value.
        EXPECT_EQ(submit["request"].dump(), c.submit_request.dump());
        // The options must leave `audio` alone; on this route the language is found there.
        EXPECT_EQ(keys(submit["audio"]), (std::vector<std::string>{"format", "data", "language"}));
    }
}

TEST(DoubaoBodies, OggOpusIsNamedOnBothRoutesAndASpanIsAWavOfItsOwn) {
    test::TempDir dir;
    test::WavBuilder b(16000, 1);
    // Three seconds of tone leave audio on both sides of the span, so a cut at the wrong place or
    // of the wrong length can show.
    b.tone(16000 * 3, 330, 9000);
    b.write(dir / "rec.wav");
    // Samples are two bytes each: skip 32000 bytes for the first second, then take 16000 bytes,
    // which are 8000 samples or half a second.
    const std::string span_pcm = b.pcm().substr(2 * 16000, 2 * 8000); // 1.0 s to 1.5 s

    // `nullopt` in place of a span asks for the whole recording.
    const DoubaoAudio whole = doubao_audio(dir / "rec.wav", std::nullopt, UploadFormat::OggOpus);
    const DoubaoAudio span =
        doubao_audio(dir / "rec.wav", SpeechSegment{1.0, 1.5}, UploadFormat::OggOpus);
    for (const auto& body :
         {nlohmann::ordered_json::parse(drain(doubao_flash_body("u", whole, ""))),
          nlohmann::ordered_json::parse(drain(doubao_submit_body("u", whole, "")))}) {
        EXPECT_EQ(keys(body["audio"]), (std::vector<std::string>{"format", "codec", "data"}));
        EXPECT_EQ(body["audio"]["format"], "ogg");
        EXPECT_EQ(body["audio"]["codec"], "opus");
        // Opus is lossy, so the bytes sent cannot be compared with the PCM directly. The helper
        // returns a text describing the mismatch, which is printed when the check fails.
        EXPECT_EQ(
            test::opus_mismatch(base64_decode(body["audio"]["data"].get<std::string>()), b.pcm()),
            "");
    }
    // An odd piece size again, now over a body made from encoded audio rather than from a file's
    // own bytes.
    const auto span_body =
        nlohmann::ordered_json::parse(drain(doubao_flash_body("u", span, ""), 4099));
    EXPECT_EQ(
        test::opus_mismatch(base64_decode(span_body["audio"]["data"].get<std::string>()), span_pcm),
        "");

    // With wav, a span is the canonical WAV of its samples; the whole file
    // is sent as it is, as before.
    const DoubaoAudio wav_span =
        doubao_audio(dir / "rec.wav", SpeechSegment{1.0, 1.5}, UploadFormat::Wav);
    const auto wav_body =
        nlohmann::ordered_json::parse(drain(doubao_submit_body("u", wav_span, ""), 1001));
    // No `codec` here: it goes with Ogg Opus, and a WAV is described by its format alone.
    EXPECT_EQ(keys(wav_body["audio"]), (std::vector<std::string>{"format", "data"}));
    EXPECT_EQ(wav_body["audio"]["format"], "wav");
    // WAV keeps the samples exactly, so the whole file is compared byte for byte, header included:
    // mono, two bytes a sample, 16 kHz.
    EXPECT_EQ(base64_decode(wav_body["audio"]["data"].get<std::string>()),
              _build_wav_bytes(span_pcm, 1, 2, 16000));
    const DoubaoAudio wav_whole = doubao_audio(dir / "rec.wav", std::nullopt, UploadFormat::Wav);
    // The two overloads must agree to the byte for a whole WAV, so callers can pass either a path
    // or a prepared `DoubaoAudio`.
    EXPECT_EQ(drain(doubao_flash_body("u", wav_whole, "")),
              drain(doubao_flash_body("u", dir / "rec.wav", "")));
}

TEST(DoubaoBodies, FileCutShortWhileSendingFailsTheSend) {
    test::TempDir dir;
    std::ofstream(dir / "a.wav", std::ios::binary) << std::string(400000, 'x');
    // Built while the file still has its 400000 bytes, and outside the `try`: the error has to
    // come from reading the body, not from making it.
    const auto source = doubao_flash_body("u", dir / "a.wav", "zh");
    // Must stand between building the source and the first read. Earlier, the body would simply
    // describe a file of 1000 bytes; later, there would be nothing left to read.
    std::filesystem::resize_file(dir / "a.wav", 1000);
    try {
        drain(source);
        FAIL() << "no error";
    } catch (const AppError& e) {
        // Looks for the phrase within the message, so the text around it can change freely.
        EXPECT_NE(std::string(e.what()).find("文件在发送过程中被截短"), std::string::npos)
            << e.what();
    }
}

TEST(DoubaoBodies, UnreadableFileCarriesTheSystemsText) {
    test::TempDir dir;
    try {
        // The source is not drained, so the error must be raised while the body is being built,
        // before a request could start.
        doubao_flash_body("u", dir / "missing.wav", "zh");
        FAIL() << "no error";
    } catch (const AppError& e) {
        // The system's own wording for a missing path must survive in the message, so that the
        // user learns the cause and not just that reading failed.
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos)
            << e.what();
    }
}

} // namespace
} // namespace qiravox
