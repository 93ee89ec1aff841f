"""The HTTP side of the soak: a mixed load of the program's own requests,
clients that hold connections without finishing a request, and a watcher of
/health and of the process's memory and descriptors. Loopback only; every
loop ends at its deadline or after a bounded number of rounds."""

import http.client
import os
import random
import re
import socket
import threading
import time
import urllib.parse

FORM = "application/x-www-form-urlencoded"
CARD_LINK = re.compile(r'href="/captures/(\d+)">([^<]*)</a>')
MAP_COLUMN = '<th scope="col">'


def request(port, method, path, body=None, timeout=10.0):
    """One request on a fresh connection: (status, body text). Raises OSError
    or http.client.HTTPException when the exchange fails."""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        headers = {"Content-Type": FORM} if body is not None else {}
        conn.request(method, path, body=body, headers=headers)
        response = conn.getresponse()
        return response.status, response.read().decode("utf-8", "replace")
    finally:
        conn.close()


def raw_status(port, data, timeout=10.0):
    """Sends `data` on a fresh connection and returns the status of the first
    answer; 0 when none comes. Raises OSError when the connection fails."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as sock:
        try:
            sock.sendall(data)
        except OSError:
            pass  # answered and closed before all was sent
        answer = b""
        while b"\r\n" not in answer:
            chunk = sock.recv(4096)
            if not chunk:
                break
            answer += chunk
    match = re.match(rb"HTTP/1\.1 (\d{3}) ", answer)
    return int(match.group(1)) if match else 0


def create_capture(port, name, host, server_port):
    body = urllib.parse.urlencode({"name": name, "host": host, "port": server_port})
    return request(port, "POST", "/new/capture", body)[0]


def capture_ids(port):
    """Name to id of every capture the home page lists."""
    status, page = request(port, "GET", "/")
    if status != 200:
        raise http.client.HTTPException(f"GET / answered {status}")
    return {name: int(capture_id) for capture_id, name in CARD_LINK.findall(page)}


def map_columns(page):
    """How many maps a capture page shows: its header cells but Name and Total."""
    return max(0, page.count(MAP_COLUMN) - 2)


class Tally:
    """What the load saw, shared by its threads."""

    def __init__(self):
        self.lock = threading.Lock()
        self.requests = 0
        self.unexpected = []       # (method, path, status)
        self.failed = []           # (method, path, error) while the server was meant to be up
        self.created = {}          # capture name -> id (None if unseen) for every 303 to a create
        self.deleted = set()       # capture ids with a 303 to their DELETE
        self.maps_seen = {}        # capture id -> most map columns a page showed

    def note(self, method, path, status, expected):
        with self.lock:
            self.requests += 1
            if status not in expected:
                self.unexpected.append((method, path, status))


class MixedLoad:
    """Worker threads sending what an operator's browser and scripts send:
    pages, health checks, static files, invalid and valid forms, deletes of
    captures the load made. Captures it creates point at `extra_server`."""

    def __init__(self, port, tally, watched_ids, extra_server, assets, prefix, max_creates):
        self.port = port
        self.tally = tally
        self.watched_ids = list(watched_ids)
        self.extra_server = extra_server
        self.assets = assets
        self.prefix = prefix
        self.creates_left = max_creates
        self.mine = []             # ids of captures this load made and has not deleted
        self.lock = threading.Lock()
        self.stopping = threading.Event()

    def run(self, workers, deadline, max_rounds=5000):
        threads = [threading.Thread(target=self.work, args=(i, deadline, max_rounds))
                   for i in range(workers)]
        for t in threads:
            t.start()
        return threads

    def stop(self):
        self.stopping.set()

    def work(self, seed, deadline, max_rounds):
        rng = random.Random(seed)
        actions = [self.home] * 3 + [self.health] * 2 + [self.capture_page] * 4 + [
            self.form_page, self.asset, self.missing, self.invalid_create, self.create,
            self.delete, self.head, self.hostile_request]
        for _ in range(max_rounds):
            if self.stopping.is_set() or time.time() >= deadline:
                return
            action = rng.choice(actions)
            try:
                action(rng)
            except (OSError, http.client.HTTPException) as error:
                if not self.stopping.is_set():
                    with self.tally.lock:
                        self.tally.failed.append((action.__name__, str(error)))

    def get(self, path, expected=(200,)):
        status, body = request(self.port, "GET", path)
        self.tally.note("GET", path, status, expected)
        return status, body

    def home(self, _):
        self.get("/")

    def health(self, _):
        self.get("/health")

    def form_page(self, _):
        self.get("/new/capture")

    def missing(self, rng):
        self.get(f"/no/such/page/{rng.randrange(1000)}", expected=(404,))

    def asset(self, rng):
        self.get("/assets/" + rng.choice(self.assets))

    def capture_page(self, rng):
        capture_id = rng.choice(self.watched_ids)
        status, page = self.get(f"/captures/{capture_id}")
        if status == 200:
            with self.tally.lock:
                seen = self.tally.maps_seen
                seen[capture_id] = max(seen.get(capture_id, 0), map_columns(page))

    def head(self, rng):
        path = rng.choice(["/", "/health", "/new/capture", "/assets/" + rng.choice(self.assets)])
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            conn.request("HEAD", path)
            response = conn.getresponse()
            status, body = response.status, response.read()
        finally:
            conn.close()
        self.tally.note("HEAD", path, status if body == b"" else -1, (200,))

    def hostile_request(self, rng):
        """A request the HTTP layer must refuse without a handler seeing it:
        a body that hides a DELETE of a watched capture behind a doubled
        chunked coding, a form far over its limit, a foreign Host."""
        host = f"Host: 127.0.0.1:{self.port}\r\n".encode()
        hidden = (f"DELETE /captures/{rng.choice(self.watched_ids)} HTTP/1.1\r\n".encode() +
                  host + b"\r\n")
        cases = {
            "smuggled DELETE": (b"POST /new/capture HTTP/1.1\r\n" + host +
                                b"Transfer-Encoding: chunked, chunked\r\n\r\n" + hidden, 400),
            "9 MiB form": (b"POST /new/capture HTTP/1.1\r\n" + host + b"Content-Type: " +
                           FORM.encode() + b"\r\nContent-Length: 9437184\r\n\r\nname=" +
                           b'"' * 65536, 413),
            "foreign Host": (b"GET / HTTP/1.1\r\nHost: rebound.example\r\n\r\n", 421),
        }
        name = rng.choice(sorted(cases))
        data, expected = cases[name]
        self.tally.note("RAW", name, raw_status(self.port, data), (expected,))

    def invalid_create(self, rng):
        body = urllib.parse.urlencode({"name": f"bad {rng.randrange(10**6)}", "host": "",
                                       "port": ""})
        status, _ = request(self.port, "POST", "/new/capture", body)
        self.tally.note("POST", "/new/capture (invalid)", status, (200,))

    def create(self, rng):
        with self.lock:
            if self.creates_left == 0:
                return
            self.creates_left -= 1
            name = f"{self.prefix}-{self.creates_left}"
        host, server_port = self.extra_server
        status = create_capture(self.port, name, host, server_port)
        self.tally.note("POST", "/new/capture", status, (303,))
        if status == 303:
            with self.tally.lock:
                self.tally.created[name] = None
            capture_id = capture_ids(self.port).get(name)
            with self.tally.lock:
                self.tally.created[name] = capture_id
            if capture_id is not None:
                with self.lock:
                    self.mine.append(capture_id)

    def delete(self, rng):
        with self.lock:
            if len(self.mine) < 2:
                return
            capture_id = self.mine.pop(rng.randrange(len(self.mine)))
        status, _ = request(self.port, "DELETE", f"/captures/{capture_id}")
        self.tally.note("DELETE", f"/captures/{capture_id}", status, (303,))
        if status == 303:
            with self.tally.lock:
                self.tally.deleted.add(capture_id)


class HostileClients:
    """Connections that never finish a request: idle ones, ones that send
    their header a byte at a time, and ones that stop halfway through the body
    they announced. Held until stop() or their deadline."""

    def __init__(self, port, idle=100, slow=30, half_bodies=30):
        self.port = port
        self.counts = {"idle": idle, "slow": slow, "half-body": half_bodies}
        self.closed_by_server = 0
        self.opened = 0
        self.stopping = threading.Event()

    def connect(self):
        sock = socket.create_connection(("127.0.0.1", self.port), timeout=5)
        sock.setblocking(False)
        self.opened += 1
        return sock

    def run(self, deadline):
        thread = threading.Thread(target=self.hold, args=(deadline,))
        thread.start()
        return thread

    def stop(self):
        self.stopping.set()

    def hold(self, deadline):
        socks = {}
        slow_header = (b"GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + b"a" * 4000)
        for kind, count in self.counts.items():
            for _ in range(count):
                try:
                    sock = self.connect()
                except OSError:
                    continue
                if kind == "half-body":
                    head = (b"POST /new/capture HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            b"Content-Type: " + FORM.encode() +
                            b"\r\nContent-Length: 1048576\r\n\r\n")
                    try:
                        sock.send(head + b"name=x&" + b"a" * 262144)
                    except OSError:
                        pass
                socks[sock] = (kind, 0)
        # Sends the slow headers a byte per round and notes who the server closed.
        while socks and not self.stopping.is_set() and time.time() < deadline:
            for sock, (kind, sent) in list(socks.items()):
                try:
                    if kind == "slow" and sent < len(slow_header):
                        sock.send(slow_header[sent:sent + 1])
                        socks[sock] = (kind, sent + 1)
                    if sock.recv(65536, socket.MSG_PEEK) == b"":
                        raise ConnectionResetError
                    sock.recv(65536)
                except BlockingIOError:
                    pass
                except OSError:
                    self.closed_by_server += 1
                    sock.close()
                    del socks[sock]
            self.stopping.wait(0.5)
        for sock in socks:
            sock.close()


class Watcher:
    """Asks /health twice a second and samples the process's resident memory
    and open descriptors."""

    def __init__(self, port, pid):
        self.port = port
        self.pid = pid
        self.health_checks = 0
        self.health_failures = []
        self.slowest_health = 0.0
        self.peak_rss_kib = 0
        self.peak_fds = 0
        self.stopping = threading.Event()

    def run(self, deadline):
        thread = threading.Thread(target=self.watch, args=(deadline,))
        thread.start()
        return thread

    def stop(self):
        self.stopping.set()

    def sample(self):
        try:
            with open(f"/proc/{self.pid}/status") as status:
                for line in status:
                    if line.startswith("VmRSS:"):
                        self.peak_rss_kib = max(self.peak_rss_kib, int(line.split()[1]))
            self.peak_fds = max(self.peak_fds, len(os.listdir(f"/proc/{self.pid}/fd")))
        except OSError:
            pass

    def watch(self, deadline):
        while not self.stopping.is_set() and time.time() < deadline:
            began = time.time()
            try:
                status, _ = request(self.port, "GET", "/health", timeout=3)
                if status != 200:
                    raise http.client.HTTPException(f"status {status}")
            except (OSError, http.client.HTTPException) as error:
                if not self.stopping.is_set():
                    self.health_failures.append(str(error))
            self.health_checks += 1
            self.slowest_health = max(self.slowest_health, time.time() - began)
            self.sample()
            self.stopping.wait(0.5)
