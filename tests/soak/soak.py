#!/usr/bin/env python3
"""Soak of the real program: about a minute of mixed HTTP load and hostile
clients while its scanner polls steady, flapping, silent, garbage, flooding
and hostile game servers; then a SIGKILL in the middle of the load, a restart
on the same local.db, and checks that nothing acknowledged was lost.

  tests/soak/soak.py --scorekeeper build/scorekeeper \
      --standin build/gameserver-standin [--seconds 60]

Prints its figures and exits 1 when a check fails. Loopback only."""

import argparse
import os
import re
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import load  # noqa: E402

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MAX_RSS_MIB = 512
MAX_FDS = 1000  # below the usual soft limit of 1,024
LOCKED = "database is locked"


class Process:
    """A child process whose standard error lines are kept with their time of
    arrival; killed when the soak ends."""

    def __init__(self, args, cwd=None, env=None, log_path=None):
        self.log = open(log_path, "ab") if log_path else None
        self.proc = subprocess.Popen(args, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.lines = []  # (arrival time, text)
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        for raw in self.proc.stderr:
            if self.log:
                self.log.write(raw)
                self.log.flush()
            self.lines.append((time.time(), raw.decode("utf-8", "replace")))

    def stdout_lines(self, count, timeout=10):
        lines = []
        deadline = time.time() + timeout
        while len(lines) < count and time.time() < deadline:
            line = self.proc.stdout.readline()
            if not line:
                break
            lines.append(line.decode().strip())
        return lines

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.reader.join(timeout=5)


def free_tcp_port():
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


def start_standin(binary, map_seconds):
    standin = Process([binary, "--host", "127.0.0.1", "--port", "0", "--map-seconds",
                       str(map_seconds)])
    line = standin.stdout_lines(1)
    match = re.fullmatch(r"listening on 127\.0\.0\.1:(\d+)", line[0] if line else "")
    if not match:
        raise SystemExit(f"soak: the stand-in did not start: {line}")
    return standin, int(match.group(1))


def start_scorekeeper(binary, workdir, port):
    env = dict(os.environ, LISTEN_ADDR=f"127.0.0.1:{port}")
    proc = Process([binary], cwd=workdir, env=env, log_path=os.path.join(workdir, "soak.log"))
    deadline = time.time() + 15
    while time.time() < deadline:
        try:
            if load.request(port, "GET", "/health", timeout=1)[0] == 200:
                return proc
        except OSError:
            pass
        time.sleep(0.1)
    proc.kill()
    raise SystemExit("soak: scorekeeper did not answer /health")


class Checks:
    def __init__(self):
        self.failed = []

    def figure(self, name, value, ok=True, limit=""):
        print(f"soak: {name}: {value}{f' (limit {limit})' if limit else ''}"
              f"{'' if ok else '  <-- FAILED'}")
        if not ok:
            self.failed.append(name)


def read_store(db_path):
    """Integrity, the captures by name, per capture id its map score ids and
    those of them with at least one score, and the number of score rows.
    Only while no scorekeeper has the file open: a reader's lock would make
    its writes fail."""
    db = sqlite3.connect(f"file:{db_path}?mode=ro", uri=True)
    try:
        integrity = db.execute("PRAGMA integrity_check").fetchone()[0]
        captures = {name: (cid, host, port) for cid, name, host, port in
                    db.execute("SELECT id, name, host, port FROM captures")}
        maps, scored = {}, {}
        for capture_id, map_score_id, scores in db.execute(
                "SELECT m.capture_id, m.id, COUNT(s.name) FROM map_scores m "
                "LEFT JOIN scores s ON s.mapscore_id = m.id GROUP BY m.id"):
            maps.setdefault(capture_id, set()).add(map_score_id)
            if scores:
                scored.setdefault(capture_id, set()).add(map_score_id)
        score_rows = db.execute("SELECT COUNT(*) FROM scores").fetchone()[0]
        return integrity, captures, maps, scored, score_rows
    finally:
        db.close()


def create_in_flight(port, tally, name, server_port):
    """A create that the SIGKILL may cut short; noted when it was answered 303."""
    try:
        if load.create_capture(port, name, "127.0.0.1", str(server_port)) == 303:
            with tally.lock:
                tally.created[name] = None
    except (OSError, load.http.client.HTTPException):
        pass


def run_phase(port, pid, tally, watched_ids, extra, assets, prefix, seconds, max_creates):
    """Load, hostile clients and the watcher for `seconds`; returns the watcher
    and the hostile clients once all have stopped."""
    deadline = time.time() + seconds
    mixed = load.MixedLoad(port, tally, watched_ids, extra, assets, prefix, max_creates)
    hostile = load.HostileClients(port)
    watcher = load.Watcher(port, pid)
    threads = mixed.run(8, deadline) + [hostile.run(deadline), watcher.run(deadline)]
    return mixed, hostile, watcher, threads, deadline


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scorekeeper", required=True)
    parser.add_argument("--standin", required=True)
    parser.add_argument("--seconds", type=float, default=60)
    args = parser.parse_args()
    args.scorekeeper = os.path.abspath(args.scorekeeper)
    checks = Checks()
    first_phase = args.seconds * 0.7
    second_phase = args.seconds - first_phase

    workdir = tempfile.mkdtemp(prefix="soak-")
    os.symlink(os.path.join(SOURCE_DIR, "assets"), os.path.join(workdir, "assets"))
    open(os.path.join(workdir, ".env"), "w").close()  # the program needs one
    assets = sorted(f for f in os.listdir(os.path.join(SOURCE_DIR, "assets"))
                    if os.path.isfile(os.path.join(SOURCE_DIR, "assets", f)))
    db_path = os.path.join(workdir, "local.db")
    children = []
    try:
        hostile_servers = Process([sys.executable, os.path.join(os.path.dirname(__file__),
                                                                "hostile_gameservers.py"),
                                   "--seconds", str(args.seconds + 60), "--warm-up", "12"])
        children.append(hostile_servers)
        servers = {}
        for line in hostile_servers.stdout_lines(5):
            name, server_port = line.split()
            servers[name] = int(server_port)
        # Two steady servers start a new map every second, so that every poll
        # of theirs must store a new map score; one plays long maps.
        steady = {}
        for name, map_seconds in (("steady-a", 1), ("steady-b", 1), ("steady-long", 180),
                                  ("extra", 1)):
            standin, server_port = start_standin(args.standin, map_seconds)
            children.append(standin)
            steady[name] = standin
            servers[name] = server_port

        port = free_tcp_port()
        scorekeeper = start_scorekeeper(args.scorekeeper, workdir, port)
        children.append(scorekeeper)

        acked_at = {}
        for name, server_port in servers.items():
            if name == "extra":
                continue
            status = load.create_capture(port, name, "127.0.0.1", str(server_port))
            checks.figure(f"create capture of {name}", status, status == 303)
            acked_at[name] = time.time()
        ids = load.capture_ids(port)
        tally = load.Tally()

        # Phase one: load until the SIGKILL, which lands while requests run.
        mixed, hostile, watcher, threads, _ = run_phase(
            port, scorekeeper.proc.pid, tally, ids.values(), ("127.0.0.1", servers["extra"]),
            assets, "load-one", first_phase, 4)
        time.sleep(first_phase - 1)
        # The probe of a create lasts about a second and its write follows:
        # creates started a second before the kill are being stored as it lands.
        in_flight = [threading.Thread(target=create_in_flight,
                                      args=(port, tally, f"in-flight-{i}", servers["extra"]))
                     for i in range(4)]
        for t in in_flight:
            t.start()
            time.sleep(0.05)
        time.sleep(0.85)
        killed_at = time.time()
        mixed.stop()
        watcher.stop()
        scorekeeper.kill()
        hostile.stop()
        for t in threads + in_flight:
            t.join(timeout=15)
        answered = sum(1 for i in range(4) if f"in-flight-{i}" in tally.created)
        checks.figure("creates in flight at the SIGKILL that were answered 303", f"{answered} of 4")
        maps_seen_before_kill = dict(tally.maps_seen)
        first = (watcher, hostile)

        integrity, captures, maps, scored, _ = read_store(db_path)
        checks.figure("integrity after SIGKILL", integrity, integrity == "ok")
        acked = list(acked_at) + [n for n, cid in tally.created.items()
                                  if cid not in tally.deleted]
        lost = [n for n in acked if n not in captures]
        checks.figure(f"acknowledged captures lost at SIGKILL (of {len(acked)})", len(lost),
                      not lost)
        short = {cid: seen for cid, seen in maps_seen_before_kill.items()
                 if len(maps.get(cid, ())) < seen}
        checks.figure("captures whose shown map scores were lost at SIGKILL", len(short),
                      not short)
        # Every answered poll of a steady server with one-second maps must
        # have stored a map score with its scores; polls answered in the last
        # seconds before the kill may not have been stored yet.
        for name in ("steady-a", "steady-b"):
            polls = sum(1 for at, line in steady[name].lines
                        if line.startswith("status request") and
                        acked_at[name] + 0.5 < at < killed_at - 3)
            stored = len(scored.get(captures[name][0], ()))
            checks.figure(f"polls of {name} that stored nothing ({polls} polls, {stored} maps)",
                          max(0, polls - stored), polls > 0 and stored >= polls)

        # Phase two: restart on the same file and serve again.
        scorekeeper = start_scorekeeper(args.scorekeeper, workdir, port)
        children.append(scorekeeper)
        ids_after = load.capture_ids(port)
        missing = [n for n in captures if n not in ids_after]
        checks.figure("captures not listed after restart", len(missing), not missing)
        watched = [ids[n] for n in acked_at if n in ids]
        mixed, hostile, watcher, threads, _ = run_phase(
            port, scorekeeper.proc.pid, tally, watched, ("127.0.0.1", servers["extra"]),
            assets, "load-two", second_phase, 2)
        for t in threads:
            t.join(timeout=second_phase + 30)
        scorekeeper.kill()

        integrity, captures_end, maps_end, scored_end, score_rows = read_store(db_path)
        checks.figure("integrity at the end", integrity, integrity == "ok")
        kept = {cid for cid, _, _ in captures.values()} - tally.deleted
        vanished = [n for n, (cid, _, _) in captures.items()
                    if cid in kept and n not in captures_end]
        checks.figure("captures lost over the restart", len(vanished), not vanished)
        dropped = sum(len(m - maps_end.get(cid, set())) for cid, m in maps.items()
                      if cid in kept)
        checks.figure("map scores lost over the restart", dropped, dropped == 0)

        with open(os.path.join(workdir, "soak.log"), errors="replace") as log_file:
            log_text = log_file.read()
        checks.figure("requests", tally.requests)
        checks.figure("unexpected statuses", len(tally.unexpected), not tally.unexpected)
        for entry in tally.unexpected[:10]:
            print("soak:   ", entry)
        checks.figure("failed requests", len(tally.failed), not tally.failed)
        for entry in tally.failed[:10]:
            print("soak:   ", entry)
        checks.figure(f'"{LOCKED}" lines', log_text.count(LOCKED), LOCKED not in log_text)
        health_checks = first[0].health_checks + watcher.health_checks
        health_failures = first[0].health_failures + watcher.health_failures
        checks.figure(f"/health failures of {health_checks}", len(health_failures),
                      health_checks > 0 and not health_failures)
        checks.figure("slowest /health (s)",
                      f"{max(first[0].slowest_health, watcher.slowest_health):.3f}")
        peak_rss = max(first[0].peak_rss_kib, watcher.peak_rss_kib) / 1024
        checks.figure("peak RSS (MiB)", f"{peak_rss:.1f}", peak_rss < MAX_RSS_MIB, MAX_RSS_MIB)
        peak_fds = max(first[0].peak_fds, watcher.peak_fds)
        checks.figure("peak descriptors", peak_fds, peak_fds < MAX_FDS, MAX_FDS)
        checks.figure("hostile connections opened / closed by the server",
                      f"{first[1].opened + hostile.opened} / "
                      f"{first[1].closed_by_server + hostile.closed_by_server}")
        checks.figure("captures / map scores / with scores / score rows",
                      f"{len(captures_end)} / {sum(len(m) for m in maps_end.values())} / "
                      f"{sum(len(m) for m in scored_end.values())} / {score_rows}")
    finally:
        for child in reversed(children):
            child.kill()
    if checks.failed:
        print(f"soak: FAILED: {', '.join(checks.failed)}; local.db and soak.log in {workdir}")
        return 1
    shutil.rmtree(workdir)
    print("soak: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
