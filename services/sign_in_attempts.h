#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace services {

// Counts wrong passwords per client address. After kMaxWrong wrong ones
// within kWindow of the first, the client is refused until that window is
// over. Attempts still being checked count against the limit too, so that
// many at once from one client cannot get past it. Safe for concurrent use.
//
// Memory stays bounded: at most kMaxClients addresses are tracked; when a new
// one comes and no tracked window has ended, the oldest window is forgotten.
class SignInAttempts {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kMaxWrong = 5;
  static constexpr std::chrono::seconds kWindow{60};
  static constexpr size_t kMaxClients = 10000;

  // Admits one attempt of `client` at `now`: none when it may go on (End
  // must then follow), else how long until it may try again (at least one
  // second).
  std::optional<std::chrono::seconds> Begin(const std::string& client, Clock::time_point now);

  // Ends an admitted attempt; `wrong` when the password did not match.
  // Returns true when this wrong password used up the client's last attempt of
  // the window, so that the caller can say so once.
  bool End(const std::string& client, bool wrong, Clock::time_point now);

 private:
  struct Window {
    Clock::time_point start;
    int wrong = 0;
    int checking = 0;
  };

  // Makes room for one more client (called with the lock held).
  void MakeRoom(Clock::time_point now);

  std::mutex mutex_;
  std::unordered_map<std::string, Window> clients_;
};

}  // namespace services
