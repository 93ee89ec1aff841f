#include "services/poll_failure.h"

#include <array>

namespace services {
namespace {

struct Rule {
  std::string_view Contains;  // a part of the technical text
  PollFailure Failure;
};

// The first rule whose text appears decides. The texts are the query's own
// ("server or port is empty", "lookup ...", "i/o timeout") and the socket's
// ("Connection refused", which a closed UDP port gives back as ICMP).
constexpr std::array kRules = {
    Rule{"server or port is empty", {"the host or the port is missing", "host"}},
    Rule{"invalid port", {"the port is not a port number", "port"}},
    Rule{"unknown port", {"the port is not a port number", "port"}},
    Rule{"lookup ", {"the host name cannot be found", "host"}},
    Rule{"address ", {"the host is not a valid address", "host"}},
    Rule{"refused", {"the port is closed", "port"}},
    Rule{"unreachable", {"the host cannot be reached", "host"}},
    Rule{"i/o timeout", {"no answer within 1 second", "port"}},
    Rule{"insufficient data received", {"the answer is not a game server's status", "port"}},
};

}  // namespace

PollFailure DescribePollFailure(const platform::Error& error) {
  const std::string& text = error.message();
  for (const Rule& rule : kRules) {
    if (text.find(rule.Contains) != std::string::npos) return rule.Failure;
  }
  return {"the server did not give its status", "port"};
}

}  // namespace services
