#pragma once

#include <functional>
#include <memory>

#include "platform/http/response.h"
#include "platform/http/server.h"
#include "services/capture.h"

namespace routes {

// The page of the metrics listener: every metric in Prometheus's text
// format, with the gauges read as it is asked for: the captures by state
// ("active", "inactive"; left as they were when the store cannot be read,
// which scorekeeper_store_errors_total counts) and `load()` of the web
// interface's server. Answers every request, whatever its method and path.
platform::http::Handler MetricsPage(std::shared_ptr<services::CaptureService> cs,
                                    std::function<platform::http::HttpServer::Load()> load);

}  // namespace routes
