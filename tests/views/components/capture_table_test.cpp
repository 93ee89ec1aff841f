#include "views/components/capture_table.h"

#include <gtest/gtest.h>

#include "tests/views/marker_literals.h"

namespace views {
namespace {

using CaptureTableTest = testing::MarkerLiteralsTest;
using models::ResultTable;

// A fixed column as the table writes it: no game type, no note, no controls.
constexpr const char* kNameColumn = "[table2][table4]Name[table5][table8][table9][table15]";
constexpr const char* kTotalColumn = "[table2][table4]Total[table5][table8][table9][table15]";

TEST_F(CaptureTableTest, TheFixedColumnsWithoutRows) {
  ResultTable table{{{"Name", ""}, {"Total", ""}}, {}};
  EXPECT_EQ(Rendered(CaptureTable(table, 3)),
            std::string("[table1]") + kNameColumn + kTotalColumn + "[table16][table25]");
}

TEST_F(CaptureTableTest, WritesEveryHeaderRowAndValueInOrder) {
  ResultTable table{
      {{"Name", ""}, {"Total", ""}, {"alpha", "", "", 4}, {"mp_crash", "a minute ago", "war", 5}},
      {{"Player", 35, {10, 0, 25}}, {"<Neg>", -7, {-7}}, {"Empty", 0, {}}}};
  EXPECT_EQ(Rendered(CaptureTable(table)),
            std::string("[table1]") + kNameColumn + kTotalColumn +
                "[table2][table4]alpha[table5][table8][table9][table15]"
                "[table2][table4]mp_crash[table5][table6]war[table7][table8]a minute ago[table9]"
                "[table15]"
                "[table16]"
                "[table17]1[table18]Player[table19]35[table20]"
                "[table21]10[table23][table21]0[table23][table21]25[table23]"
                "[table24]"
                "[table17]2[table18]&lt;Neg&gt;[table19]-7[table20][table21]-7[table23][table24]"
                "[table17]3[table18]Empty[table19]0[table20][table24]"
                "[table25]");
}

TEST_F(CaptureTableTest, LeftOutColumnsAreMarkedAndTheOperatorMayToggleEachMap) {
  ResultTable table{{{"Name", ""},
                     {"Total", ""},
                     {"mp_strike", "", "sd", 7, true},
                     {"mp_crash", "", "", 8, false}},
                    {{"Ace", 40, {10, 40}}}};
  const std::string header = std::string("[table1]") + kNameColumn + kTotalColumn;
  EXPECT_EQ(Rendered(CaptureTable(table, 3)),
            header +
                "[table2][table3][table4]mp_strike[table5][table6]sd[table7][table8][table9]"
                "[table10][table11]3[table12]7[table14][table15]"
                "[table2][table4]mp_crash[table5][table8][table9][table11]3[table12]8[table13]"
                "[table15]"
                "[table16][table17]1[table18]Ace[table19]40[table20]"
                "[table22]10[table23][table21]40[table23][table24][table25]");
  // Without controls the columns are only marked.
  EXPECT_EQ(Rendered(CaptureTable(table)),
            header +
                "[table2][table3][table4]mp_strike[table5][table6]sd[table7][table8][table9]"
                "[table10][table15]"
                "[table2][table4]mp_crash[table5][table8][table9][table15]"
                "[table16][table17]1[table18]Ace[table19]40[table20]"
                "[table22]10[table23][table21]40[table23][table24][table25]");
}

TEST_F(CaptureTableTest, PlayersOfOneTotalShareTheBetterRank) {
  ResultTable table{{{"Name", ""}, {"Total", ""}},
                    {{"a", 9, {}}, {"b", 5, {}}, {"c", 5, {}}, {"d", 1, {}}, {"e", 1, {}}}};
  const std::string page = Rendered(CaptureTable(table));
  std::string ranks;
  for (size_t at = page.find("[table17]"); at != std::string::npos;
       at = page.find("[table17]", at + 1)) {
    ranks += page.substr(at + 9, page.find('[', at + 9) - at - 9) + " ";
  }
  EXPECT_EQ(ranks, "1 2 2 4 4 ");
}

TEST_F(CaptureTableTest, AnEmptyTableStillFramesItself) {
  EXPECT_EQ(Rendered(CaptureTable({})), "[table1][table16][table25]");
}

}  // namespace
}  // namespace views
