// A local Doubao service for the provider tests: records every request and
// answers each path from a script the test sets.
#pragma once

#include "support/local_server.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qiravox::test {

struct SeenRequest {
    std::string path;
    std::map<std::string, std::string> headers; // names as sent
    std::string body;
};

struct ScriptedAnswer {
    int status = 200;
    std::map<std::string, std::string> headers;
    std::string body;
};

class DoubaoServer {
  public:
    // Answers the n-th request of a path (counting from 0).
    using Script = std::function<ScriptedAnswer(const std::string& path, int n)>;

    explicit DoubaoServer(Script script)
        : m_script(std::move(script)), m_server([this](httplib::Server& s) {
              s.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
                  answer(req, res);
              });
          }) {}

    std::string base_url() const { return m_server.base_url(); }

    std::vector<SeenRequest> requests() const {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

  private:
    void answer(const httplib::Request& req, httplib::Response& res) {
        int n = 0;
        {
            std::lock_guard lock(m_mutex);
            SeenRequest seen{req.path, {}, req.body};
            for (const auto& [name, value] : req.headers)
                seen.headers[name] = value;
            m_seen.push_back(std::move(seen));
            n = m_count[req.path]++;
        }
        const ScriptedAnswer a = m_script(req.path, n);
        res.status = a.status;
        for (const auto& [name, value] : a.headers)
            res.set_header(name, value);
        res.set_content(a.body, "application/json");
    }

    Script m_script;
    mutable std::mutex m_mutex;
    std::vector<SeenRequest> m_seen;
    std::map<std::string, int> m_count;
    LocalServer m_server; // last: stops before the members its handler uses
};

} // namespace qiravox::test
