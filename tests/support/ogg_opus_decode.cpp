/*
 * Compares an Ogg Opus stream with its source PCM: opus_mismatch decodes the stream, turns the PCM
 * bytes into samples, then checks the lengths and after them the waveforms. A decoding failure
 * travels as text in the result's error field, which must be read first, since the other fields
 * may then be unset or partial.
 */
#include "support/ogg_opus_decode.h"

#include <cmath>
#include <memory>
#include <opus/opusfile.h>

namespace qiravox::test {

namespace {

struct FileDeleter {
    void operator()(OggOpusFile* f) const { op_free(f); }
};

} // namespace

DecodedOpus decode_ogg_opus(std::string_view ogg) {
    DecodedOpus out;
    int error = 0;
    // The decoder reads straight from the caller's bytes, so `ogg` must stay valid as long as
    // `file`.
    const std::unique_ptr<OggOpusFile, FileDeleter> file(
        op_open_memory(reinterpret_cast<const unsigned char*>(ogg.data()), ogg.size(), &error));
    if (!file) {
        out.error = "op_open_memory failed: " + std::to_string(error);
        return out;
    }
    const OpusHead* head = op_head(file.get(), -1);
    out.input_rate = static_cast<int>(head->input_sample_rate);
    out.channels = head->channel_count;
    out.seconds = static_cast<double>(op_pcm_total(file.get(), -1)) / 48000.0;
    // Plain rounding to 16 bits: the noise-shaped dither a player adds costs
    // more than the decoding and only blurs the comparison.
    op_set_dither_enabled(file.get(), 0);
    // The decoder always gives 48 kHz; the stream holds nothing above the
    // 8 kHz of its 16 kHz input, so every third sample is the 16 kHz signal.
    std::vector<opus_int16> block(5760 * 2);
    // Runs on across reads so that the one-in-three pick stays in step: after a read of 100
    // samples, the next read first keeps its index 2, which is 102 overall.
    std::int64_t at = 0;
    for (;;) {
        const int n = op_read(file.get(), block.data(), static_cast<int>(block.size()), nullptr);
        if (n < 0) {
            out.error = "op_read failed: " + std::to_string(n);
            return out;
        }
        if (n == 0)
            break;
        const int ch = op_channel_count(file.get(), -1);
        for (int i = 0; i < n; ++i, ++at)
            if (at % 3 == 0)
                out.samples.push_back(block[static_cast<std::size_t>(i * ch)]);
    }
    return out;
}

std::vector<std::int16_t> pcm_samples(std::string_view pcm) {
    std::vector<std::int16_t> out(pcm.size() / 2);
    // Without the unsigned casts a low byte of 0x80 or more could sign-extend over the high byte:
    // 80 01 must give 0x0180, not 0xFF80.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(static_cast<unsigned char>(pcm[2 * i]) |
                                           (static_cast<unsigned char>(pcm[2 * i + 1]) << 8));
    return out;
}

double correlation(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    // Silence would otherwise give 0/0, a NaN, and since NaN < 0.9 is false, opus_mismatch would
    // accept it.
    return aa == 0 || bb == 0 ? 0.0 : ab / std::sqrt(aa * bb);
}

std::string opus_mismatch(std::string_view ogg, std::string_view pcm) {
    const DecodedOpus decoded = decode_ogg_opus(ogg);
    if (!decoded.error.empty())
        return decoded.error;
    const std::vector<std::int16_t> original = pcm_samples(pcm);
    const double expected = static_cast<double>(original.size()) / 16000.0;
    // The tolerance is 320 samples at 16 kHz. Length needs its own check because correlation looks
    // only at the common part and would miss a cut-off tail.
    if (std::abs(decoded.seconds - expected) > 0.020)
        return "decoded " + std::to_string(decoded.seconds) + " s, expected " +
               std::to_string(expected) + " s";
    const double r = correlation(original, decoded.samples);
    if (r < 0.9)
        return "correlation " + std::to_string(r) + " with the original";
    return {};
}

} // namespace qiravox::test
