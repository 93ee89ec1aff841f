#include "views/components/capture_table.h"

#include <gtest/gtest.h>

#include "tests/views/marker_literals.h"

namespace views {
namespace {

using CaptureTableTest = testing::MarkerLiteralsTest;
using models::ResultTable;

TEST_F(CaptureTableTest, TheFixedColumnsWithoutRows) {
  ResultTable table{{{"Name", ""}, {"Total", ""}}, {}};
  EXPECT_EQ(Rendered(CaptureTable(table)),
            "[table1]"
            "[table2]Name[table3][table4]"
            "[table2]Total[table3][table4]"
            "[table5][table12]");
}

TEST_F(CaptureTableTest, WritesEveryHeaderRowAndValueInOrder) {
  ResultTable table{{{"Name", ""}, {"Total", ""}, {"alpha", ""}, {"mp_crash", "a minute ago"}},
                    {{"Player", 35, {10, 0, 25}}, {"<Neg>", -7, {-7}}, {"Empty", 0, {}}}};
  EXPECT_EQ(Rendered(CaptureTable(table)),
            "[table1]"
            "[table2]Name[table3][table4]"
            "[table2]Total[table3][table4]"
            "[table2]alpha[table3][table4]"
            "[table2]mp_crash[table3]a minute ago[table4]"
            "[table5]"
            "[table6]Player[table7]35[table8]"
            "[table9]10[table10][table9]0[table10][table9]25[table10]"
            "[table11]"
            "[table6]&lt;Neg&gt;[table7]-7[table8][table9]-7[table10][table11]"
            "[table6]Empty[table7]0[table8][table11]"
            "[table12]");
}

TEST_F(CaptureTableTest, AnEmptyTableStillFramesItself) {
  EXPECT_EQ(Rendered(CaptureTable({})), "[table1][table5][table12]");
}

}  // namespace
}  // namespace views
