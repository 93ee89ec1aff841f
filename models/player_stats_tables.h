#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "models/capture.h"
#include "platform/error.h"
#include "platform/sqlite/connection.h"

namespace models {

// The tables that the players' pages read, kept beside the three by the
// store's writer in the same transactions as the scores they follow, so
// that they never disagree with them:
//   player_maps   one row per player (PlayerKey) and map score whose score
//                 counts (a positive ping): his latest form of the name,
//                 score, the map's capture, name and UTC day, and when he was
//                 last seen on it;
//   player_days   per player and UTC day, the sums of his player_maps rows
//                 of maps not left out (total, maps, best, last seen);
//   player_months the same per player and calendar month ("YYYY-MM");
//   players       per player, his latest form of the name and the same sums
//                 over all time.
// A poll adds what it changed to the sums, and writes a row whose score and
// name stayed only when its last seen is a minute old, so last seen runs at
// most a minute (and a poll) behind; what may lower a best (a score
// that fell, a lost ping, a map left out or counted again, a capture
// deleted) sums the player's rows again. The maps of a deleted capture count
// nowhere.
// A file that an older build made has none of them; they are made with
// CREATE TABLE IF NOT EXISTS, so that build still opens a file made here.

// Creates the tables and their indexes where missing. When player_maps did
// not exist yet, fills all three from the scores already stored (in batches,
// on `writer` inside the caller's transaction), so a store made by an older
// build gains them at its first start. Fails with SQLite's message.
platform::Result<> CreatePlayerTables(platform::sqlite::Connection& writer);

// Follows a write of `scores` (given as to the store; names are taken as
// stored, after TextValue): each score with a positive ping becomes its
// player's row for that map score, one without takes it away, and the sums
// and latest names of those players follow. Runs on the writer inside the
// write's transaction, with no other statement of it alive. Scores of a
// map score that does not exist are skipped; that is not an error.
platform::Result<> FollowScores(platform::sqlite::Connection& writer,
                                const std::vector<Score>& scores);

// Follows a rename of a player's row on map score `mapScoreID` from `from`
// to `to`: the row moves to the new name's player and both players' day
// sums are made again. A missing row changes nothing and is not an error.
platform::Result<> FollowRename(platform::sqlite::Connection& writer, int64_t mapScoreID,
                                const std::string& from, const std::string& to);

// Makes the day sums of the players of map score `mapScoreID` again, after
// the operator left it out or counted it again.
platform::Result<> FollowExclusion(platform::sqlite::Connection& writer, int64_t mapScoreID);

// Takes the maps of capture `captureID` out of every table: its players'
// rows go, their sums are made again, and a player left without any row is
// dropped. Run inside the transaction that deletes the capture. A capture
// without rows changes nothing and is not an error.
platform::Result<> FollowCaptureDelete(platform::sqlite::Connection& writer, int64_t captureID);

}  // namespace models
