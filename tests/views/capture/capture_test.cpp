#include "views/capture/capture.h"

#include <gtest/gtest.h>

#include "tests/views/marker_literals.h"

namespace views {
namespace {

using CaptureTest = testing::MarkerLiteralsTest;
using platform::TimePoint;

std::string Page(const std::string& body) {
  return "[base1][nav1][nav2][nav6][base2]" + body + "[base3][base4][base5]";
}

TEST_F(CaptureTest, WithoutMapsTheTableHasTheTwoFixedColumnsOnly) {
  models::Capture capture;
  capture.Name = "Clan <war> & co";
  capture.Host = "a&b.example";
  capture.Port = "28960";
  EXPECT_EQ(Rendered(Capture(capture)),
            Page("[capture1]Clan &lt;war&gt; &amp; co[capture2]a&amp;b.example[capture3]28960"
                 "[capture4][capture5][capture6][table1]"
                 "[table2][table4]Name[table5][table8][table9][table15]"
                 "[table2][table4]Total[table5][table8][table9][table15]"
                 "[table16][table25][capture9]"));
}

TEST_F(CaptureTest, BuildsTheTableFromTheMapScoresWhenRendered) {
  models::Capture capture;
  capture.Name = "Cup";
  capture.Host = "h";
  capture.Port = "1";
  capture.ID = 4;
  models::MapScore map;
  map.ID = 9;
  map.Map = "mp_crash";
  map.StartTime = TimePoint::FromUnix(TimePoint::Now().seconds - 30);
  map.ScoreList = {{"Player", 0, 35, 50}};
  capture.MapScores.push_back(map);
  EXPECT_EQ(Rendered(Capture(capture)),
            Page("[capture1]Cup[capture2]h[capture3]1[capture4][capture5][capture6][table1]"
                 "[table2][table4]Name[table5][table8][table9][table15]"
                 "[table2][table4]Total[table5][table8][table9][table15]"
                 "[table2][table4]mp_crash[table5][table8]a few seconds ago[table9]"
                 "[table11]4[table12]9[table13][table15][table16]"
                 "[table17]1[table18]Player[table19]35[table20][table21]35[table23][table24]"
                 "[table25][capture9]"));
}

TEST_F(CaptureTest, APageShowsTheNewestMapsAndSaysHowManyOlderOnesTheExportsHold) {
  models::Capture capture;
  for (size_t k = 0; k < kPageMaps + 2; ++k) {
    models::MapScore map;
    map.Map = "m" + std::to_string(k);
    map.ScoreList = {{"Player", 0, 1, 50}};
    capture.MapScores.push_back(map);
  }
  const std::string page = Rendered(Capture(capture));
  EXPECT_NE(page.find("[capture6][capture7]2[capture8][table1]"), std::string::npos);
  EXPECT_EQ(page.find("]m1[table5]"), std::string::npos);  // m0 and m1 are left out
  EXPECT_NE(page.find("]m2[table5]"), std::string::npos);
  // The total still counts every map.
  EXPECT_NE(page.find("[table18]Player[table19]" + std::to_string(kPageMaps + 2) + "[table20]"),
            std::string::npos);
}

}  // namespace
}  // namespace views
