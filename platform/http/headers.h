#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::http {

// HTTP header fields in order of arrival; names compare without regard to case.
class Headers {
 public:
  // The first value of `name`, or none.
  std::optional<std::string_view> Get(std::string_view name) const;
  // The first value of `name`, or the empty text.
  std::string_view Value(std::string_view name) const { return Get(name).value_or(""); }
  bool Has(std::string_view name) const { return Get(name).has_value(); }
  // Replaces every value of `name` by `value`.
  void Set(std::string_view name, std::string_view value);
  // Adds one more value of `name`.
  void Add(std::string_view name, std::string_view value);
  void Erase(std::string_view name);

  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace platform::http
