// A real HTTP server on 127.0.0.1 with an ephemeral port for integration
// tests (cpp-httplib). The routes are registered before the server starts;
// it serves in a background thread until the fixture is destroyed.
#pragma once

#include <chrono>
#include <functional>
#include <httplib.h>
#include <stdexcept>
#include <string>
#include <thread>

namespace qiravox::test {

class LocalServer {
  public:
    explicit LocalServer(const std::function<void(httplib::Server&)>& routes) {
        routes(m_server);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            throw std::runtime_error("LocalServer: cannot bind 127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalServer() {
        m_server.stop();
        m_thread.join();
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    int port() const { return m_port; }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

  private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

} // namespace qiravox::test
