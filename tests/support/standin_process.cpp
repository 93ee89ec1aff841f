#include "tests/support/standin_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

extern char** environ;

namespace support {
namespace {

// Reads the first line of `fd`, waiting at most until `deadline`.
std::optional<std::string> ReadLine(int fd, std::chrono::steady_clock::time_point deadline) {
  std::string line;
  for (;;) {
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Checked on each pass because poll may return early when interrupted; the loop then waits
    // only for the time that is left.
    if (remaining.count() <= 0) return std::nullopt;
    pollfd entry{.fd = fd, .events = POLLIN, .revents = 0};
    if (poll(&entry, 1, static_cast<int>(remaining.count())) <= 0) continue;
    char c;
    // Reading single bytes stops exactly at the newline. If the child closes its output first,
    // read returns 0 and the partial line is discarded.
    if (read(fd, &c, 1) != 1) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace

std::optional<StandinProcess> StandinProcess::Start(const std::vector<std::string>& arguments) {
  int out[2];
  // With O_CLOEXEC the child keeps neither original pipe end. The copy dup2 makes on standard
  // output does not carry the flag and stays open.
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<std::string> words = {GAMESERVER_STANDIN_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held the write end, a child that died early would never produce an end of
  // stream, and ReadLine would wait out its full ten seconds.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    return std::nullopt;
  }
  const auto line = ReadLine(out[0], std::chrono::steady_clock::now() + std::chrono::seconds(10));
  close(out[0]);
  constexpr std::string_view kPrefix = "listening on ";
  const size_t colon = line ? line->rfind(':') : std::string::npos;
  if (!line || !line->starts_with(kPrefix) || colon == std::string::npos) {
    std::fprintf(stderr, "the stand-in printed no listening line\n");
    // The child is running even though its line was unusable, so a temporary owner ends and reaps
    // it.
    StandinProcess(pid, "", "").Terminate();
    return std::nullopt;
  }
  return StandinProcess(pid, line->substr(kPrefix.size(), colon - kPrefix.size()),
                        line->substr(colon + 1));
}

// Taking the id and leaving -1 behind ensures that only one of the two objects ends the child.
StandinProcess::StandinProcess(StandinProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      host_(std::move(other.host_)),
      port_(std::move(other.port_)) {}

StandinProcess::~StandinProcess() {
  if (pid_ > 0) Terminate();
}

int StandinProcess::Terminate() {
  if (pid_ <= 0) return -1;  // ended before
  kill(pid_, SIGTERM);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace support
