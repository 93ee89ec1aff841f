#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/capture.h"
#include "models/capture_end.h"
#include "models/map_clock.h"
#include "models/notification_event.h"
#include "platform/error.h"

namespace models {

using platform::Error;
using platform::Result;

// A capture and how it ends, read together (Persistence::GetCaptureWithEnd).
struct CaptureWithEnd {
  Capture Record;
  CaptureEnd End;
};

// The store: the only part of the program that talks to the database. Every
// operation may be called from several threads at once. Errors of the
// database are returned with SQLite's own message; the store never logs (but
// for the changes of its health, platform/sqlite/store_health.h) and never
// retries. An operation that writes stores all of its changes or, when it
// fails, none of them. A write that the disk refuses, and every write once
// the store's files have been replaced or removed under it, fails with
// kUnavailable.
class Persistence {
 public:
  virtual ~Persistence() = default;

  // Stores a new capture (ID 0) and writes the new id into capture.ID; a zero
  // Start is left to the database's default and read back. A name that another
  // capture has already fails with a kNameTaken error and stores nothing, and
  // so does a Start whose UTC year lies outside 0 to 9999 (kOther).
  virtual Result<> CreateCapture(Capture& capture) = 0;

  // Stores a new map score (ID 0), with its game type when it has one, and
  // writes the new id into mapScore.ID; Excluded and ScoreList are not
  // stored. A StartTime whose UTC year lies outside 0 to 9999 fails and
  // stores nothing.
  virtual Result<> CreateMapScore(MapScore& mapScore) = 0;

  // Inserts each score, or updates score and ping of the row that has the same
  // (Name, MapScoreID) in place; one statement, so all or nothing. An empty
  // list is an error and touches nothing.
  virtual Result<> CreateOrUpdateScores(const std::vector<Score>& scores) = 0;

  // Gives the row of player `from` on map score `mapScoreID` the name `to`,
  // keeping its score, ping and place among the map score's scores. A row
  // already named `to` there is replaced by it. A missing row changes nothing
  // and is not an error.
  virtual Result<> RenameScore(int64_t mapScoreID, const std::string& from,
                               const std::string& to) = 0;

  // The scores of one map score in the order they were first inserted; none
  // for a map score without scores or that does not exist, which is not an
  // error.
  virtual Result<std::vector<Score>> GetScores(int64_t mapScoreID) = 0;

  // Leaves map score `mapScoreID` of capture `captureID` out of the capture's
  // totals and map count, or counts it again; doing either twice is not an
  // error. A map score that does not exist or belongs to another capture
  // fails with kNotFound and changes nothing.
  virtual Result<> SetMapExcluded(int64_t captureID, int64_t mapScoreID, bool excluded) = 0;

  // Deletes the capture's own row; its map scores and scores stay. Deleting an
  // id that does not exist is not an error.
  virtual Result<> DeleteCapture(int64_t id) = 0;

  // All captures, active or not, in the order of their ids, without map scores.
  // An empty table gives an empty list. A row whose fields cannot be read (a
  // start that is no time, written by another program) is left out and is not
  // an error: one bad row does not hide the others.
  virtual Result<std::vector<Capture>> GetCaptures() = 0;

  // One capture with its map scores (oldest first, each with its game type
  // and whether it is left out) and their scores (in the order they were
  // first inserted). A missing id fails with kNotFound.
  virtual Result<Capture> GetCapturesByID(int64_t id) = 0;

  // The capture's map score with the latest start time, without scores. A
  // capture without map scores gives none; that is not an error.
  virtual Result<std::optional<MapScore>> GetRecentMapScore(int64_t captureID) = 0;

  // The capture's map score with the highest id (the one created last),
  // with its game type but without scores, and its clock when one is stored. A capture without map
  // scores gives none; that is not an error.
  virtual Result<std::optional<LatestMap>> GetLatestMap(int64_t captureID) = 0;

  // Sets the start of map score `id`. A missing id changes nothing and is not
  // an error; a start whose UTC year lies outside 0 to 9999 fails.
  virtual Result<> SetMapScoreStart(int64_t id, TimePoint start) = 0;

  // Stores the clock of map score clock.MapScoreID, replacing the one it had
  // but for its first sighting, which is kept once stored. A LastSeen or
  // FirstSeen whose UTC year lies outside 0 to 9999 fails and stores nothing.
  virtual Result<> SaveMapClock(const MapClock& clock) = 0;

  // Reads the captures table with one cheap query, so that a health check
  // learns whether the store can serve; fails with the database's error, and
  // with kUnavailable while the store cannot write. An empty table is not an
  // error.
  virtual Result<> CheckCaptures() = 0;

  // Ends the capture: it is no longer active and `at` is kept as its end
  // time. Ending an ended capture again moves its end time. A missing id
  // fails with kNotFound.
  virtual Result<> EndCapture(int64_t id, TimePoint at) = 0;

  // Makes the capture active again and forgets its end time and its map
  // limit. Resuming a running capture is not an error; a missing id fails
  // with kNotFound.
  virtual Result<> ResumeCapture(int64_t id) = 0;

  // Keeps that the capture ends when the map after its `maps`-th starts.
  virtual Result<> SetEndAfterMaps(int64_t captureID, int64_t maps) = 0;

  // The capture's active flag, end time, map limit and map count (the maps
  // not left out), without loading its maps. A capture that has neither an end time nor a limit is
  // not an error: both are none. A missing id fails with kNotFound.
  virtual Result<CaptureEnd> GetCaptureEnd(int64_t captureID) = 0;

  // The capture with its map scores and their scores, as GetCapturesByID
  // gives them, and its end, as GetCaptureEnd gives it, all read at one
  // moment: a poll or an operator's change lands before or after all of it.
  // A missing id fails with kNotFound.
  virtual Result<CaptureWithEnd> GetCaptureWithEnd(int64_t id) = 0;

  // The captures that are not active, most recently ended first (those
  // without an end time last), each with its end and map count (as
  // GetCaptureEnd counts). A row that
  // cannot be read is left out, as GetCaptures leaves it out (which alone
  // reports it).
  virtual Result<std::vector<EndedCapture>> GetEndedCaptures() = 0;

  // Writes the event to the outbox for every notification target that wants
  // it (models/notification_store.h), inside the write under way when called
  // from a WriteTogether. No target that wants it is not an error. This
  // default keeps nothing, for stores that send no notifications.
  virtual Result<> QueueNotification(const NotificationEvent& /*event*/) { return {}; }

  // Runs `work`, which calls operations of the store it is given, so that its
  // writes take effect together or not at all and no other writer comes
  // between its reads and its writes; returns the error of `work`, or of the
  // commit. `work` runs on the calling thread and must call the store from
  // that thread only. This default runs it as it is, each operation on its
  // own, for stores that have no transactions.
  virtual Result<> WriteTogether(const std::function<Result<>(Persistence&)>& work) {
    return work(*this);
  }
};

// Told the id of each captures row that GetCaptures leaves out, and why; the
// store itself never logs.
using UnreadableRowHandler = std::function<void(int64_t id, const Error& error)>;

// Opens (creating if need be) the SQLite database at `location`, a path
// relative to the working directory, and creates the tables when they do not
// exist (the three of captures, map scores and scores, and those kept beside
// them). Fails with the first statement's error after "open <location>: ".
// Each row that GetCaptures leaves out is reported to `on_unreadable_row`, if
// given.
Result<std::shared_ptr<Persistence>> NewSQLitePersistence(
    const std::string& location, UnreadableRowHandler on_unreadable_row = nullptr);

}  // namespace models
