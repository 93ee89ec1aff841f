#include "routes/scores_csv.h"

#include "routes/utc_time_text.h"

namespace routes {

std::string CsvTextCell(std::string_view text) {
  std::string cell;
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
    cell += '\'';
  }
  cell += text;
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

platform::Result<std::string> ScoresCsv(const models::Capture& capture) {
  const models::ResultTable table = capture.MapScores.BuildTable();
  std::string csv = "Name,Total";
  for (const models::MapScore& map : capture.MapScores) {
    const std::string start = TRY(UtcTimeText(map.StartTime));
    csv += ',';
    csv += CsvTextCell(map.Map + " (" + start + ")");
  }
  csv += "\r\n";
  for (const models::ResultTableRow& row : table.Rows) {
    csv += CsvTextCell(row.Name);
    csv += ',';
    csv += std::to_string(row.Total);
    for (int64_t points : row.Individual) {
      csv += ',';
      csv += std::to_string(points);
    }
    csv += "\r\n";
  }
  return csv;
}

}  // namespace routes
