/*
 * Reads one line from standard input, on a terminal with echo off for the read and the saved
 * settings put back afterwards.
 */
#include "platform/secret_input.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace platform {

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

Result<std::string> ReadSecretLine(std::string_view prompt) {
  termios saved{};
  const bool terminal = StdinIsTerminal() && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    std::cerr << prompt << std::flush;
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH drops unread input, so keys typed before the prompt stay out of the secret.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::cerr << '\n';
  }
  // An empty line is a successful read and returns an empty string.
  if (!read && line.empty()) return Fail(Error::InvalidInput("no input"));
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

}  // namespace platform
