// A local stand-in on 127.0.0.1 that speaks the recognition wire format of
// Baidu, Tencent or Aliyun just far enough to tell which segment a request
// carries, and that watches how the client sends: how many requests are
// under way at once, in which order they arrive, how often a token is
// fetched. It can answer after a random delay, refuse with the service's
// "too many requests" answer while more than a given number are under way,
// hold every answer until the client gives up, and refuse the token that it
// issued once a given number of segments has been answered.
//
// The recordings of tests/providers/test_parallel_segments.cpp mark segment i
// by its first sample, 100 + i; Tencent requests carry it as "seg-{i}".
#pragma once

#include "net/crypto.h"
#include "support/local_server.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace qiravox::test {

enum class Wire { Baidu, Tencent, Aliyun };

inline const char* wire_name(Wire wire) {
    switch (wire) {
    case Wire::Baidu:
        return "Baidu";
    case Wire::Tencent:
        return "Tencent";
    case Wire::Aliyun:
        return "Aliyun";
    }
    return "?";
}

struct StandInBehaviour {
    std::chrono::milliseconds min_delay{0}; // each answer after a random delay of at least this
    std::chrono::milliseconds max_delay{0}; // and up to this
    int refuse_above = 0;                   // "too many requests" while more are under way
    bool hang = false;                      // no answer until the stand-in is destroyed
    int refuse_token_after = 0;             // Aliyun: the first token is refused after this many
};

class SegmentStandIn {
  public:
    SegmentStandIn(Wire wire, StandInBehaviour behaviour)
        : m_wire(wire), m_behaviour(behaviour), m_server([this](httplib::Server& s) {
              s.Post("/oauth/2.0/token", [this](const httplib::Request&, httplib::Response& res) {
                  res.set_content(issue_token().dump(), "application/json");
              });
              s.Get("/ready",
                    [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
              s.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
                  res.set_content(nlohmann::json{{"Token", {{"Id", issue_token_id()}}}}.dump(),
                                  "application/json");
              });
              s.Post("(/|/server_api|/stream/v1/asr)",
                     [this](const httplib::Request& req, httplib::Response& res) {
                         recognise(req, res);
                     });
          }) {
        // The server starts its worker threads just before it takes the first
        // connection; an answer means they are all there.
        httplib::Client(m_server.base_url()).Get("/ready");
    }

