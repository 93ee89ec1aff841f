#pragma once

// A stand-in Call of Duty 4 game server: a UDP socket that answers the status
// request ("\xFF\xFF\xFF\xFFgetstatus") from a thread of its own, either like a
// real server hosting a Match or in one of the odd ways a test needs.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "tools/gameserver_standin/match.h"

namespace gameserver_standin {

// How the stand-in answers a status request.
enum class Behaviour {
  kMatch,       // the match's status reply, one datagram
  kTwice,       // the same reply in two datagrams
  kNoPlayers,   // the match's reply without player lines
  kWhiteSpace,  // one datagram of white space only
  kSilent,      // nothing at all
  kOversized,   // one datagram of 9216 bytes: the reply padded with spaces
  kFlood,       // the reply, then datagrams of filler lines: 160 000 bytes in all
  kCustom,      // the custom reply text, one datagram
};

struct StandInOptions {
  std::string host = "127.0.0.1";  // a numeric IPv4 or IPv6 address
  uint16_t port = 0;               // 0 picks a free port
  MatchSettings match;             // a zero start means the moment of Start
  Behaviour behaviour = Behaviour::kMatch;
  std::string custom_reply;  // for kCustom
  // Called on the stand-in's thread after each answered request, with the
  // requester's address and the map being played.
  std::function<void(std::string_view peer, std::string_view map)> on_request;
};

class StandIn {
 public:
  // Binds the socket and starts answering. Fails when the host is no numeric
  // address or the socket cannot be bound, with the cause's text.
  static platform::Result<std::unique_ptr<StandIn>> Start(StandInOptions options);

  // Stops answering and closes the socket.
  ~StandIn();

  const std::string& host() const { return host_; }
  uint16_t port() const { return port_; }

  // "host:port", with brackets around an IPv6 host.
  std::string address() const;

  // The status reply the match gives at `now` (what kMatch sends).
  std::string ReplyAt(Clock::time_point now) const;

  void SetBehaviour(Behaviour behaviour);
  // Answers every later request with `reply` (behaviour kCustom).
  void SetCustomReply(std::string reply);

  // How many status requests have arrived so far, answered or not.
  int requests() const { return requests_.load(); }

 private:
  StandIn(StandInOptions options, int socket_fd, int wake_fd, uint16_t port);

  void Serve();
  // The datagrams that answer a request arriving now, and the map in play.
  std::vector<std::string> Answer(std::string& map) const;

  const std::string host_;
  const Match match_;
  const std::function<void(std::string_view, std::string_view)> on_request_;
  const int socket_fd_;
  const int wake_fd_;  // an eventfd that tells Serve to return
  const uint16_t port_;

  mutable std::mutex mutex_;  // guards behaviour_ and custom_reply_
  Behaviour behaviour_;
  std::string custom_reply_;

  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace gameserver_standin
