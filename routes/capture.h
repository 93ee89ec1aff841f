#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/error.h"
#include "platform/http/request.h"
#include "views/capture/capture_form.h"

namespace routes {

// The capture form's fields (query, and a form-encoded body whose values win)
// and the messages of the checks that failed, keyed "host", "port", "name".
// Lengths are bytes; values are taken as sent. Never fails.
std::pair<views::CaptureFormValues, std::map<std::string, std::string>> parseCaptureFormAndValidate(
    const platform::http::Request& r);

// A capture identifier: an optional sign and decimal digits within the signed
// 64-bit range, nothing else. Fails with kInvalidInput naming the text.
platform::Result<int64_t> ParseCaptureID(std::string_view text);

}  // namespace routes
