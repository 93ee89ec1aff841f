#include "services/poll_metrics.h"

#include <prometheus/counter.h>
#include <prometheus/histogram.h>

#include "platform/metrics.h"

namespace services {

void CountPoll(bool ok, std::chrono::steady_clock::duration took) {
  static auto& polls = prometheus::BuildCounter()
                           .Name("scorekeeper_polls_total")
                           .Help("Polls of captured game servers, by outcome")
                           .Register(platform::metrics::Registry());
  static auto& succeeded = polls.Add({{"outcome", "ok"}});
  static auto& failed = polls.Add({{"outcome", "failed"}});
  // A poll waits about a second for its reply; longer ones wait on a name
  // lookup or the store.
  static auto& durations =
      prometheus::BuildHistogram()
          .Name("scorekeeper_poll_duration_seconds")
          .Help("Wall time of one poll, reply and writes included")
          .Register(platform::metrics::Registry())
          .Add({}, prometheus::Histogram::BucketBoundaries{0.5, 1, 1.1, 1.5, 2, 3, 5, 10});
  (ok ? succeeded : failed).Increment();
  durations.Observe(std::chrono::duration<double>(took).count());
}

}  // namespace services
