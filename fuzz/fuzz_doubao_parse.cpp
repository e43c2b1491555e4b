// Feeds arbitrary bytes to the reading of a Doubao answer and writes what it
// yields in every format: every input must end in a result or an AppError,
// never in a crash or another exception; every result must keep the
// invariants the alignment and the writers rely on.
#include "common/app_error.h"
#include "common/text_util.h"
#include "providers/doubao/doubao_protocol.h"
#include "writer_checks.h"

#include <cstdint>
#include <string_view>

using qiravox::fuzz::check;

namespace {

void check_result(const qiravox::DoubaoResult& r) {
    check(!r.items.empty());
    qiravox::fuzz::check_times(r.items);
    for (const auto& item : r.items)
        check(!item.text.empty() && qiravox::trim(std::string_view(item.text)) == item.text);
    if (r.word_items) {
        check(!r.word_items->empty());
        qiravox::fuzz::check_times(*r.word_items);
        for (const auto& w : *r.word_items)
            check(!qiravox::trim(std::string_view(w.text)).empty());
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
        const qiravox::DoubaoResult r = qiravox::_parse_doubao_result(*obj, "20000000", "OK");
        check_result(r);
        qiravox::fuzz::write_every_format(r.items, r.word_items, size);
    } catch (const qiravox::AppError&) {
    }
    return 0;
}
