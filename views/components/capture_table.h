#pragma once

#include <cstdint>
#include <optional>

#include "models/capture.h"
#include "views/render.h"

namespace views {

// A score table, written exactly as `table` holds it (literals from
// views/components/capture_table):
//   slot 1; per header entry: slot 2, slot 3 when the column is left out of
//     the totals, slot 4, Title, slot 5, then slot 6, GameType and slot 7
//     when it has one, slot 8, Subtitle, slot 9, slot 10 when left out, and,
//     given `controls_for` (the capture's id) on a map column, slot 11, that
//     id, slot 12, the column's MapScoreID, then slot 13 (a counted column's
//     "Leave out") or 14 (a left-out one's "Count again"); slot 15;
//   slot 16; per row: slot 17, its rank, slot 18, Name, slot 19, Total,
//     slot 20, per Individual value: slot 21 (22 in a column left out),
//     value, slot 23; then slot 24;
//   slot 25.
// A row's rank is its place in the given order, shared by rows of the same
// Total as the row before (1, 2, 2, 4): rows come highest total first.
// Texts are escaped; integers are written in decimal.
Component CaptureTable(models::ResultTable table, std::optional<int64_t> controls_for = {});

}  // namespace views
