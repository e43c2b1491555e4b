// Test fixture: an HttpClient that answers with a script. The answers are
// given in order and the last one repeats; every request is recorded.
#pragma once

#include "net/http_client.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qiravox::test {

class ScriptedHttp : public HttpClient {
  public:
    explicit ScriptedHttp(std::vector<HttpResponse> answers) : m_answers(std::move(answers)) {}
    HttpResponse send(const HttpRequest& request) override {
        sent.push_back(request);
        return m_answers.at(std::min(sent.size(), m_answers.size()) - 1);
    }
    std::vector<HttpRequest> sent;

  private:
    std::vector<HttpResponse> m_answers;
};

} // namespace qiravox::test
