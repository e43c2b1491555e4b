// Ogg Opus encoding of PCM in memory, for uploads a tenth the size of the
// WAV. The stream decodes to exactly the input span: the encoder's
// look-ahead is announced as pre-skip and the last page's granule position
// trims the padding of the final packet, so no time the program derives from
// the audio moves.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qiravox {

// The bit rate of every encoded upload, in bits per second: speech
// recognisers take Opus at this rate without loss of accuracy.
inline constexpr int UPLOAD_OPUS_BITRATE = 32000;

// An Ogg Opus file made from audio handed over piece by piece, so a long
// recording is encoded as it is read. The stream serial number is fixed, so
// the same audio always gives the same bytes (a retried request sends what
// the first try sent). One thread at a time.
class OggOpusEncoder {
  public:
    // 16-bit signed little-endian samples, `channels` interleaved (1 or 2),
    // at `frame_rate` Hz: 8000, 12000, 16000, 24000 or 48000, the rates Opus
    // encodes without resampling. Throws AppError for another format.
    OggOpusEncoder(int channels, int frame_rate);
    ~OggOpusEncoder();
    OggOpusEncoder(const OggOpusEncoder&) = delete;
    OggOpusEncoder& operator=(const OggOpusEncoder&) = delete;

    // The next samples; a piece may end inside a sample frame. Throws
    // AppError when the encoder fails.
    void append(std::string_view pcm);
    // The whole file; call once, after the last append. An incomplete
    // sample frame at the end is dropped.
    std::string finish();

  private:
    struct State;
    std::unique_ptr<State> m;
};

// A complete Ogg Opus file of `pcm`, in the format OggOpusEncoder takes.
// Throws AppError as it does. Any thread; each call has its own encoder.
std::string encode_ogg_opus(std::string_view pcm, int channels, int frame_rate);

} // namespace qiravox
