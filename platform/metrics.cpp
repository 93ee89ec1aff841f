#include "platform/metrics.h"

#include <prometheus/text_serializer.h>

namespace platform::metrics {

prometheus::Registry& Registry() {
  static prometheus::Registry registry;
  return registry;
}

std::string Exposition() { return prometheus::TextSerializer().Serialize(Registry().Collect()); }

}  // namespace platform::metrics
