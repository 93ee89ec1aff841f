#pragma once

// The real scorekeeper binary, run by tests in a temporary working directory
// and spoken to over real HTTP on loopback.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/raw_http_client.h"
#include "tests/support/temp_dir.h"

namespace integration {

using testing_support::ChildProcess;
using testing_support::RawHttpClient;
using testing_support::RawResponse;
using testing_support::TempDir;

using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;
using HeaderList = std::vector<std::pair<std::string_view, std::string_view>>;

// Generous, for a loaded machine and a sanitizer build.
constexpr std::chrono::seconds kStartLimit{15};

inline std::string LoopbackAddress(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// A socket listening on a free port of 127.0.0.1 for as long as it lives.
class LoopbackListener {
 public:
  LoopbackListener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 1) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "cannot listen on loopback";
    }
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackListener() { close(fd_); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  uint16_t port() const { return port_; }

 private:
  int fd_;
  uint16_t port_ = 0;
};

// A port of 127.0.0.1 that nobody listened on a moment ago.
inline uint16_t FreeLoopbackPort() { return LoopbackListener().port(); }

// The lines of `text` that contain `needle`, each without its line feed.
inline std::vector<std::string> LinesContaining(const std::string& text, std::string_view needle) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(needle) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// A working directory for one run of scorekeeper: a fresh temporary directory
// with `assets` linked to the source tree's. `.env` is the test's to write.
class WorkingDir {
 public:
  WorkingDir() {
    std::filesystem::create_directory_symlink(SCOREKEEPER_SOURCE_DIR "/assets",
                                              dir_.path() / "assets");
  }

  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path database() const { return path() / "local.db"; }
  void WriteDotEnv(const std::string& content) const { dir_.WriteFile(".env", content); }

  // Starts scorekeeper here. LISTEN_ADDR is removed from the environment it
  // inherits unless `env` sets it, so only the test decides the address.
  std::unique_ptr<ChildProcess> Run(EnvironmentChanges env = {}) const {
    env.try_emplace("LISTEN_ADDR", std::nullopt);
    return std::make_unique<ChildProcess>(ChildProcess::Options{
        .program = SCOREKEEPER_BINARY, .args = {}, .working_dir = path(), .env = std::move(env)});
  }

 private:
  TempDir dir_;
};

// Sends one request on a connection of its own to 127.0.0.1:`port` and reads
// the response. A Content-Length is added for a non-empty body. A failure to
// connect, send or read gives the error.
inline platform::Result<RawResponse> Exchange(uint16_t port, std::string_view method,
                                              std::string_view target, const HeaderList& headers,
                                              std::string_view body) {
  auto client = TRY(RawHttpClient::Connect("127.0.0.1", port));
  std::string request = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
  request += "Host: " + LoopbackAddress(port) + "\r\n";
  for (const auto& [name, value] : headers) {
    request += std::string(name) + ": " + std::string(value) + "\r\n";
  }
  if (!body.empty()) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n";
  request += body;
  TRY(client.Send(request));
  return client.ReadResponse(method == "HEAD");
}

// Waits until `process` answers GET /health on `port`; false when it ends
// first or does not answer within kStartLimit.
inline bool WaitUntilServing(ChildProcess& process, uint16_t port) {
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  if (!process.WaitForStderr("HTTP server started", kStartLimit)) return false;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto health = Exchange(port, "GET", "/health", {}, ""); health && health->status == 200) {
      return true;
    }
    if (process.WaitForExit(std::chrono::milliseconds(20))) return false;
  }
  return false;
}

// scorekeeper serving on a free port of 127.0.0.1 in a working directory of
// its own, with a `.env` of the test's (empty unless given) and LISTEN_ADDR
// given in the environment.
class Scorekeeper {
 public:
  // Starts the binary with a `.env` of `dot_env` and with `env` changed
  // besides LISTEN_ADDR, and waits until it serves; a start that fails fails
  // the test (call it under ASSERT_NO_FATAL_FAILURE). Starting again ends the
  // running process first and keeps the working directory and its database.
  void Start(const std::string& dot_env = "", EnvironmentChanges env = {}) {
    process_.reset();
    dir_.WriteDotEnv(dot_env);
    // The port is free when picked but may be taken before the binary binds
    // it; then another one is tried.
    for (int attempt = 0; attempt < 3; ++attempt) {
      port_ = FreeLoopbackPort();
      env["LISTEN_ADDR"] = LoopbackAddress(port_);
      process_ = dir_.Run(env);
      if (WaitUntilServing(*process_, port_)) return;
      if (process_->Stderr().find("already in use") == std::string::npos) break;
    }
    FAIL() << "scorekeeper did not start; its standard error:\n" << process_->Stderr();
  }

  uint16_t port() const { return port_; }
  const WorkingDir& dir() const { return dir_; }
  ChildProcess& process() const { return *process_; }

  // One request on a connection of its own (see Exchange). A transport
  // failure fails the test and gives a response of status 0.
  RawResponse Send(std::string_view method, std::string_view target, const HeaderList& headers = {},
                   std::string_view body = {}) const {
    auto response = Exchange(port_, method, target, headers, body);
    if (!response) {
      ADD_FAILURE() << method << " " << target << ": " << response.error().message();
      return {};
    }
    return *std::move(response);
  }

  RawResponse Get(std::string_view target) const { return Send("GET", target); }

  // POSTs `body` as application/x-www-form-urlencoded, with `headers` besides.
  RawResponse PostForm(std::string_view target, std::string_view body,
                       HeaderList headers = {}) const {
    headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    return Send("POST", target, headers, body);
  }

  // How much has been written to standard error so far: a mark for
  // HandlerErrorsSince.
  size_t StderrMark() const { return process_->Stderr().size(); }

  // The "HTTP handler error" lines written to standard error after `mark`.
  std::vector<std::string> HandlerErrorsSince(size_t mark) const {
    return LinesContaining(process_->Stderr().substr(mark), " ERROR HTTP handler error ");
  }

 private:
  WorkingDir dir_;
  uint16_t port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace integration
