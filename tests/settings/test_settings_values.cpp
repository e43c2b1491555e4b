/*
 * Checks how stored settings are read back: the truth of switches, table defaults, the parallel
 * request limit, the upload format and the hiding of secrets. Most tests put values into a JSON
 * object, many of them parsed from JSON text so that one table can cover several JSON types, and
 * compare what the reader returns. An absent key and a present but empty or null value are
 * separate cases, since several readers answer them differently.
 */
#include "settings/secret_mask.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"

#include <gtest/gtest.h>

namespace qiravox {
namespace {

TEST(TxtOverrideOn, FollowsTheTruthRuleOfTheStoredValue) {
    struct Case {
        const char* json;
        bool on;
    };
    // Strings and containers count by emptiness, not by content: "false", "0" and a single space
    // are on because they hold characters, and [0] is on because it has an element. Numbers are
    // off only at zero, negative zero included.
    const Case cases[] = {
        {"false", false},         {"null", false}, {"0", false},    {"0.0", false},
        {"-0.0", false},          {"\"\"", false}, {"[]", false},   {"{}", false},
        {"true", true},           {"1", true},     {"-2", true},    {"0.5", true},
        {"\"false\"", true},      {"\"0\"", true}, {"\" \"", true}, {"[0]", true},
        {"{\"a\": false}", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        SettingsMap cfg = SettingsMap::object();
        cfg["txt_override_enabled"] = SettingsMap::parse(c.json);
        EXPECT_EQ(txt_override_on(cfg), c.on);
    }
    EXPECT_FALSE(txt_override_on(SettingsMap::object()));
}

TEST(CfgSwitch, AbsentSwitchesTakeTheirDefaultAndPresentOnesTheTruthRule) {
    const SettingsMap empty = SettingsMap::object();
    EXPECT_TRUE(cfg_switch(empty, "doubao_enable_punc"));
    EXPECT_TRUE(cfg_switch(empty, "doubao_enable_itn"));
    EXPECT_FALSE(cfg_switch(empty, "doubao_enable_ddc"));
    EXPECT_FALSE(cfg_switch(empty, "speaker_labels"));
    // A default-constructed map is not an object, yet it reads like an empty one, so the switch
    // still takes its table default.
    EXPECT_TRUE(cfg_switch(SettingsMap(), "doubao_enable_punc"));

    SettingsMap cfg = SettingsMap::object();
    cfg["doubao_enable_punc"] = false;
    // A stored null is a present value, so the truth rule turns the switch off although its
    // default is on.
    cfg["doubao_enable_itn"] = nullptr;
    cfg["doubao_enable_ddc"] = true;
    cfg["speaker_labels"] = 1;
    EXPECT_FALSE(cfg_switch(cfg, "doubao_enable_punc"));
    EXPECT_FALSE(cfg_switch(cfg, "doubao_enable_itn"));
    EXPECT_TRUE(cfg_switch(cfg, "doubao_enable_ddc"));
    EXPECT_TRUE(cfg_switch(cfg, "speaker_labels"));
    // A name outside the table throws instead of reading as off, so a typing slip in a caller
    // shows up at once.
    EXPECT_THROW(cfg_switch(cfg, "doubao_enable_pnuc"), std::invalid_argument);
}

TEST(CfgGet, AbsentKeysTakeTheTableDefaultAndPresentOnesTheirValue) {
    const SettingsMap empty = SettingsMap::object();
    EXPECT_EQ(cfg_get(empty, "tencent_region"), "ap-beijing");
    EXPECT_EQ(cfg_get(empty, "aliyun_region"), "cn-shanghai");
    EXPECT_EQ(cfg_get(empty, "doubao_service_mode"), "极速版");
    EXPECT_EQ(cfg_get(empty, "last_provider"), "百度云");
    EXPECT_EQ(cfg_get(empty, "last_output_fmt"), "TXT(不带时间轴)");
    EXPECT_EQ(cfg_get(empty, "last_language"), "自动");
    EXPECT_EQ(cfg_get(empty, "last_model"), "通用中文");
    EXPECT_EQ(cfg_get(empty, "baidu_apikey"), "");
    EXPECT_EQ(cfg_get(empty, "doubao_resource_id"), "");

    SettingsMap cfg = SettingsMap::object();
    // Only absence brings in the default: a stored empty string is returned as it is and does not
    // become ap-beijing.
    cfg["tencent_region"] = "";
    cfg["last_model"] = "英语";
    EXPECT_EQ(cfg_get(cfg, "tencent_region"), "");
    EXPECT_EQ(cfg_get(cfg, "last_model"), "英语");
}

TEST(CfgGet, MisspeltKeyIsRejected) {
    EXPECT_THROW(cfg_get(SettingsMap::object(), "tencent_regoin"), std::invalid_argument);
}

TEST(CfgStr, RendersNonStringValuesAsJsonAndToleratesANonObject) {
    SettingsMap cfg = SettingsMap::object();
    cfg["txt_override_enabled"] = true;
    cfg["n"] = 3;
    EXPECT_EQ(cfg_str(cfg, "txt_override_enabled"), "true");
    EXPECT_EQ(cfg_str(cfg, "n"), "3");
    // Unlike cfg_get, cfg_str accepts names outside the table and takes its fallback from the
    // caller.
    EXPECT_EQ(cfg_str(cfg, "missing", "dflt"), "dflt");
    EXPECT_EQ(cfg_str(SettingsMap(), "last_model", "dflt"), "dflt");
    EXPECT_FALSE(cfg_truth(SettingsMap::array(), "txt_override_enabled"));
}

TEST(SettingKeys, SecretListMatchesTheSecretRowsOfTheTableInOrder) {
    // Comparing whole vectors checks content, count and order together, so a new secret row in the
    // table needs its name at the same position in SECRET_KEYS.
    std::vector<std::string_view> secret_rows;
    for (const SettingKey& key : SETTING_KEYS) {
        if (key.secret)
            secret_rows.push_back(key.name);
    }
    EXPECT_EQ(secret_rows, std::vector<std::string_view>(SECRET_KEYS.begin(), SECRET_KEYS.end()));
    // The match is on the whole name: aliyun_token is also the beginning of
    // aliyun_token_fetched_at, which is not secret.
    EXPECT_TRUE(is_secret_key("aliyun_token"));
    EXPECT_FALSE(is_secret_key("aliyun_token_fetched_at"));
}

TEST(MaxParallelRequests, ReadsWholeNumbersClampedAboveAndTheDefaultOtherwise) {
    struct Case {
        const char* json; // the stored value; nullptr: the key is absent
        int expected;
    };
    // Too large is clamped but too small is not: 17 gives 16, while 0 and -3 give the default 4
    // rather than 1. A digit string may have outer spaces or leading zeros, and one too long for a
    // 64-bit integer still gives 16. A sign, a fraction, a boolean or an array falls back to 4.
    const Case cases[] = {
        {nullptr, 4},   {"1", 1},        {"16", 16},
        {"7", 7},       {"\" 8 \"", 8},  {"\"008\"", 8},
        {"17", 16},     {"1000000", 16}, {"\"99999999999999999999\"", 16},
        {"0", 4},       {"-3", 4},       {"2.5", 4},
        {"4.0", 4},     {"\"\"", 4},     {"\"+5\"", 4},
        {"\"abc\"", 4}, {"true", 4},     {"null", 4},
        {"[8]", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json ? c.json : "(absent)");
        SettingsMap cfg = SettingsMap::object();
        if (c.json)
            cfg["max_parallel_requests"] = SettingsMap::parse(c.json);
        EXPECT_EQ(max_parallel_requests(cfg), c.expected);
    }
}

TEST(UploadAudio, WavOnlyWhenTheSettingSaysSoCompressedOtherwise) {
    struct Case {
        const char* json; // nullptr: the key is absent
        std::string_view expected;
    };
    // The value is compared without outer spaces or case, so " WAV " still selects wav. Everything
    // unknown, such as mp3 or a boolean, means compressed.
    const Case cases[] = {
        {nullptr, UPLOAD_COMPRESSED},   {"\"compressed\"", UPLOAD_COMPRESSED},
        {"\"wav\"", UPLOAD_WAV},        {"\" WAV \"", UPLOAD_WAV},
        {"\"mp3\"", UPLOAD_COMPRESSED}, {"\"\"", UPLOAD_COMPRESSED},
        {"true", UPLOAD_COMPRESSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json ? c.json : "(absent)");
        SettingsMap cfg = SettingsMap::object();
        if (c.json)
            cfg["upload_audio"] = SettingsMap::parse(c.json);
        EXPECT_EQ(upload_audio(cfg), c.expected);
    }
}

TEST(SecretMask, HidesEveryStoredSecretWhereverItAppears) {
    SettingsMap cfg = SettingsMap::object();
    cfg["baidu_apikey"] = "  ak-0001-pasted  ";
    cfg["doubao_access_token"] = "tok-XYZ";
    // The longer secret has to be replaced first; hiding tok-XYZ before it would leave
    // "***-longer" in the message.
    cfg["aliyun_token"] = "tok-XYZ-longer"; // holds another secret
    cfg["tencent_secretkey"] = "abc";       // too short to be a key
    cfg["baidu_appid"] = "not-a-secret";
    const SecretMask mask(cfg);

    EXPECT_EQ(mask.apply("[FAIL] a.wav：HTTP 401：{\"token\":\"tok-XYZ\",\"t2\":\"tok-XYZ\"}"),
              "[FAIL] a.wav：HTTP 401：{\"token\":\"***\",\"t2\":\"***\"}");
    // The key is stored with two spaces on either side and is hidden both trimmed and as stored:
    // key= shows the trimmed form, and raw= loses the spaces along with the key.
    EXPECT_EQ(mask.apply("key=ak-0001-pasted, raw=  ak-0001-pasted  , tok-XYZ-longer"),
              "key=***, raw=***, ***");
    // The three-character value stays readable, as replacing so short a text would garble ordinary
    // messages, and baidu_appid is not a secret row.
    EXPECT_EQ(mask.apply("abc not-a-secret"), "abc not-a-secret");
    EXPECT_EQ(SecretMask().apply("tok-XYZ"), "tok-XYZ");
}

} // namespace
} // namespace qiravox
