#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testing_support {

// A program started for a test, with its standard output and standard error
// collected in files of a temporary directory of its own. The process is
// killed and the files removed when the object goes.
class ChildProcess {
 public:
  struct Options {
    std::string program;
    std::vector<std::string> args;
    std::filesystem::path working_dir;  // empty: this process's own
    // Variables to set (or, with no value, to remove) on top of this process's
    // environment.
    std::map<std::string, std::optional<std::string>> env;
  };

  explicit ChildProcess(const Options& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits up to `limit` for the process to end; its exit status, or none when
  // it still runs (or ended by a signal).
  std::optional<int> WaitForExit(std::chrono::milliseconds limit);

  // Wait up to `limit` until standard output or standard error holds
  // `text`; true if it does.
  bool WaitForStdout(const std::string& text, std::chrono::milliseconds limit);
  bool WaitForStderr(const std::string& text, std::chrono::milliseconds limit);

  std::string Stdout() const;
  std::string Stderr() const;
  void Kill();
  // Sends SIGTERM and waits for the end; the exit status, or none when the
  // signal ended the process (or it had ended before).
  std::optional<int> Terminate();
  // Sends `signal_number` and returns at once; WaitForExit tells the end.
  void SendSignal(int signal_number);
  // The process id while it runs, else -1.
  pid_t pid() const { return pid_; }

 private:
  bool WaitForText(const std::filesystem::path& output, const std::string& text,
                   std::chrono::milliseconds limit) const;
  void Signal(int signal_number);

  pid_t pid_ = -1;
  std::optional<int> exit_status_;
  TempDir logs_;
  const std::filesystem::path stdout_path_ = logs_.path() / "stdout";
  const std::filesystem::path stderr_path_ = logs_.path() / "stderr";
};

}  // namespace testing_support
