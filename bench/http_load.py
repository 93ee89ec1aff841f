#!/usr/bin/env python3
"""Load helpers for bench/http, all on loopback.

  silent-udp              binds a UDP port on 127.0.0.1 that reads and never
                          answers; prints the port, runs until killed
  free-ports N            prints N TCP ports on 127.0.0.1 that were free just now
  burst PORT SILENT N PID POSTs N capture creations of 127.0.0.1:SILENT at
                          once to 127.0.0.1:PORT; meanwhile samples the thread
                          count and RSS of process PID; prints one line of
                          key=value figures
  idle PORT N             opens N keep-alive connections to 127.0.0.1:PORT,
                          sends one GET /health on each and reads its answer,
                          prints "ready", then holds them open until killed

Every wait is bounded; a failure to connect or a missing answer is counted,
not raised, except where a figure would be meaningless (idle).
"""

import asyncio
import collections
import signal
import socket
import sys
import threading
import time

HOST = "127.0.0.1"
TIMEOUT_SECONDS = 60


def silent_udp():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((HOST, 0))
    print(sock.getsockname()[1], flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    while True:
        sock.recv(65536)


def free_ports(count):
    socks = []
    for _ in range(count):
        sock = socket.socket()
        sock.bind((HOST, 0))
        socks.append(sock)
    for sock in socks:
        print(sock.getsockname()[1])
        sock.close()


def read_status(pid):
    """(threads, rss in KiB) of the process, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/status") as status:
            fields = dict(line.split(":", 1) for line in status if ":" in line)
    except OSError:
        return None
    return int(fields["Threads"]), int(fields["VmRSS"].split()[0])


async def create(port, silent, name):
    body = f"host={HOST}&port={silent}&name={name}".encode()
    request = (
        f"POST /new/capture HTTP/1.1\r\nHost: {HOST}:{port}\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\n"
        f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n"
    ).encode() + body
    try:
        reader, writer = await asyncio.wait_for(asyncio.open_connection(HOST, port), TIMEOUT_SECONDS)
        writer.write(request)
        await writer.drain()
        answer = await asyncio.wait_for(reader.read(), TIMEOUT_SECONDS)
        writer.close()
    except (OSError, asyncio.TimeoutError) as error:
        return type(error).__name__
    parts = answer.split(b" ", 2)
    return parts[1].decode() if len(parts) > 1 and answer.startswith(b"HTTP/") else "no-answer"


def burst(port, silent, count, pid):
    peak = [0, 0]
    done = threading.Event()

    def sample():
        while not done.is_set():
            status = read_status(pid)
            if status:
                peak[0] = max(peak[0], status[0])
                peak[1] = max(peak[1], status[1])
            time.sleep(0.005)

    sampler = threading.Thread(target=sample)
    sampler.start()
    started = time.monotonic()

    async def run():
        tag = int(started * 1000) % 1000000
        return await asyncio.gather(
            *(create(port, silent, f"burst-{tag}-{i}") for i in range(count))
        )

    statuses = asyncio.run(run())
    seconds = time.monotonic() - started
    done.set()
    sampler.join()
    counts = collections.Counter(statuses)
    answered = sum(n for status, n in counts.items() if status.isdigit())
    print(
        f"answered={answered} total={count} seconds={seconds:.1f} "
        f"statuses={','.join(f'{s}:{n}' for s, n in sorted(counts.items()))} "
        f"peak_threads={peak[0]} peak_rss_kib={peak[1]}"
    )


def idle(port, count):
    request = f"GET /health HTTP/1.1\r\nHost: {HOST}:{port}\r\n\r\n".encode()
    socks = []
    for _ in range(count):
        sock = socket.create_connection((HOST, port), timeout=TIMEOUT_SECONDS)
        sock.sendall(request)
        socks.append(sock)
    for sock in socks:
        if not sock.recv(4096).startswith(b"HTTP/1.1 200"):
            sys.exit("idle: a connection got no 200 answer")
    print("ready", flush=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    signal.pause()


def main(argv):
    command, args = argv[1], [int(a) for a in argv[2:]]
    {"silent-udp": silent_udp, "free-ports": free_ports, "burst": burst, "idle": idle}[command](*args)


if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1] in ("-h", "--help"):
        print(__doc__)
    else:
        main(sys.argv)
