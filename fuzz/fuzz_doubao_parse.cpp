// Feeds arbitrary bytes to the reading of a Doubao answer: every input must
// end in a result or an AppError, never in a crash or another exception, and
// every result must keep the invariants the alignment relies on.
#include "common/app_error.h"
#include "common/text_util.h"
#include "providers/doubao/doubao_protocol.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

void check_result(const qiravox::DoubaoResult& r) {
    check(!r.items.empty());
    for (const auto& item : r.items) {
        check(std::isfinite(item.start) && std::isfinite(item.end) && item.end >= item.start);
        check(!item.text.empty() && qiravox::trim(std::string_view(item.text)) == item.text);
    }
    if (r.word_items) {
        check(!r.word_items->empty());
        for (const auto& w : *r.word_items) {
            check(std::isfinite(w.start) && std::isfinite(w.end) && w.end >= w.start);
            check(!qiravox::trim(std::string_view(w.text)).empty());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto obj = qiravox::parse_doubao_body(text);
        if (!obj)
            return 0;
        qiravox::doubao_has_utterances(*obj);
        check_result(qiravox::_parse_doubao_result(*obj, "20000000", "OK"));
    } catch (const qiravox::AppError&) {
    }
    return 0;
}
