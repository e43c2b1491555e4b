// The audio one Doubao request carries: a file sent as it is, a span of a
// WAV sent as a WAV of its own (a chunk of a long recording), or audio
// encoded as Ogg Opus. The bytes are read while the request is sent, so a
// WAV, however long, is never held in memory; Ogg Opus is encoded once, when
// the audio is made, and every try of the request sends the same bytes.
// Worker thread.
#pragma once

#include "common/types.h"
#include "providers/upload_payload.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qiravox {

struct DoubaoAudio {
    // A file sent byte for byte, as every request did before compressed
    // upload: the routes take a path where they take the audio.
    DoubaoAudio(std::filesystem::path file) : path(std::move(file)) {}

    std::filesystem::path path;
    std::optional<SpeechSegment> span;           // of the WAV at `path`, sent as a WAV
    std::shared_ptr<const std::string> ogg_opus; // when set, sent in place of the file

    bool compressed() const { return ogg_opus != nullptr; }
};

// The audio of `wav` in `format`, the whole file or only `span` of it
// (seconds). Ogg Opus is encoded here from the WAV's samples; a WAV whose
// samples Opus cannot take is sent as WAV. Throws AppError as WavReader and
// the encoder do.
DoubaoAudio doubao_audio(const std::filesystem::path& wav, std::optional<SpeechSegment> span,
                         UploadFormat format);

// The audio's bytes in order, in pieces: `read(n)` gives the next n bytes
// (fewer only at the end) and throws AppError with the file system's text
// when the file cannot be read. One use only.
struct DoubaoAudioBytes {
    std::uint64_t size = 0;
    std::function<std::string(std::size_t n)> read;
};

// Opens the audio for one request. Throws AppError when the file cannot be
// opened.
DoubaoAudioBytes open_doubao_audio(const DoubaoAudio& audio);

} // namespace qiravox
