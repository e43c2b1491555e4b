// Test fixture: an HttpClient that answers with a script. The answers are
// given in order and the last one repeats; every request is recorded.
#pragma once

#include "common/stop.h"
#include "net/http_client.h"

#include <algorithm>
#include <stop_token>
#include <utility>
#include <vector>

namespace qiravox::test {

class ScriptedHttp : public HttpClient {
  public:
    explicit ScriptedHttp(std::vector<HttpResponse> answers) : m_answers(std::move(answers)) {}
    HttpResponse send(const HttpRequest& request) override {
        sent.push_back(request);
        if (sent.size() == m_stop_at) {
            m_stop.request_stop();
            if (request.stop.stop_requested())
                throw JobStopped{};
        }
        return m_answers.at(std::min(sent.size(), m_answers.size()) - 1);
    }

    // Requests `stop` while request number `at` (from 1) is in flight; the
    // request then ends unanswered (JobStopped), as with the real client,
    // when it carries that stop request.
    void stop_during(std::stop_source stop, std::size_t at) {
        m_stop = std::move(stop);
        m_stop_at = at;
    }

    std::vector<HttpRequest> sent;

  private:
    std::vector<HttpResponse> m_answers;
    std::stop_source m_stop{std::nostopstate};
    std::size_t m_stop_at = 0;
};

} // namespace qiravox::test
