#include "views/literal_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace views {
namespace {

using platform::TimePoint;

constexpr int64_t kMilli = 1'000'000;
constexpr int64_t kSecond = 1'000'000'000;

TimePoint Plus(TimePoint t, int64_t nanos) {
  return TimePoint::FromUnix(t.seconds, t.nanos + nanos);
}

// A literal file in a temporary directory and a cache whose clock the test sets.
class LiteralCacheTest : public ::testing::Test {
 protected:
  // Writes `content` to the file and sets its modification time to `modified`.
  void WriteFile(const std::string& content, TimePoint modified) {
    { std::ofstream(path_, std::ios::binary | std::ios::trunc) << content; }
    SetModified(modified);
  }
  void SetModified(TimePoint modified) {
    const timespec times[2] = {{modified.seconds, modified.nanos},
                               {modified.seconds, modified.nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
  }

  platform::Result<std::string> Slot(int k) {
    std::string out;
    auto file = TRY(cache_.Lookup(path_));
    TRY(file->AppendSlot(out, k));
    return out;
  }
  std::string SlotOrError(int k) {
    auto slot = Slot(k);
    return slot ? *slot : "error: " + slot.error().message();
  }

  const TimePoint written_ = TimePoint::FromUnix(1'700'000'000);  // an arbitrary past instant
  TimePoint now_ = Plus(written_, 3600 * kSecond);
  LiteralCache cache_{[this] { return now_; }};
  testing_support::TempDir dir_;
  const std::string path_ = (dir_.path() / "component_literals.txt").string();
};

TEST_F(LiteralCacheTest, LineKIsSlotKAndAFinalLineFeedAddsAnEmptyLine) {
  WriteFile("one\ntwo\r\n\\\"three\\\"\n", written_);
  EXPECT_EQ(SlotOrError(1), "one");
  EXPECT_EQ(SlotOrError(2), "two\r");  // the carriage return is part of the line
  EXPECT_EQ(SlotOrError(3), "\"three\"");
  EXPECT_EQ(SlotOrError(4), "");
  EXPECT_EQ(SlotOrError(5), "error: views: failed to find line 5 in " + path_);
}

TEST_F(LiteralCacheTest, AMalformedLineFailsOnlyItsOwnSlot) {
  WriteFile("fine\nsay \"hi\"\nalso fine", written_);
  EXPECT_EQ(SlotOrError(2), "error: invalid syntax");
  EXPECT_EQ(SlotOrError(1), "fine");
  EXPECT_EQ(SlotOrError(3), "also fine");
}

TEST_F(LiteralCacheTest, AMissingFileFailsWithTheSystemsReason) {
  EXPECT_EQ(SlotOrError(1), "error: views: failed to cache strings: views: failed to open " +
                                path_ + ": No such file or directory");
}

TEST_F(LiteralCacheTest, ReadsAgainWhenTheModificationTimeAdvanced) {
  WriteFile("old", written_);
  ASSERT_EQ(SlotOrError(1), "old");

  WriteFile("same time", written_);
  EXPECT_EQ(SlotOrError(1), "old");  // not later than the cached time: the lines stay

  WriteFile("new", Plus(written_, kMilli));
  EXPECT_EQ(SlotOrError(1), "new");
}

TEST_F(LiteralCacheTest, ADeletedFileFailsAlthoughItIsCached) {
  WriteFile("cached", written_);
  ASSERT_EQ(SlotOrError(1), "cached");
  std::filesystem::remove(path_);
  EXPECT_EQ(SlotOrError(1), "error: views: failed to cache strings: views: failed to stat " +
                                path_ + ": No such file or directory");
}

TEST_F(LiteralCacheTest, TrustsTheCacheWithoutStatWhileTheFileIsYoungerThan100ms) {
  WriteFile("cached", written_);
  now_ = Plus(written_, 10 * kMilli);
  ASSERT_EQ(SlotOrError(1), "cached");
  std::filesystem::remove(path_);

  for (int64_t offset : {99 * kMilli + 999'999, int64_t{0}, -5 * kSecond}) {
    now_ = Plus(written_, offset);  // the clock behind the file counts as young too
    EXPECT_EQ(SlotOrError(1), "cached") << offset;
  }
  now_ = Plus(written_, 100 * kMilli);
  EXPECT_NE(SlotOrError(1).find("failed to stat"), std::string::npos);
}

TEST_F(LiteralCacheTest, AFailedReadLeavesTheCachedLines) {
  WriteFile("cached", written_);
  ASSERT_EQ(SlotOrError(1), "cached");

  // A newer directory in the file's place: the status query works, the read fails.
  std::filesystem::remove(path_);
  std::filesystem::create_directory(path_);
  SetModified(Plus(written_, kSecond));
  EXPECT_EQ(SlotOrError(1), "error: views: failed to cache strings: views: failed to read " +
                                path_ + ": Is a directory");

  // The entry kept its time: a file no newer than that is not read again.
  std::filesystem::remove(path_);
  WriteFile("not read", written_);
  EXPECT_EQ(SlotOrError(1), "cached");
}

TEST_F(LiteralCacheTest, FailuresLeaveTheOutputUntouched) {
  WriteFile("\"", written_);
  std::string out = "kept";
  auto file = cache_.Lookup(path_);
  ASSERT_TRUE(file.has_value());
  EXPECT_FALSE((*file)->AppendSlot(out, 1).has_value());
  EXPECT_FALSE((*file)->AppendSlot(out, 2).has_value());
  EXPECT_EQ(out, "kept");
}

}  // namespace
}  // namespace views
