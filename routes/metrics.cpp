#include "routes/metrics.h"

#include <prometheus/gauge.h>

#include "platform/metrics.h"

namespace routes {

platform::http::Router MetricsRoutes(std::shared_ptr<services::CaptureService> cs,
                                     std::function<platform::http::HttpServer::Load()> load) {
  auto& registry = platform::metrics::Registry();
  auto& captures = prometheus::BuildGauge()
                       .Name("scorekeeper_captures")
                       .Help("Captures in the store, by state")
                       .Register(registry);
  auto& active = captures.Add({{"state", "active"}});
  auto& inactive = captures.Add({{"state", "inactive"}});
  auto& connections = prometheus::BuildGauge()
                          .Name("scorekeeper_http_connections")
                          .Help("Open connections of the web interface")
                          .Register(registry)
                          .Add({});
  auto& body_bytes = prometheus::BuildGauge()
                         .Name("scorekeeper_http_body_bytes_held")
                         .Help("Bytes of request bodies the web interface holds in memory")
                         .Register(registry)
                         .Add({});
  auto page = [cs = std::move(cs), load = std::move(load), &active, &inactive, &connections,
               &body_bytes](platform::http::Response& w, platform::http::Request&) {
    if (auto counts = cs->CountCaptures()) {
      active.Set(static_cast<double>(counts->active));
      inactive.Set(static_cast<double>(counts->inactive));
    }
    const platform::http::HttpServer::Load now = load();
    connections.Set(static_cast<double>(now.connections));
    body_bytes.Set(static_cast<double>(now.body_bytes));
    w.set("Content-Type", platform::metrics::kContentType);
    w.body().append(platform::metrics::Exposition());
  };
  platform::http::Router router;
  // The pattern is well-formed and the router empty: this cannot fail.
  (void)router.HandleAllMethods("/*", platform::http::AnswerAtOnce(std::move(page)),
                                /*max_body_bytes=*/0);
  return router;
}

}  // namespace routes
