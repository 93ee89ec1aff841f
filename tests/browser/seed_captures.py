#!/usr/bin/env python3
"""Writes captures with their maps and scores into a scorekeeper database
before the program first opens it, with the program's own table definitions.

    seed_captures.py DATABASE < captures.json

The JSON is a list of captures: {"name", "host", "port", "active", "start",
"maps": [{"map", "start", "scores": [[name, score, ping], ...]}, ...]} and,
for an ended capture, "ended" (its end time), times
as UTC texts "YYYY-MM-DD HH:MM:SS+00:00". Prints the new captures' ids, one
per line, in the order given."""

import json
import sqlite3
import sys

SCHEMA = [
    'CREATE TABLE IF NOT EXISTS "captures" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, '
    '"host" VARCHAR NOT NULL, "port" VARCHAR NOT NULL, "name" VARCHAR NOT NULL, '
    '"active" BOOLEAN NOT NULL, "start" TIMESTAMP NOT NULL DEFAULT current_timestamp, '
    'UNIQUE ("name"))',
    'CREATE TABLE IF NOT EXISTS "map_scores" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, '
    '"capture_id" INTEGER, "start_time" TIMESTAMP NOT NULL, "map" VARCHAR NOT NULL)',
    'CREATE TABLE IF NOT EXISTS "scores" ("name" VARCHAR NOT NULL, "mapscore_id" INTEGER NOT NULL, '
    '"score" INTEGER, "ping" INTEGER, PRIMARY KEY ("name", "mapscore_id"))',
    'CREATE TABLE IF NOT EXISTS "capture_ends" ("capture_id" INTEGER NOT NULL PRIMARY KEY, '
    '"ended_at" TIMESTAMP, "end_after_maps" INTEGER)',
]


def main():
    captures = json.load(sys.stdin)
    with sqlite3.connect(sys.argv[1]) as db:
        for statement in SCHEMA:
            db.execute(statement)
        for capture in captures:
            capture_id = db.execute(
                'INSERT INTO captures (host, port, name, active, start) VALUES (?, ?, ?, ?, ?)',
                (capture["host"], capture["port"], capture["name"], int(capture["active"]), capture["start"]),
            ).lastrowid
            if "ended" in capture:
                db.execute(
                    'INSERT INTO capture_ends (capture_id, ended_at) VALUES (?, ?)',
                    (capture_id, capture["ended"]),
                )
            for played in capture["maps"]:
                map_id = db.execute(
                    'INSERT INTO map_scores (capture_id, start_time, map) VALUES (?, ?, ?)',
                    (capture_id, played["start"], played["map"]),
                ).lastrowid
                db.executemany(
                    'INSERT INTO scores (name, mapscore_id, score, ping) VALUES (?, ?, ?, ?)',
                    [(name, map_id, score, ping) for name, score, ping in played["scores"]],
                )
            print(capture_id)


if __name__ == "__main__":
    main()
