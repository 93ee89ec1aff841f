#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/error.h"
#include "platform/http/request.h"
#include "views/capture/capture_form.h"

namespace routes {

// The capture form's fields (query, and a form-encoded body whose values win)
// and the messages of the checks that failed, keyed "host", "port", "name",
// "end_after_maps". Lengths are bytes; the name and the map limit are taken
// without the white space around them (TrimWhiteSpace), host and port as
// sent. An empty map limit means none. Never fails.
std::pair<views::CaptureFormValues, std::map<std::string, std::string>> parseCaptureFormAndValidate(
    const platform::http::Request& r);

// A map limit of the form: 1 to 99 in decimal digits; none for anything else.
std::optional<int64_t> EndAfterMapsOf(std::string_view text);

// A capture identifier: an optional sign and decimal digits within the signed
// 64-bit range, nothing else. Fails with kInvalidInput naming the text.
platform::Result<int64_t> ParseCaptureID(std::string_view text);

}  // namespace routes
