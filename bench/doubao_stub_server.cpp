// A stand-in for the Doubao service on 127.0.0.1 for the memory benchmarks:
// answers the flash route with the utterances of a long recording, with the
// content of a file, or with an answer that never ends.
//   doubao_stub_server PORT_FILE [UTTERANCES | --file ANSWER.json | --endless]
// Writes its ephemeral port to PORT_FILE and serves until it is killed.
#include <fstream>
#include <iterator>
#include <httplib.h>
#include <iostream>
#include <string>

namespace {

// One utterance every three seconds, ten words each, as the service sends them.
std::string long_answer(int utterances) {
    std::string out = R"({"audio_info":{"duration":)" + std::to_string(utterances * 3000) +
                      R"(},"result":{"text":"","utterances":[)";
    for (int u = 0; u < utterances; ++u) {
        const int start = u * 3000;
        out += (u ? "," : "") + std::string(R"({"definite":true,"start_time":)") +
               std::to_string(start) + R"(,"end_time":)" + std::to_string(start + 2800) +
               R"(,"text":"这是第)" + std::to_string(u) + R"(句测试字幕。","words":[)";
        for (int w = 0; w < 10; ++w)
            out += (w ? "," : "") + std::string(R"({"blank_duration":0,"start_time":)") +
                   std::to_string(start + w * 280) + R"(,"end_time":)" +
                   std::to_string(start + w * 280 + 250) + R"(,"text":"字"})";
        out += "]}";
    }
    return out + "]}}";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: doubao_stub_server PORT_FILE [UTTERANCES]\n";
        return 2;
    }
    const std::string mode = argc > 2 ? argv[2] : "";
    std::string answer;
    if (mode == "--file" && argc > 3) {
        std::ifstream in(argv[3], std::ios::binary);
        answer.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else if (mode != "--endless") {
        answer = long_answer(argc > 2 ? std::stoi(argv[2]) : 1200);
    }
    httplib::Server server;
    server.Post("/api/v3/auc/bigmodel/recognize/flash",
                [&](const httplib::Request& req, httplib::Response& res) {
                    if (!req.body.starts_with(R"({"user":{"uid":)") ||
                        req.get_header_value("X-Api-Access-Key").empty()) {
                        res.status = 400;
                        res.set_content(R"({"message":"bad request"})", "application/json");
                        return;
                    }
                    std::cerr << "flash request: " << req.body.size() << " bytes\n";
                    res.set_header("X-Api-Status-Code", "20000000");
                    res.set_header("X-Api-Message", "OK");
                    if (mode != "--endless") {
                        res.set_content(answer, "application/json");
                        return;
                    }
                    res.set_chunked_content_provider(
                        "application/json", [](std::size_t offset, httplib::DataSink& sink) {
                            static const std::string start = R"({"result":{"utterances":[)";
                            static const std::string more =
                                R"({"start_time":0,"end_time":1000,"text":"又一句"},)";
                            const std::string& piece = offset == 0 ? start : more;
                            return sink.write(piece.data(), piece.size());
                        });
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
