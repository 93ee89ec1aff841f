#pragma once

#include <cstddef>

namespace platform {

// Raises the process's soft limit of open files to its hard limit, so that
// the scanner's sockets and the HTTP connections have room. Where the hard
// limit cannot be taken (it is unlimited, or the system refuses), the soft
// limit stays as it was; that is not an error.
void RaiseFileLimit();

// The process's soft limit of open files now (SIZE_MAX when unlimited).
size_t OpenFileLimit();

}  // namespace platform