    ~SegmentStandIn() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_change.notify_all();
    }

    SegmentStandIn(const SegmentStandIn&) = delete;
    SegmentStandIn& operator=(const SegmentStandIn&) = delete;

    std::string url() const { return m_server.base_url(); }

    // The segment indexes in the order their requests arrived (refused ones too).
    std::vector<int> arrivals() {
        std::lock_guard lock(m_mutex);
        return m_arrivals;
    }
    // The segment indexes in the order their answers went out.
    std::vector<int> answer_order() {
        std::lock_guard lock(m_mutex);
        return m_answer_order;
    }
    // The most requests under way at once, refused ones included.
    int max_in_flight() {
        std::lock_guard lock(m_mutex);
        return m_max_in_flight;
    }
    // The most requests under way at once that were answered with a text.
    int max_answered_in_flight() {
        std::lock_guard lock(m_mutex);
        return m_max_answered_in_flight;
    }
    // Requests that began while another was under way.
    int overlapping() {
        std::lock_guard lock(m_mutex);
        return m_overlapping;
    }
    int token_fetches() {
        std::lock_guard lock(m_mutex);
        return m_tokens_issued;
    }
    int rate_limited() {
        std::lock_guard lock(m_mutex);
        return m_rate_limited;
    }

    // Waits until `n` requests are under way; false after `limit`.
    bool wait_in_flight(int n, std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        return m_change.wait_for(lock, limit, [&] { return m_in_flight >= n; });
    }

  private:
    nlohmann::json issue_token() {
        return {{"access_token", issue_token_id()}, {"expires_in", 2592000}};
    }

    std::string issue_token_id() {
        std::lock_guard lock(m_mutex);
        m_valid_token = "tok-" + std::to_string(++m_tokens_issued);
        return m_valid_token;
    }

    // The segment index and the token a request carries.
    std::pair<int, std::string> read_request(const httplib::Request& req) const {
        std::string pcm;
        std::string token;
        switch (m_wire) {
        case Wire::Baidu: {
            const auto body = nlohmann::json::parse(req.body);
            pcm = base64_decode(body.at("speech").get<std::string>()).substr(44);
            token = body.at("token").get<std::string>();
            break;
        }
        case Wire::Tencent: {
            const auto body = nlohmann::json::parse(req.body);
            return {std::stoi(body.at("UsrAudioKey").get<std::string>().substr(4)), ""};
        }
        case Wire::Aliyun:
            pcm = req.body;
            token = req.get_header_value("X-NLS-Token");
            break;
        }
        std::int16_t first = 0;
        std::memcpy(&first, pcm.data(), sizeof first);
        return {first - 100, token};
    }

    void recognise(const httplib::Request& req, httplib::Response& res) {
        const auto [index, token] = read_request(req);
        std::unique_lock lock(m_mutex);
        m_arrivals.push_back(index);
        m_overlapping += m_in_flight > 0 ? 1 : 0;
        const int in_flight = ++m_in_flight;
        m_max_in_flight = std::max(m_max_in_flight, in_flight);
        m_change.notify_all();
        if (m_behaviour.hang)
            m_change.wait(lock, [&] { return m_released; });
        const bool too_many = m_behaviour.refuse_above > 0 && in_flight > m_behaviour.refuse_above;
        const bool token_refused = m_wire != Wire::Tencent && token != m_valid_token;
        if (!too_many && !token_refused)
            m_max_answered_in_flight = std::max(m_max_answered_in_flight, in_flight);
        m_rate_limited += too_many ? 1 : 0;
        const auto delay = random_delay();
        lock.unlock();

        std::this_thread::sleep_for(delay);
        if (token_refused)
            refuse_token(res);
        else if (too_many)
            slow_down(res);
        else
            answer(res, index);

        lock.lock();
        --m_in_flight;
        m_answer_order.push_back(index);
        if (!too_many && !token_refused && ++m_answered == m_behaviour.refuse_token_after)
            m_valid_token = "<refused from now on>";
    }

    std::chrono::milliseconds random_delay() {
        if (m_behaviour.max_delay <= m_behaviour.min_delay)
            return m_behaviour.min_delay;
        std::uniform_int_distribution<long> pick(m_behaviour.min_delay.count(),
                                                 m_behaviour.max_delay.count());
        return std::chrono::milliseconds(pick(m_random));
    }

    void answer(httplib::Response& res, int index) const {
        const std::string text = "第" + std::to_string(index) + "段";
        nlohmann::json body;
        switch (m_wire) {
        case Wire::Baidu:
            body = {{"err_no", 0}, {"err_msg", "success."}, {"result", {text}}};
            break;
        case Wire::Tencent:
            body = {{"Response", {{"Result", text}, {"RequestId", "r"}}}};
            break;
        case Wire::Aliyun:
            body = {{"status", 20000000}, {"result", text}, {"message", "SUCCESS"}};
            break;
        }
        res.set_content(body.dump(), "application/json");
    }

    void slow_down(httplib::Response& res) const {
        nlohmann::json body;
        switch (m_wire) {
        case Wire::Baidu:
            body = {{"err_no", 3304}, {"err_msg", "the concurrency of user is over limit"}};
            break;
        case Wire::Tencent:
            body = {{"Response",
                     {{"Error",
                       {{"Code", "RequestLimitExceeded.UinLimitExceeded"},
                        {"Message", "请求频率超过限制"}}},
                      {"RequestId", "r"}}}};
            break;
        case Wire::Aliyun:
            // The gateway says it with 403, the status of a refused token too.
            res.status = 403;
            body = {{"status", 40000005}, {"message", "TOO_MANY_REQUESTS"}};
            break;
        }
        res.set_content(body.dump(), "application/json");
    }

    void refuse_token(httplib::Response& res) const {
        if (m_wire == Wire::Baidu) {
            res.set_content(R"({"err_no":3302,"err_msg":"Authentication failed."})",
                            "application/json");
            return;
        }
        res.status = 403;
        res.set_content(R"({"status":40000001,"message":"Meta:ACCESS_DENIED"})",
                        "application/json");
    }

    const Wire m_wire;
    const StandInBehaviour m_behaviour;
    std::mutex m_mutex;
    std::condition_variable m_change;
    bool m_released = false;
    std::mt19937 m_random{20261215};
    std::vector<int> m_arrivals;
    std::vector<int> m_answer_order;
    int m_in_flight = 0;
    int m_max_in_flight = 0;
    int m_max_answered_in_flight = 0;
    int m_overlapping = 0;
    int m_answered = 0;
    int m_rate_limited = 0;
    int m_tokens_issued = 0;
    std::string m_valid_token = "<none issued>";
    LocalServer m_server; // last: its routes use the members above
};

} // namespace qiravox::test
