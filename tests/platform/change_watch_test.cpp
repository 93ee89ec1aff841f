/*
 * Checks that ChangeWatch notices whatever could alter a watched file, from a write to a renamed
 * parent directory, and that it refuses paths it can't follow reliably. Each try builds a small
 * real directory tree, adds its file to a fresh watch, acts on the tree and then asks the watch.
 */
#include "platform/change_watch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// A file two directories down in a fresh temporary directory.
struct WatchedTree {
  // Must stay the first member, since sub and file are initialised from it in order of
  // declaration.
  testing_support::TempDir dir;
  fs::path sub = dir.path() / "views" / "layouts";
  fs::path file = sub / "base_literals.txt";

  WatchedTree() {
    fs::create_directories(sub);
    Write(file, "one\n");
  }
};

TEST(ChangeWatchTest, SeesEveryKindOfChangeOnAWatchedPath) {
  const struct {
    const char* what;
    std::function<void(const WatchedTree&)> change;
  } cases[] = {
      {"written", [](const WatchedTree& t) { Write(t.file, "two\n"); }},
      {"modification time set",
       [](const WatchedTree& t) {
         fs::last_write_time(t.file, fs::last_write_time(t.file) + std::chrono::seconds(1));
       }},
      {"replaced by a rename",
       [](const WatchedTree& t) {
         // The new content is prepared under another name, so the watched file itself is never
         // written, only replaced.
         Write(t.sub / "new", "two\n");
         fs::rename(t.sub / "new", t.file);
       }},
      {"removed", [](const WatchedTree& t) { fs::remove(t.file); }},
      {"written through a hard link elsewhere",
       [](const WatchedTree& t) {
         fs::create_hard_link(t.file, t.dir.path() / "link");
         // The link shares the file's data but lies outside its directory, so watching that
         // directory alone would miss this write.
         std::ofstream(t.dir.path() / "link", std::ios::app) << "more";
       }},
      {"a directory on the path renamed",
       [](const WatchedTree& t) { fs::rename(t.dir.path() / "views", t.dir.path() / "old"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case needs its own tree and watch, because a watch that has seen a change keeps
    // reporting it.
    WatchedTree tree;
    ChangeWatch watch;
    ASSERT_TRUE(watch.Add(tree.file.string()));
    c.change(tree);
    EXPECT_TRUE(watch.Changed());
    EXPECT_TRUE(watch.SeenChange());
    EXPECT_TRUE(watch.Changed());  // for good
  }
}

TEST(ChangeWatchTest, ReadingIsNoChange) {
  // Every directory up to the root is watched, and the system's temporary
  // directory sees other processes' files come and go: one quiet try of
  // several shows that nothing of this tree counts.
  bool quiet = false;
  for (int attempt = 0; attempt < 20 && !quiet; ++attempt) {
    WatchedTree tree;
    ChangeWatch watch;
    ASSERT_TRUE(watch.Add(tree.file.string()));
    std::string content;
    // The temporary stream is closed at the end of this statement, so opening, reading and closing
    // have all happened before the watch is asked.
    std::ifstream(tree.file) >> content;
    ASSERT_EQ(content, "one");
    quiet = !watch.Changed() && !watch.SeenChange();
  }
  EXPECT_TRUE(quiet);
}

TEST(ChangeWatchTest, RefusesPathsWhoseChangesItCouldMiss) {
  WatchedTree tree;
  fs::create_symlink(tree.file, tree.sub / "linked_literals.txt");
  fs::create_directory_symlink(tree.sub, tree.dir.path() / "linked");

  ChangeWatch watch;
  EXPECT_FALSE(watch.Add((tree.sub / "linked_literals.txt").string()));  // the target may change
  // The file itself is an ordinary one here; a symbolic link among its parent directories is
  // enough for a refusal.
  EXPECT_FALSE(watch.Add((tree.dir.path() / "linked" / "base_literals.txt").string()));
  EXPECT_FALSE(watch.Add("views/layouts/base_literals.txt"));  // relative to the working directory
  EXPECT_FALSE(watch.Add((tree.sub / "missing_literals.txt").string()));
  // The refusals before it leave the watch usable for a proper path.
  EXPECT_TRUE(watch.Add(tree.file.string()));
}

}  // namespace
}  // namespace platform
