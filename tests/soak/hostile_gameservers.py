#!/usr/bin/env python3
"""Game servers that misbehave, for the soak: one process answering status
requests on several UDP ports of 127.0.0.1, each port in its own way.

  flapping  answers, then alternately falls silent and answers again
  silent    answers at first, then never again
  garbage   answers at first, then with replies that do not parse
  flooding  answers each request with a reply and a flood of filler datagrams
  hostile   a new map on every reply, with extreme scores on some 1,500 to
            1,800 player lines spread over several datagrams

Every server answers well during the first --warm-up seconds, so that
captures of them can be created (the capture's probe must succeed). Prints
"<name> <port>" per server once all are bound, then serves until
--seconds have passed.
"""

import argparse
import random
import selectors
import socket
import sys
import time

HEADER = b"\xff\xff\xff\xffstatusResponse\n"
REQUEST = b"\xff\xff\xff\xffgetstatus"
MAX_DATAGRAM = 8192
MAPS = ["mp_backlot", "mp_crash", "mp_strike", "mp_vacant", "mp_crossfire"]


def asctime(t):
    """g_mapStartTime's layout, in local time: "Tue Mar  5 08:30:00 2024"."""
    return time.strftime("%a %b %e %H:%M:%S %Y", time.localtime(t))


def variables(map_name, map_start):
    return ("\\sv_hostname\\^3Soak ^7server\\_Maps\\" + "-".join(MAPS) +
            "\\g_mapStartTime\\" + asctime(map_start) + "\\mapname\\" + map_name +
            "\n").encode()


def reply(map_name, map_start, players):
    return HEADER + variables(map_name, map_start) + b"".join(
        b'%d %d "%s"\n' % (score, ping, name.encode()) for score, ping, name in players)


def split_lines(text, limit=MAX_DATAGRAM):
    """Cuts text into datagrams of at most `limit` bytes at line ends."""
    datagrams, current = [], b""
    for line in text.splitlines(keepends=True):
        if current and len(current) + len(line) > limit:
            datagrams.append(current)
            current = b""
        current += line
    if current:
        datagrams.append(current)
    return datagrams


class Servers:
    def __init__(self, started, warm_up):
        self.started = started
        self.warm_up = warm_up
        self.replies = 0
        self.rng = random.Random(7)

    def elapsed(self):
        return time.time() - self.started

    def good(self):
        start = int(self.started) - 30
        return [reply("mp_crash", start, [(10, 40, "Alice"), (3, 90, "Bob")])]

    def flapping(self):
        if self.elapsed() < self.warm_up:
            return self.good()
        return self.good() if int((self.elapsed() - self.warm_up) / 7) % 2 else []

    def silent(self):
        return self.good() if self.elapsed() < self.warm_up else []

    def garbage(self):
        if self.elapsed() < self.warm_up:
            return self.good()
        kinds = [
            lambda: bytes(self.rng.randrange(256) for _ in range(600)),
            lambda: HEADER,
            lambda: HEADER + b"\\mapname\\mp_crash\\g_mapStartTime\\yesterday\n",
            lambda: HEADER + b"\\mapname\\mp_crash\n1 2 \"no start time\"\n",
            lambda: HEADER + variables("mp_crash", time.time()) + b"x 1 \"bad score\"\n",
            lambda: HEADER + variables("mp_crash", time.time()) +
            b"99999999999999999999999 1 \"too big\"\n",
            lambda: b" \t\r\n" * 200,
        ]
        return [self.rng.choice(kinds)()]

    def flooding(self):
        filler = b"a b\n" * (MAX_DATAGRAM // 4)
        return self.good() + [filler] * 40

    def hostile(self):
        self.replies += 1
        count = self.rng.randrange(1500, 1800)
        extremes = [9223372036854775807, -9223372036854775808, 9223372036854775806]
        players = [(extremes[i % 3] if i % 2 == 0 else self.rng.randrange(-10**18, 10**18),
                    self.rng.randrange(0, 999), "p%04d" % i) for i in range(count)]
        # A start that moves on with every reply, so every poll sees a new map.
        start = int(self.started) + self.replies
        return split_lines(reply(MAPS[self.replies % len(MAPS)], start, players))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=120)
    parser.add_argument("--warm-up", type=float, default=15)
    args = parser.parse_args()

    servers = Servers(time.time(), args.warm_up)
    behaviours = {name: getattr(servers, name)
                  for name in ("flapping", "silent", "garbage", "flooding", "hostile")}
    selector = selectors.DefaultSelector()
    for name, behaviour in behaviours.items():
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind(("127.0.0.1", 0))
        sock.setblocking(False)
        selector.register(sock, selectors.EVENT_READ, (name, behaviour))
        print(name, sock.getsockname()[1])
    sys.stdout.flush()

    deadline = time.time() + args.seconds
    while time.time() < deadline:
        for key, _ in selector.select(timeout=0.5):
            name, behaviour = key.data
            try:
                data, peer = key.fileobj.recvfrom(65536)
            except BlockingIOError:
                continue
            if not data.startswith(REQUEST):
                continue
            answer = behaviour()
            for datagram in answer:
                try:
                    key.fileobj.sendto(datagram, peer)
                except OSError:
                    break
            print(f"{name} {len(answer)} datagrams", file=sys.stderr, flush=True)


if __name__ == "__main__":
    main()
