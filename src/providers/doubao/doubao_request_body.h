// The Doubao request bodies of the flash route and of the standard route's
// submit, made while they are sent. Worker thread.
#pragma once

#include "net/http_client.h"
#include "providers/doubao/doubao_audio.h"

#include <filesystem>
#include <memory>
#include <string>

namespace qiravox {

// What a recognition asks of the service beyond the audio. Each switch that
// is on goes into "request" as the documented boolean true; one that is off
// is left out, so with everything off the bodies are those of a plain
// recognition. The table name, when set, goes into "request"."corpus".
struct DoubaoRequestOptions {
    bool enable_itn = false;           // digits for spoken numbers
    bool enable_punc = false;          // punctuation
    bool enable_ddc = false;           // fillers and repetitions removed
    bool enable_speaker_info = false;  // utterances labelled by speaker
    std::string boosting_table_name{}; // a hotword table of the self-learning platform
};

// The request bodies as JSON text, made while they are sent: the audio is
// read in pieces and Base64-encoded on the way, so a long recording is never
// held in memory as text. Ogg Opus audio is announced as "format" "ogg" and
// "codec" "opus" on both routes; a file or WAV span goes as before (the
// flash route names no format, the submit names the one the file's
// extension suggests). `language` is sent trimmed, and only when it is
// neither empty nor "auto"; the options follow "model_name". Throw AppError with the file system's
// text when the file cannot be opened; a read failure while sending fails the send.
std::shared_ptr<HttpBodySource> doubao_flash_body(const std::string& app_id,
                                                  const DoubaoAudio& audio,
                                                  const std::string& language,
                                                  const DoubaoRequestOptions& options = {});
std::shared_ptr<HttpBodySource> doubao_submit_body(const std::string& app_id,
                                                   const DoubaoAudio& audio,
                                                   const std::string& language,
                                                   const DoubaoRequestOptions& options = {});

} // namespace qiravox
