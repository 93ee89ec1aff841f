#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace services {

// A failed status query told in words for the operator, beside the
// technical text that the query gave.
struct PollFailure {
  std::string_view Reason;  // "no answer within 1 second", "the port is closed", ...
  std::string_view Field;   // the form field at fault: "host" or "port"
};

// Reads a failure of the status query (models::CoD4Server) or of parsing its
// reply. A failure it does not know is "the server did not give its status"
// at the port. Never fails.
PollFailure DescribePollFailure(const platform::Error& error);

}  // namespace services
