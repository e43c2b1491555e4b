// The Aliyun gateway of each region, and the environment override that
// replaces it whatever the region.
#include "net/service_urls.h"
#include "support/env_guard.h"

#include <gtest/gtest.h>

namespace qiravox {
namespace {

// The tests must name the same variable that aliyun_gateway() reads; with another name, the unset
// and set calls below would have no effect on the lookup.
constexpr const char* GATEWAY_ENV = "QIRAVOX_ALIYUN_GATEWAY_URL";

// The match on the region is exact: "CN-BEIJING" and " cn-beijing" both land on Shanghai with the
// flag set, so case is not folded and blanks are not trimmed. The host-like row shows that region
// text is not pasted into the host name.
TEST(AliyunGateway, EachRegionWithAGatewayUsesItsOwnTheRestShanghais) {
    test::EnvGuard env;
    // An override left in the developer's shell would win over the region and break the rows
    // below.
    env.unset(GATEWAY_ENV);
    const struct {
        const char* region;
        const char* base_url;
        bool shanghai_fallback;
    } cases[] = {
        {"cn-shanghai", "https://nls-gateway-cn-shanghai.aliyuncs.com", false},
        {"cn-beijing", "https://nls-gateway-cn-beijing.aliyuncs.com", false},
        {"cn-shenzhen", "https://nls-gateway-cn-shenzhen.aliyuncs.com", false},
        {"cn-hangzhou", "https://nls-gateway-cn-shanghai.aliyuncs.com", true},
        {"ap-southeast-1", "https://nls-gateway-cn-shanghai.aliyuncs.com", true},
        {"CN-BEIJING", "https://nls-gateway-cn-shanghai.aliyuncs.com", true},
        {" cn-beijing", "https://nls-gateway-cn-shanghai.aliyuncs.com", true},
        {"", "https://nls-gateway-cn-shanghai.aliyuncs.com", true},
        {"evil.example.com/x?", "https://nls-gateway-cn-shanghai.aliyuncs.com", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.region);
        const AliyunGateway gateway = aliyun_gateway(c.region);
        EXPECT_EQ(gateway.base_url, c.base_url);
        EXPECT_EQ(gateway.shanghai_fallback, c.shanghai_fallback);
    }
}

TEST(AliyunGateway, EnvironmentOverridesEveryRegion) {
    test::EnvGuard env;
    // Both trailing slashes must go, because request paths such as "/stream/v1/asr" bring their
    // own.
    env.set(GATEWAY_ENV, "http://127.0.0.1:8080//");
    for (const char* region : {"cn-shanghai", "cn-beijing", "cn-hangzhou"}) {
        SCOPED_TRACE(region);
        const AliyunGateway gateway = aliyun_gateway(region);
        EXPECT_EQ(gateway.base_url, "http://127.0.0.1:8080");
        // Even cn-hangzhou, which has no gateway, reports no fallback while the override decides
        // the address.
        EXPECT_FALSE(gateway.shanghai_fallback);
    }
    // With this value the region decides again, and cn-beijing is back on its own gateway.
    env.set(GATEWAY_ENV, "");
    EXPECT_EQ(aliyun_gateway("cn-beijing").base_url, "https://nls-gateway-cn-beijing.aliyuncs.com");
}

} // namespace
} // namespace qiravox
