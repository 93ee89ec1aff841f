#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace support {

// The gameserver-standin executable run as a child process, with its standard
// error discarded. Start waits for the "listening on HOST:PORT" line; the
// destructor ends a child that is still running.
class StandinProcess {
 public:
  // Runs the executable with `arguments`; no value (and the reason on
  // standard error) when it cannot be started or prints no listening line
  // within ten seconds.
  static std::optional<StandinProcess> Start(const std::vector<std::string>& arguments);

  StandinProcess(StandinProcess&& other) noexcept;
  StandinProcess& operator=(StandinProcess&&) = delete;
  ~StandinProcess();

  const std::string& host() const { return host_; }
  const std::string& port() const { return port_; }

  // Sends SIGTERM and returns the exit status, or -1 when the process was
  // ended by a signal or had been ended before.
  int Terminate();

 private:
  StandinProcess(pid_t pid, std::string host, std::string port)
      : pid_(pid), host_(std::move(host)), port_(std::move(port)) {}

  pid_t pid_;
  std::string host_;
  std::string port_;
};

}  // namespace support
