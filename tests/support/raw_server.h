// A TCP server on 127.0.0.1 (ephemeral port) that hands each connection to a
// function on a thread of its own, for tests that need a peer misbehaving
// below HTTP: reading slowly, stopping mid-body, never answering.
#pragma once

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qiravox::test {

// `serve` gets the connection and a flag set when the server closes; it must
// return soon after the flag is set. The server closes the connection.
using RawServe = std::function<void(int fd, const std::atomic_bool& closing)>;

class RawServer {
  public:
    // `receive_buffer` > 0 sets SO_RCVBUF of the connections, which keeps
    // the bytes the kernel takes in ahead of a slow reader small.
    // `max_segment` > 0 sets their TCP_MAXSEG: with the segments of a real
    // line (1460 bytes) rather than loopback's 64 KB, the sender's kernel
    // grows its send buffer as on that line, instead of taking in megabytes
    // that a slow reader then drains while the sender sees nothing move.
    explicit RawServer(RawServe serve, int receive_buffer = 0, int max_segment = 0)
        : m_serve(std::move(serve)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receive_buffer > 0)
            ::setsockopt(m_listen, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        if (max_segment > 0)
            ::setsockopt(m_listen, IPPROTO_TCP, TCP_MAXSEG, &max_segment, sizeof max_segment);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(m_listen, 8) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error(std::string("RawServer: ") + std::strerror(errno));
        m_port = ntohs(addr.sin_port);
        m_acceptor = std::thread([this] { accept_loop(); });
    }
    ~RawServer() {
        m_closing = true;
        m_acceptor.join();
        for (std::thread& t : m_connections)
            t.join();
        ::close(m_listen);
    }
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    int connections() const { return m_accepted; }

  private:
    void accept_loop() {
        while (!m_closing) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            ++m_accepted;
            m_connections.emplace_back([this, fd] {
                m_serve(fd, m_closing);
                ::close(fd);
            });
        }
    }

    RawServe m_serve;
    int m_listen = -1;
    int m_port = 0;
    std::atomic_bool m_closing{false};
    std::atomic_int m_accepted{0};
    std::thread m_acceptor;
    std::vector<std::thread> m_connections;
};

// Reads up to `max` bytes, waiting at most `wait` for the first; 0 on end of
// stream, time-out or error.
inline std::size_t read_some(int fd, char* buf, std::size_t max, std::chrono::milliseconds wait) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0)
        return 0;
    const ssize_t n = ::recv(fd, buf, max, 0);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// Reads the request line and headers (up to the blank line); what arrived of
// the body after them is left in `body_start`. Empty when the peer left.
inline std::string read_head(int fd, const std::atomic_bool& closing, std::string& body_start) {
    std::string data;
    char buf[4096];
    while (!closing) {
        const auto end = data.find("\r\n\r\n");
        if (end != std::string::npos) {
            body_start = data.substr(end + 4);
            return data.substr(0, end + 4);
        }
        const std::size_t n = read_some(fd, buf, sizeof buf, std::chrono::milliseconds(20));
        data.append(buf, n);
    }
    return {};
}

inline void send_all(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

} // namespace qiravox::test
