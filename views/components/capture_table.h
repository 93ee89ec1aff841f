#pragma once

#include "models/capture.h"
#include "views/render.h"

namespace views {

// A score table, written exactly as `table` holds it (literals from
// views/components/capture_table):
//   slot 1; per header entry: slot 2, Title, slot 3, Subtitle, slot 4;
//   slot 5; per row: slot 6, Name, slot 7, Total, slot 8,
//     per Individual value: slot 9, value, slot 10; then slot 11;
//   slot 12.
// Texts are escaped; integers are written in decimal.
Component CaptureTable(models::ResultTable table);

}  // namespace views
