// A stand-in for the Doubao flash route behind a slow uplink: it reads each
// request body at a fixed rate (default 2 Mbit/s) on 127.0.0.1, as a line of
// that speed would deliver it, then answers with one utterance. Small
// receive buffers and a real line's segment size keep the sender's kernel
// from taking in more than a line would.
//   slow_line_server PORT_FILE [BYTES_PER_SECOND]
// Logs "bytes seconds" per request to stderr; serves until it is killed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

const char ANSWER[] =
    R"({"result":{"utterances":[{"start_time":0,"end_time":1000,"text":"一句"}]}})";

// Reads until the end of the request head; returns it and leaves any body
// bytes already read in `rest`.
std::string read_head(int fd, std::string& rest) {
    std::string data;
    char buf[4096];
    while (data.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return {};
        data.append(buf, static_cast<std::size_t>(n));
    }
    const std::size_t end = data.find("\r\n\r\n") + 4;
    rest = data.substr(end);
    return data.substr(0, end);
}

std::size_t content_length(const std::string& head) {
    for (const char* name : {"Content-Length: ", "content-length: "}) {
        const auto at = head.find(name);
        if (at != std::string::npos)
            return std::strtoull(head.c_str() + at + std::strlen(name), nullptr, 10);
    }
    return 0;
}

void serve(int fd, std::size_t rate) {
    std::string rest;
    const std::string head = read_head(fd, rest);
    const std::size_t want = content_length(head);
    std::size_t got = rest.size();
    const auto started = Clock::now();
    const std::size_t step = rate / 50; // every 20 ms
    std::string buf(step, '\0');
    auto next = started;
    while (got < want) {
        next += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next);
        std::size_t in_step = 0;
        while (in_step < step && got < want) {
            const ssize_t n = ::recv(fd, buf.data(), std::min(step - in_step, want - got), 0);
            if (n <= 0)
                return;
            in_step += static_cast<std::size_t>(n);
            got += static_cast<std::size_t>(n);
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::fprintf(stderr, "%zu %.1f\n", got, seconds);
    const std::string body = ANSWER;
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                              "X-Api-Status-Code: 20000000\r\nX-Api-Message: OK\r\n"
                              "Content-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: slow_line_server PORT_FILE [BYTES_PER_SECOND]\n");
        return 2;
    }
    const std::size_t rate = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 250000;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    const int buffer = 32 * 1024;
    const int segment = 1460;
    ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    ::setsockopt(listener, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("slow_line_server");
        return 1;
    }
    std::ofstream(argv[1]) << ntohs(addr.sin_port) << '\n';
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        std::thread([fd, rate] {
            serve(fd, rate);
            ::close(fd);
        }).detach();
    }
}
