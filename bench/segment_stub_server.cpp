// A stand-in for Tencent sentence recognition on 127.0.0.1 for the
// throughput benchmark (bench/measure_parallel.sh): every request is
// answered after DELAY_MS with "识别 seg-{i}", and one line per answer goes
// to LOG_FILE: the milliseconds since the server started at arrival and at
// the answer, the segment index, and the requests under way at arrival.
//   segment_stub_server PORT_FILE LOG_FILE DELAY_MS
// Writes its ephemeral port to PORT_FILE and serves until it is killed.
#include <chrono>
#include <fstream>
#include <httplib.h>
#include <iostream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: segment_stub_server PORT_FILE LOG_FILE DELAY_MS\n";
        return 2;
    }
    const auto delay = std::chrono::milliseconds(std::stoi(argv[3]));
    const auto started = std::chrono::steady_clock::now();
    const auto now_ms = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - started)
            .count();
    };
    std::ofstream log(argv[2]);
    std::mutex mutex;
    int in_flight = 0;
    const std::regex key_re(R"re("UsrAudioKey"\s*:\s*"seg-([0-9]+)")re");

    httplib::Server server;
    // Enough threads that --parallel 16 is never held back by the stand-in.
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server.Post("/", [&](const httplib::Request& req, httplib::Response& res) {
        std::smatch m;
        const std::string head = req.body.substr(0, 400);
        const int index = std::regex_search(head, m, key_re) ? std::stoi(m[1]) : -1;
        long long arrived = 0;
        int under_way = 0;
        {
            std::lock_guard lock(mutex);
            arrived = now_ms();
            under_way = ++in_flight;
        }
        std::this_thread::sleep_for(delay);
        res.set_content(R"({"Response":{"Result":"识别 seg-)" + std::to_string(index) +
                            R"(","AudioDuration":1000,"RequestId":"bench"}})",
                        "application/json");
        std::lock_guard lock(mutex);
        --in_flight;
        log << arrived << ' ' << now_ms() << ' ' << index << ' ' << under_way << std::endl;
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::cerr << "cannot bind 127.0.0.1\n";
        return 1;
    }
    std::ofstream(argv[1]) << port << '\n';
    server.listen_after_bind();
    return 0;
}
