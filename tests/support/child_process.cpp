/*
 * Starts a program with posix_spawn, sending its output to two files in a temporary directory, and
 * follows it until it ends. The wait functions for output poll those files, while WaitForExit and
 * Signal reap the process. They share pid_ and exit_status_: a positive pid_ means a child not yet
 * reaped, and reaping sets it to -1. The exit status is stored only for a normal exit, so later
 * calls can still return it.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testing_support {
namespace {

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> MergedEnvironment(
    const std::map<std::string, std::optional<std::string>>& changes) {
  // Keying by name lets a change replace an inherited variable instead of adding a second entry
  // with the same name.
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    auto eq = text.find('=');
    // Splits at the first '=', so "A=b=c" gives the name "A" and the value "b=c". Entries without
    // '=' are left out.
    if (eq != std::string::npos) merged[text.substr(0, eq)] = text.substr(eq + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value) {
      merged[name] = *value;
    } else {
      merged.erase(name);
    }
  }
  std::vector<std::string> result;
  for (const auto& [name, value] : merged) result.push_back(name + "=" + value);
  return result;
}

}  // namespace

ChildProcess::ChildProcess(const Options& options) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The file actions run in the child in the order they are added. Opening the output files before
  // changing directory keeps their paths independent of working_dir.
  posix_spawn_file_actions_addopen(&actions, 1, stdout_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  if (!options.working_dir.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());
  }

  std::vector<std::string> args = {options.program};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  // The pointers refer to the strings inside args, so args must not change between here and the
  // spawn. The same holds for env and envp below.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = MergedEnvironment(options.env);
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // The program is taken as a path, with no search through PATH. An error comes back as the return
  // value, not in errno.
  int rc = posix_spawn(&pid_, options.program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The destructor does not run after a throwing constructor, but logs_ is already built and is
  // destroyed, which removes the directory.
  if (rc != 0) throw std::runtime_error("cannot start " + options.program);
}

// The body runs before the members are destroyed, so the child has been killed before logs_
// deletes the files it writes to.
ChildProcess::~ChildProcess() { Kill(); }

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!exit_status_ && pid_ > 0) {
    int status = 0;
    // Polling comes before the deadline check, so a limit of zero still notices a process that has
    // already ended.
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Once reaped, the id may be given to another process, so it must not be signalled again.
      pid_ = -1;
      if (WIFEXITED(status)) exit_status_ = WEXITSTATUS(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return exit_status_;
}

bool ChildProcess::WaitForStdout(const std::string& text, std::chrono::milliseconds limit) {
  return WaitForText(stdout_path_, text, limit);
}

bool ChildProcess::WaitForStderr(const std::string& text, std::chrono::milliseconds limit) {
  return WaitForText(stderr_path_, text, limit);
}

bool ChildProcess::WaitForText(const std::filesystem::path& output, const std::string& text,
                               std::chrono::milliseconds limit) const {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // Rereads the whole file on each pass, so text that arrived in several writes is still found.
  // The search comes before the deadline check, so output already there counts even with a zero
  // limit.
  while (ReadWhole(output).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string ChildProcess::Stdout() const { return ReadWhole(stdout_path_); }
std::string ChildProcess::Stderr() const { return ReadWhole(stderr_path_); }

void ChildProcess::Kill() { Signal(SIGKILL); }

std::optional<int> ChildProcess::Terminate() {
  Signal(SIGTERM);
  return exit_status_;
}

void ChildProcess::SendSignal(int signal_number) {
  // The process is not reaped here and pid_ stays set, which is what lets WaitForExit collect the
  // status afterwards.
  if (pid_ > 0) kill(pid_, signal_number);
}

void ChildProcess::Signal(int signal_number) {
  // This guard matters beyond saving work: kill with -1 would signal every process the user is
  // allowed to signal.
  if (pid_ <= 0) return;
  kill(pid_, signal_number);
  int status = 0;
  // A signal handled by this process can interrupt the wait, which is then simply resumed.
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (WIFEXITED(status)) exit_status_ = WEXITSTATUS(status);
}

}  // namespace testing_support
