#pragma once

#include <boost/asio/ip/address.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace platform::http {

// The names under which a server answers, so that a page whose name was made
// to resolve to this machine (DNS rebinding) cannot drive it: the Host of a
// request must name the machine itself or one of the names the operator
// allowed.
class AllowedHosts {
 public:
  // The names of `setting`, separated by commas ("scores.example.org,
  // scores"); spaces and tabs around a name and empty entries are dropped.
  // The empty setting allows no name beyond the machine's own.
  static AllowedHosts FromSetting(std::string_view setting);

  // Whether a request whose Host field is `host` (a name or IP literal, with
  // or without a port) that reached the server on `local` may be served: its
  // host is `localhost`, a loopback address, `local` itself, or one of the
  // allowed names (which may be IP literals too). Names compare without regard to case and to a
  // final dot; the port is not compared. A malformed or empty Host is not allowed.
  bool Allows(std::string_view host, const boost::asio::ip::address& local) const;

  // Whether `name` (a host name or IP literal without a port or brackets) is
  // one of the names of the setting, compared as Allows compares them. The
  // machine's own names are not in the setting.
  bool Lists(std::string_view name) const;

 private:
  std::vector<std::string> names_;  // in lower case, without a final dot
};

}  // namespace platform::http
