#pragma once

// The process's metrics, for an operator's Prometheus. Each part that counts
// adds its own families to the one registry, once, and counts whether or not
// anyone ever reads them; counting is a few atomic operations.

#include <prometheus/registry.h>

#include <string>
#include <string_view>

namespace platform::metrics {

// The Content-Type of Exposition's text.
inline constexpr std::string_view kContentType = "text/plain; version=0.0.4; charset=utf-8";

// The registry of every metric of the process. Safe from any thread.
prometheus::Registry& Registry();

// Every metric of the registry in Prometheus's text format.
std::string Exposition();

}  // namespace platform::metrics
