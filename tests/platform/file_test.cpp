#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "tests/support/temp_dir.h"

namespace platform {
namespace {

class FileTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return (dir_.path() / name).string(); }

  testing_support::TempDir dir_;
};

TEST_F(FileTest, ReadsAWholeFileWithItsStatus) {
  // Larger than one read, so that the pieces must be put together.
  std::string content(40'000, 'x');
  content.replace(20'000, 5, "\0\r\n\xff!", 5);
  dir_.WriteFile("data", content);
  const TimePoint modified = TimePoint::FromUnix(1'700'000'000, 123'456'789);
  const timespec times[2] = {{modified.seconds, modified.nanos},
                             {modified.seconds, modified.nanos}};
  ASSERT_EQ(::utimensat(AT_FDCWD, PathOf("data").c_str(), times, 0), 0);

  auto file = ReadOnlyFile::Open(PathOf("data"));
  ASSERT_TRUE(file.has_value()) << file.error().message();
  const auto status = file->Status();
  ASSERT_TRUE(status.has_value()) << status.error().message();
  EXPECT_TRUE(status->is_regular);
  EXPECT_FALSE(status->is_directory);
  EXPECT_EQ(status->size, content.size());
  EXPECT_EQ(status->modified, modified);
  const auto read = file->ReadAll();
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(*read, content);

  const auto by_path = StatusOfPath(PathOf("data"));
  ASSERT_TRUE(by_path.has_value()) << by_path.error().message();
  EXPECT_EQ(by_path->modified, modified);
  EXPECT_EQ(by_path->size, content.size());
}

TEST_F(FileTest, FailsWithTheErrnoOfTheCallThatFailed) {
  dir_.WriteFile("plain", "text");

  const auto missing = ReadOnlyFile::Open(PathOf("missing"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().value(), ENOENT);
  EXPECT_EQ(missing.error().message(), "No such file or directory");

  const auto under_a_file = ReadOnlyFile::Open(PathOf("plain/inside"));
  ASSERT_FALSE(under_a_file.has_value());
  EXPECT_EQ(under_a_file.error().value(), ENOTDIR);

  const auto no_status = StatusOfPath(PathOf("missing"));
  ASSERT_FALSE(no_status.has_value());
  EXPECT_EQ(no_status.error().value(), ENOENT);

  // A directory opens and has a status, but does not read.
  auto directory = ReadOnlyFile::Open(dir_.path().string());
  ASSERT_TRUE(directory.has_value()) << directory.error().message();
  const auto status = directory->Status();
  ASSERT_TRUE(status.has_value()) << status.error().message();
  EXPECT_TRUE(status->is_directory);
  EXPECT_FALSE(status->is_regular);
  const auto read = directory->ReadAll();
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().value(), EISDIR);
}

}  // namespace
}  // namespace platform
