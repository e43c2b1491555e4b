// The two routes of a Doubao recognition: the flash route (one request that
// answers with the result) and the standard route (submit a task, then query
// it until the result is ready). Worker thread; blocking.
#pragma once

#include "common/stop.h"
#include "net/http_client.h"
#include "providers/asr_provider.h"
#include "providers/doubao/doubao_protocol.h"
#include "providers/doubao/doubao_request_body.h"
#include "providers/request_retry.h"
#include "providers/service_seam.h"

#include <filesystem>
#include <stop_token>
#include <string>

namespace qiravox {

// The production seam: the curl client, the service's host (or
// QIRAVOX_DOUBAO_URL), the system clock; a request fails after 600 s
// without a byte moving, one that carries the recording after two hours in
// all. Every request is asked again after a transient failure; the standard
// route's polls wait with `clock.wait` and end at `clock.steady_now`
// deadlines; request ids come from `clock.uuid`.
ServiceSeam doubao_seam();

// POSTs `payload` (JSON text) with a time-out in seconds. Throws AppError
// when there is no client; a transport failure comes back in the response.
HttpResponse _doubao_post_json(HttpClient* client, const std::string& url,
                               const HttpHeaders& headers, std::string payload,
                               double timeout = 600.0, std::stop_token stop = {});

// An answer worth asking for again: no response (as transport_verdict
// says), HTTP 429 or 5xx, or status 55000031 (the service is overloaded)
// without utterances. Every other answer is Done: the route reads it.
Verdict doubao_verdict(const HttpResponse& resp);

// Both routes throw AppError with the user-readable message of every
// failure, after the retries of each request; a transport failure carries
// the HTTP client's own text. A stop ends a request, a back-off wait or a
// poll at once with JobStopped. `options` say what the request asks beyond
// the audio (doubao_request_body.h).
DoubaoResult _transcribe_doubao_flash(const ServiceSeam& seam, const DoubaoAudio& media_path,
                                      const DoubaoCredentials& credentials,
                                      const std::string& resource_id,
                                      const std::string& language = "zh", const LogFn& log_fn = {},
                                      std::stop_token stop = {},
                                      const DoubaoRequestOptions& options = {});

// Polls every `poll_interval` seconds (at least 0.5; 0 means 2) for at most
// `poll_timeout` seconds (at least 30; 0 means 900). A submit the service
// refuses for its parameters, or for the audio, says that this route takes
// audio only by web address.
DoubaoResult _transcribe_doubao_standard(const ServiceSeam& seam, const DoubaoAudio& media_path,
                                         const DoubaoCredentials& credentials,
                                         const std::string& resource_id,
                                         const std::string& language = "zh",
                                         const LogFn& log_fn = {}, double poll_interval = 2.0,
                                         double poll_timeout = 900.0, std::stop_token stop = {},
                                         const DoubaoRequestOptions& options = {});

} // namespace qiravox
