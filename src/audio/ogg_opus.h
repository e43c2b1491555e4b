// Ogg Opus encoding of PCM held in memory, for uploads a tenth the size of
// the WAV. The stream decodes to exactly the input span: the encoder's
// look-ahead is announced as pre-skip and the last page's granule position
// trims the padding of the final packet, so no time the program derives from
// the audio moves.
#pragma once

#include <string>
#include <string_view>

namespace qiravox {

// The bit rate of every encoded upload, in bits per second: speech
// recognisers take Opus at this rate without loss of accuracy.
inline constexpr int UPLOAD_OPUS_BITRATE = 32000;

// A complete Ogg Opus file of `pcm` (16-bit signed little-endian samples,
// `channels` interleaved, 1 or 2, at `frame_rate` Hz: 8000, 12000, 16000,
// 24000 or 48000, the rates Opus encodes without resampling). The
// stream serial number is fixed, so the same audio always gives the same
// bytes (a retried request sends what the first try sent). Throws AppError
// for a format outside those ranges or when the encoder fails. Any thread;
// each call has its own encoder.
std::string encode_ogg_opus(std::string_view pcm, int channels, int frame_rate);

} // namespace qiravox
