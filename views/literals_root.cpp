#include "views/literals_root.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace views {
namespace {

// <prefix>/share/scorekeeper when the running executable is <prefix>/bin/<name>
// and that directory holds the views; else the build-time root.
std::string FindLiteralsRoot() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && exe.parent_path().filename() == "bin") {
    const std::filesystem::path installed = exe.parent_path().parent_path() / "share/scorekeeper";
    if (std::filesystem::is_directory(installed / "views", error)) return installed.string();
  }
  return SCOREKEEPER_LITERALS_ROOT;
}

}  // namespace

const char* LiteralsRoot() {
  static const std::string root = FindLiteralsRoot();
  return root.c_str();
}

}  // namespace views
