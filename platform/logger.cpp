#include "platform/logger.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/local_time.h"
#include "platform/quote.h"

namespace platform::log {
namespace {

std::mutex output_mutex;
std::function<void(std::string_view)> test_sink;  // guarded by output_mutex

// "2026/12/20 04:54:41 ": the local date and time, followed by a space.
std::string LinePrefix() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  LocalTime(now, local);
  return fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02} ", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// Hands one finished line to the output in one piece, so that lines from
// several threads never interleave. A failing standard error is not reported:
// there is nowhere left to report it.
void Emit(std::string_view line) {
  std::lock_guard lock(output_mutex);
  if (test_sink) {
    test_sink(line);
    return;
  }
  while (!line.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    line.remove_prefix(static_cast<size_t>(written));
  }
}

void Record(std::string_view level, std::string_view message, std::initializer_list<Attr> attrs) {
  std::string line = LinePrefix();
  line.append(level).append(" ").append(message);
  for (const Attr& attr : attrs) {
    line.append(" ").append(attr.key).append("=");
    line.append(NeedsQuoting(attr.value) ? Quote(attr.value) : attr.value);
  }
  line.push_back('\n');
  Emit(line);
}

}  // namespace

void Info(std::string_view message, std::initializer_list<Attr> attrs) {
  Record("INFO", message, attrs);
}

void Error(std::string_view message, std::initializer_list<Attr> attrs) {
  Record("ERROR", message, attrs);
}

// Ends the process with _Exit: at once, without running static destructors or
// atexit handlers while the scanner and connection threads still use the
// objects they would tear down. Nothing is buffered: the line went out with
// write(2) already.
void Fatal(std::string_view text) {
  std::string line = LinePrefix();
  line.append(text).push_back('\n');
  Emit(line);
  std::_Exit(1);
}

void SetSinkForTesting(std::function<void(std::string_view line)> sink) {
  std::lock_guard lock(output_mutex);
  test_sink = std::move(sink);
}

}  // namespace platform::log
