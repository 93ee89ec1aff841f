#include "services/sign_in_attempts.h"

#include <algorithm>

namespace services {

std::optional<std::chrono::seconds> SignInAttempts::Begin(const std::string& client,
                                                          Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = clients_.find(client);
  if (it != clients_.end() && it->second.checking == 0 && now >= it->second.start + kWindow) {
    clients_.erase(it);
    it = clients_.end();
  }
  if (it == clients_.end()) {
    if (clients_.size() >= kMaxClients) MakeRoom(now);
    it = clients_.emplace(client, Window{.start = now}).first;
  }
  Window& window = it->second;
  if (window.wrong + window.checking >= kMaxWrong) {
    const auto left = window.start + kWindow - now;
    return std::max(std::chrono::seconds(1), std::chrono::ceil<std::chrono::seconds>(left));
  }
  ++window.checking;
  return std::nullopt;
}

bool SignInAttempts::End(const std::string& client, bool wrong, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = clients_.find(client);
  if (it == clients_.end()) return false;
  Window& window = it->second;
  --window.checking;
  if (!wrong) {
    // The operator is in: earlier slips of this address are forgiven.
    if (window.checking == 0) clients_.erase(it);
    return false;
  }
  // A wrong password checked after its window ended starts a new one.
  if (now >= window.start + kWindow && window.wrong > 0) {
    window.start = now;
    window.wrong = 0;
  }
  ++window.wrong;
  return window.wrong == kMaxWrong;
}

void SignInAttempts::MakeRoom(Clock::time_point now) {
  std::erase_if(clients_, [now](const auto& entry) {
    return entry.second.checking == 0 && now >= entry.second.start + kWindow;
  });
  if (clients_.size() < kMaxClients) return;
  auto oldest = std::ranges::min_element(
      clients_, [](const auto& a, const auto& b) { return a.second.start < b.second.start; });
  clients_.erase(oldest);
}

}  // namespace services
