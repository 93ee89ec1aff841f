#include "platform/http/request_metrics.h"

#include <prometheus/counter.h>
#include <prometheus/histogram.h>

#include <chrono>
#include <string_view>
#include <vector>

#include "platform/metrics.h"

namespace platform::http {
namespace {

// The counter of one route, method and status. The family's own lookup builds
// and hashes the labels under its lock on every call; each thread keeps the
// counters it has used instead. A family never drops a counter, so they stay.
prometheus::Counter& RequestCounter(prometheus::Family<prometheus::Counter>& requests,
                                    const std::string& route, std::string_view method, int status) {
  struct Seen {
    std::string route;
    std::string method;
    int status;
    prometheus::Counter* counter;
  };
  thread_local std::vector<Seen> seen;
  for (const Seen& entry : seen) {
    if (entry.status == status && entry.method == method && entry.route == route) {
      return *entry.counter;
    }
  }
  prometheus::Counter& counter = requests.Add(
      {{"route", route}, {"method", std::string(method)}, {"status", std::to_string(status)}});
  seen.push_back({route, std::string(method), status, &counter});
  return counter;
}

}  // namespace

Handler CountRequests(std::string route, Handler handler) {
  static auto& requests = prometheus::BuildCounter()
                              .Name("scorekeeper_http_requests_total")
                              .Help("HTTP requests answered, by route, method and status")
                              .Register(metrics::Registry());
  static auto& durations = prometheus::BuildHistogram()
                               .Name("scorekeeper_http_request_duration_seconds")
                               .Help("Time the handler took to answer, by route")
                               .Register(metrics::Registry());
  auto& duration = durations.Add(
      {{"route", route}},
      prometheus::Histogram::BucketBoundaries{0.001, 0.005, 0.01, 0.05, 0.1, 0.5, 1, 2, 5});
  return [route = std::move(route), handler = std::move(handler),
          &duration](Request& r) -> boost::asio::awaitable<Response> {
    const auto start = std::chrono::steady_clock::now();
    Response w = co_await handler(r);
    duration.Observe(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // The method is one of the nine the router knows, so the labels stay few.
    RequestCounter(requests, route, r.method_string(), w.result_int()).Increment();
    co_return w;
  };
}

}  // namespace platform::http
