#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/http/request.h"

namespace platform {

// The fields of a submitted form, one value per name: the first one given.
class FormValues {
 public:
  // The value of field `key`, or the empty text when the form has no such
  // field. A field given without '=' ("flag") has the empty value as well.
  std::string_view Get(std::string_view key) const;

  // Records `value` for `key` unless the form has a value for `key` already.
  void Add(std::string key, std::string value);

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

// Reads the form fields of `request`: the pairs of its URL query and, when its
// Content-Type is application/x-www-form-urlencoded (in any case, parameters
// such as "; charset=utf-8" allowed), the pairs of its body. For a field given
// in both, the body's value counts; of a repeated field, only the first value.
// '+' is a space and %XX escapes are decoded, in names and values.
//
// Never fails: a pair with a bad escape or holding ';' is skipped and the rest
// still counts. A body of any other type (multipart/form-data included) or
// one larger than http::kMaxRequestBodyBytes contributes no fields.
FormValues ParseForm(const http::Request& request);

}  // namespace platform
