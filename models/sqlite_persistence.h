#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "models/persistence.h"
#include "platform/sqlite/connection_pool.h"

namespace models {

// The store on a SQLite file. Each read takes a reader from the pool for its
// statements and gives it back afterwards. Every write runs on the pool's one
// writer in one write transaction of its own (a WriteTogether is one for all
// of its writes), so an operation of several statements stores all of them
// or none, writers queue for the writer rather than for SQLite's lock, and a
// write that waits holds no reader. GetCapturesByID and GetCaptureWithEnd
// each read in one transaction, so what they give comes from one moment. Values are always bound as
// parameters.
class SQLitePersistence final : public Persistence {
 public:
  // One connection per core, and at least eight: pages are read on the HTTP
  // server's I/O threads, one per core, and each holds a connection for the
  // sub-millisecond of its reads, so fewer would leave cores waiting for one
  // while readers never wait for each other in the database (the write-ahead
  // log lets them read beside the one writer). The scanner and the blocking
  // handlers share the same connections. Callers beyond that wait for a
  // connection to come back.
  static size_t Connections();

  // A store on the database named by `uri` ("file:local.db"). Opens nothing
  // yet; NewSQLitePersistence also creates the tables.
  // Rows that GetCaptures leaves out go to `on_unreadable_row`, if given.
  explicit SQLitePersistence(std::string uri, UnreadableRowHandler on_unreadable_row = nullptr)
      : db_(std::move(uri), Connections()), on_unreadable_row_(std::move(on_unreadable_row)) {}

  // Creates the tables captures, map_scores and scores where they do not
  // exist, in that order, then the indexes the reads need and the tables
  // map_clocks and capture_ends, the notification tables and the players'
  // tables (models/player_stats_tables.h, filled from the scores when they
  // are new), stopping at the first failure. An existing table is left as it
  // is, whatever its columns; a file made before the indexes existed gains
  // them.
  Result<> CreateTables();

  Result<> CreateCapture(Capture& capture) override;
  Result<> CreateMapScore(MapScore& mapScore) override;
  Result<> CreateOrUpdateScores(const std::vector<Score>& scores) override;
  Result<> RenameScore(int64_t mapScoreID, const std::string& from, const std::string& to) override;
  Result<std::vector<Score>> GetScores(int64_t mapScoreID) override;
  Result<> SetMapExcluded(int64_t captureID, int64_t mapScoreID, bool excluded) override;
  Result<> DeleteCapture(int64_t id) override;
  Result<std::vector<Capture>> GetCaptures() override;
  Result<Capture> GetCapturesByID(int64_t id) override;
  Result<std::optional<MapScore>> GetRecentMapScore(int64_t captureID) override;
  Result<std::optional<LatestMap>> GetLatestMap(int64_t captureID) override;
  Result<> SetMapScoreStart(int64_t id, TimePoint start) override;
  Result<> SaveMapClock(const MapClock& clock) override;
  Result<> CheckCaptures() override;
  Result<> EndCapture(int64_t id, TimePoint at) override;
  Result<> ResumeCapture(int64_t id) override;
  Result<> SetEndAfterMaps(int64_t captureID, int64_t maps) override;
  Result<CaptureEnd> GetCaptureEnd(int64_t captureID) override;
  Result<CaptureWithEnd> GetCaptureWithEnd(int64_t id) override;
  Result<std::vector<EndedCapture>> GetEndedCaptures() override;
  Result<> QueueNotification(const NotificationEvent& event) override;
  // One write transaction on one connection, which the operations that
  // `work` calls on this thread use; a call inside another one joins it.
  Result<> WriteTogether(const std::function<Result<>(Persistence&)>& work) override;

  // The connections, for the stores of other tables in the same file
  // (models/notification_store.h), so that their writes share the one writer.
  platform::sqlite::ConnectionPool& Pool() { return db_; }

 private:
  platform::sqlite::ConnectionPool db_;
  const UnreadableRowHandler on_unreadable_row_;
};

}  // namespace models
