#include "platform/change_watch.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

constexpr unsigned kFileEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;
constexpr unsigned kDirectoryEvents = IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                      IN_MOVED_TO | IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR;

}  // namespace

ChangeWatch::ChangeWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

ChangeWatch::~ChangeWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool ChangeWatch::AddOne(const std::string& path, unsigned events) {
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0 || S_ISLNK(status.st_mode)) return false;
  // Not followed: should a link take the path's place after the check, the
  // watch stays on the link, and the replacement was an event of its directory.
  return ::inotify_add_watch(fd_, path.c_str(), events | IN_DONT_FOLLOW) >= 0;
}

bool ChangeWatch::Add(const std::string& path) {
  std::lock_guard lock(mu_);
  // A relative path depends on the working directory, which is not watched.
  if (fd_ < 0 || !path.starts_with('/')) return false;
  // From the root down: once a directory is watched, a change to the next
  // name on the path is an event, so nothing watched later can have been
  // swapped unseen.
  for (size_t slash = 0; slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
    if (!AddOne(directory, kDirectoryEvents)) return false;
  }
  return AddOne(path, kFileEvents);
}

bool ChangeWatch::Changed() {
  if (changed_.load(std::memory_order_acquire)) return true;
  std::lock_guard lock(mu_);
  if (changed_.load(std::memory_order_relaxed)) return true;
  if (fd_ < 0) return false;  // nothing was ever watched
  alignas(inotify_event) char events[4096];
  ssize_t read;
  do {
    read = ::read(fd_, events, sizeof events);
  } while (read < 0 && errno == EINTR);
  if (read < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
  // An event, or a watch that can no longer be read: either way it vouches
  // for nothing from now on.
  ::close(fd_);
  fd_ = -1;
  changed_.store(true, std::memory_order_release);
  return true;
}

}  // namespace platform
