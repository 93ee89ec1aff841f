#pragma once

// Companion literal files of markers for the views under test: slot k of a
// component's file reads "[<component>k]", so a rendered page shows the exact
// sequence of slots and values.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "views/render.h"

namespace views::testing {

struct MarkerFile {
  const char* source;  // template source under the literal root
  const char* marker;  // slot k reads "[<marker>k]"
  int slots;
};

inline constexpr MarkerFile kMarkerFiles[] = {
    {"views/layouts/base", "base", 5},
    {"views/components/navbar", "nav", 6},
    {"views/components/capture_card", "card", 9},
    {"views/components/ended_card", "ended", 10},
    {"views/components/capture_table", "table", 25},
    {"views/components/input", "input", 7},
    {"views/capture/capture", "capture", 9},
    {"views/capture/capture_form", "form", 5},
    {"views/sign_in/sign_in_form", "signin", 5},
    {"views/home/index", "home", 1},
};

// The root under which the marker files lie.
inline constexpr const char* kMarkerRoot = SCOREKEEPER_TEST_LITERALS_ROOT;

// Writes the marker files under kMarkerRoot. Test
// processes may run at the same time and all write the same bytes, so each
// file is replaced by a rename and never seen half written.
inline void WriteMarkerLiterals() {
  static std::once_flag once;
  std::call_once(once, [] {
    const RenderContext ctx(kMarkerRoot);
    for (const MarkerFile& file : kMarkerFiles) {
      const std::filesystem::path path = ctx.LiteralPath(file.source);
      std::filesystem::create_directories(path.parent_path());
      const std::filesystem::path temp = path.string() + ".tmp" + std::to_string(::getpid());
      {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        for (int k = 1; k <= file.slots; ++k) {
          out << '[' << file.marker << k << ']' << (k < file.slots ? "\n" : "");
        }
      }
      std::filesystem::rename(temp, path);
    }
  });
}

// Every test that renders a component against the marker files derives from this.
class MarkerLiteralsTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteMarkerLiterals(); }

  // What `component` writes into a buffer with a fresh context over the
  // marker files; a failed render fails the test.
  static std::string Rendered(const Component& component) {
    RenderContext ctx(kMarkerRoot);
    std::string bytes;
    Buffer out(bytes);
    auto result = component.Render(ctx, out);
    EXPECT_TRUE(result.has_value()) << result.error().message();
    return bytes;
  }
};

}  // namespace views::testing
