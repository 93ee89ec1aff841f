#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/ascii.h"

namespace testing_support {

// The header fields of a response as they came, in order, byte for byte;
// names compare without regard to case.
class ReceivedFields {
 public:
  // The first value of `name`, or none.
  std::optional<std::string_view> Get(std::string_view name) const {
    for (const auto& [key, value] : fields_) {
      if (platform::EqualsIgnoringCase(key, name)) return value;
    }
    return std::nullopt;
  }
  // The first value of `name`, or the empty text.
  std::string_view Value(std::string_view name) const { return Get(name).value_or(""); }
  bool Has(std::string_view name) const { return Get(name).has_value(); }
  void Add(std::string_view name, std::string_view value) { fields_.emplace_back(name, value); }

  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace testing_support
