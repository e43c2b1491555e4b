/*
 * Turns a recording, or a span of one, into a byte count known up front and a reader that hands
 * the bytes out in order. The form is settled first, with any Opus encoding done at that point;
 * opening then picks one of three sources: encoded bytes, a WAV span or the plain file. Each
 * opened source keeps its position in state shared by copies of its reader, so a further request
 * needs an open of its own.
 */
#include "providers/doubao/doubao_audio.h"

#include "audio/ogg_opus.h"
#include "audio/wav_reader.h"
#include "audio/wav_segment.h"
#include "common/app_error.h"
#include "common/path_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace qiravox {

namespace {

// Frames read from the WAV at a time while encoding or sending a span.
constexpr std::int64_t READ_FRAMES = 64 * 1024;

[[noreturn]] void fail_read(const std::filesystem::path& path, const std::string& reason) {
    throw AppError("无法读取音频文件 " + path_text(path) + "：" + reason);
}

std::string last_system_error() {
    return errno != 0 ? std::strerror(errno) : "I/O error";
}

// The first and the end frame of `span` in `wf`, clamped to the frames it holds.
std::pair<std::int64_t, std::int64_t> span_frames(const WavReader& wf, const SpeechSegment& span) {
    const std::int64_t rate = std::max(1, wf.frame_rate());
    const std::int64_t total = wf.frames_in_file();
    const std::int64_t first = std::clamp<std::int64_t>(std::llround(span.start * rate), 0, total);
    // The lower bound is `first`, so a span that ends before it starts gives zero frames, not a
    // negative count. At 16000 Hz, 1.5 s to 2.25 s gives frames 24000 to 36000.
    const std::int64_t end = std::clamp<std::int64_t>(std::llround(span.end * rate), first, total);
    return {first, end};
}

std::string encode_wav(const std::filesystem::path& wav, std::optional<SpeechSegment> span) {
    WavReader wf(wav);
    const auto [first, end] = span ? span_frames(wf, *span)
                                   : std::pair<std::int64_t, std::int64_t>{0, wf.frames_in_file()};
    OggOpusEncoder encoder(wf.channels(), wf.frame_rate());
    wf.set_position(first);
    std::string piece;
    for (std::int64_t at = first; at < end;) {
        wf.read_frames(std::min(READ_FRAMES, end - at), piece);
        // Without this stop, a file with fewer samples than its frame count says would loop
        // forever. The shortage is tolerated here because no size has been promised yet.
        if (piece.empty())
            break;
        encoder.append(piece);
        // Converts bytes to frames: with 16-bit stereo a frame is 4 bytes, so 262144 bytes advance
        // `at` by 65536.
        at += static_cast<std::int64_t>(piece.size()) / (wf.channels() * wf.sample_width());
    }
    return encoder.finish();
}

bool opus_can_encode(const std::filesystem::path& wav) {
    const WavReader wf(wav);
    // Asks for Ogg Opus and checks whether that format comes back, so the rule on usable channels,
    // widths and rates stays in upload_payload.
    return upload_payload("", wf.channels(), wf.sample_width(), wf.frame_rate(),
                          UploadFormat::OggOpus)
               .format == UploadFormat::OggOpus;
}

DoubaoAudioBytes file_bytes(const std::filesystem::path& path) {
    auto file = std::make_shared<std::ifstream>();
    // Cleared so that a failure here cannot be reported with the error of an earlier call; if it
    // stays 0, the message falls back to "I/O error".
    errno = 0;
    file->open(path, std::ios::binary);
    if (!*file)
        fail_read(path, last_system_error());
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    if (ec)
        fail_read(path, ec.message());
    // The stream sits behind a shared_ptr because std::function needs a copyable callable and an
    // ifstream cannot be copied.
    return {size, [file, path](std::size_t n) {
                std::string chunk(n, '\0');
                errno = 0;
                file->read(chunk.data(), static_cast<std::streamsize>(n));
                // Asking for more than is left also throws, so callers must keep `n` within what
                // remains of `size`.
                if (static_cast<std::size_t>(file->gcount()) != n)
                    fail_read(path, file->bad() ? last_system_error() : "文件在发送过程中被截短");
                return chunk;
            }};
}

// A canonical 44-byte header for the span's samples, then the samples.
DoubaoAudioBytes span_bytes(const std::filesystem::path& path, const SpeechSegment& span) {
    auto wf = std::make_shared<WavReader>(path);
    const auto [first, end] = span_frames(*wf, span);
    const std::int64_t frame_bytes = std::int64_t{wf->channels()} * wf->sample_width();
    const auto data_bytes = static_cast<std::uint64_t>((end - first) * frame_bytes);
    // Built from no samples, so both length fields still have to be filled in for the span.
    std::string header =
        _build_wav_bytes(std::string(), wf->channels(), wf->sample_width(), wf->frame_rate());
    const auto put = [&](std::size_t at, std::uint64_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // The RIFF length leaves out its own first 8 bytes, hence 44 - 8 = 36. One second of 16 kHz
    // mono 16-bit audio has 32000 data bytes, giving 32036 here, 32000 at offset 40 and 32044 as
    // the total size.
    put(4, 36 + data_bytes);
    put(40, data_bytes);
    wf->set_position(first);
    auto pending = std::make_shared<std::string>(std::move(header));
    auto frames_left = std::make_shared<std::int64_t>(end - first);
    return {44 + data_bytes, [wf, pending, frames_left, frame_bytes, path](std::size_t n) {
                // Reads whole blocks of frames until `n` bytes are ready; what is left over waits
                // in `pending` for the next call, so `n` need not fall on a frame boundary.
                while (pending->size() < n && *frames_left > 0) {
                    const std::string piece = wf->read_frames(std::min(READ_FRAMES, *frames_left));
                    if (piece.empty())
                        fail_read(path, "文件在发送过程中被截短");
                    *frames_left -= static_cast<std::int64_t>(piece.size()) / frame_bytes;
                    *pending += piece;
                }
                std::string out = pending->substr(0, n);
                pending->erase(0, out.size());
                return out;
            }};
}

DoubaoAudioBytes memory_bytes(std::shared_ptr<const std::string> bytes) {
    auto at = std::make_shared<std::size_t>(0);
    return {bytes->size(), [bytes, at](std::size_t n) {
                // `at` never passes the string's size, so at the end this gives an empty string
                // instead of throwing.
                std::string out = bytes->substr(*at, n);
                *at += out.size();
                return out;
            }};
}

} // namespace

DoubaoAudio doubao_audio(const std::filesystem::path& wav, std::optional<SpeechSegment> span,
                         UploadFormat format) {
    DoubaoAudio audio(wav);
    audio.span = span;
    if (format == UploadFormat::OggOpus && opus_can_encode(wav))
        audio.ogg_opus = std::make_shared<const std::string>(encode_wav(wav, span));
    return audio;
}

DoubaoAudioBytes open_doubao_audio(const DoubaoAudio& audio) {
    // Must come before the span test: an encoded span has both members set, and the request body
    // announces Ogg Opus whenever `ogg_opus` is set.
    if (audio.ogg_opus)
        return memory_bytes(audio.ogg_opus);
    if (audio.span)
        return span_bytes(audio.path, *audio.span);
    return file_bytes(audio.path);
}

} // namespace qiravox
