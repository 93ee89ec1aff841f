#pragma once

#include <string>
#include <string_view>

#include "models/capture.h"
#include "platform/error.h"

namespace routes {

// The capture's score table (BuildTable: the rows and the order of its page)
// as RFC 4180 CSV: a header row "Name,Total,<map> (<start, RFC 3339 UTC>)..."
// and one row per player, lines ended by CRLF. A text cell that a spreadsheet
// would take for a formula (one that begins with =, +, -, @, tab or CR) is
// written with a leading apostrophe; a cell holding a comma, a double quote,
// CR or LF is quoted. Fails only for a map start outside the years 0 to 9999.
platform::Result<std::string> ScoresCsv(const models::Capture& capture);

// One text cell as ScoresCsv writes it.
std::string CsvTextCell(std::string_view text);

}  // namespace routes
