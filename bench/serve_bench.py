#!/usr/bin/python3
"""tessaloam serve measured on loopback, each row printed beside its goal. Not a test: bench/run
runs it, and it runs by itself against any build:

    bench/serve_bench.py TESSALOAM WORLDGEN

Each row starts a server of its own on a world of its own in a temporary directory, so that one
row's history and threads are not the next one's.
"""
import fcntl
import http.client
import json
import multiprocessing
import os
import queue
import re
import select
import selectors
import socket
import subprocess
import sys
import tempfile
import threading
import time

TESSALOAM = ""
WORLDGEN = ""
SEED = 424242
# Two nodes that strokes take turns to paint, so that every stroke changes its cell.
NAMES = ("tessaloam:stone", "tessaloam:water")


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def ms(seconds):
    return f"{seconds * 1000:.1f} ms"


def row(measure, measured, goal, met):
    print(f"  {measure}: {measured}")
    print(f"  goal: {goal}  {'met' if met else 'MISSED'}")


def proc_status(pid):
    """The fields of /proc/PID/status that tell memory and threads."""
    fields = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


def context_switches(pid):
    """Every thread's switches, voluntary and not, by thread name."""
    counts = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            fields = proc_status(f"{pid}/task/{task}")
        except OSError:
            continue  # gone since listed
        switches = int(fields["voluntary_ctxt_switches"]) + int(
            fields["nonvoluntary_ctxt_switches"])
        counts[fields["Name"]] = counts.get(fields["Name"], 0) + switches
    return counts


def kilobytes(field):
    return int(field.split()[0])


class World:
    """A world of seed 424242 in a temporary working directory."""

    def __init__(self):
        self.temporary = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.temporary.name, "w")
        subprocess.run([TESSALOAM, "new", self.path], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([TESSALOAM, "generate", "--seed", str(SEED)], cwd=self.path, check=True)

    def read(self, name, mode="r"):
        with open(os.path.join(self.path, name), mode) as file:
            return file.read()

    def run(self, *args):
        return subprocess.run([TESSALOAM, *args], cwd=self.path, capture_output=True, text=True)

    def close(self):
        self.temporary.cleanup()


class Server:
    """tessaloam serve on any free port of loopback, its URL read from its first line."""

    def __init__(self, world):
        self.process = subprocess.Popen([TESSALOAM, "serve", "--port=0"], cwd=world.path,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if not select.select([self.process.stdout], [], [], 30)[0]:
            self.process.kill()
            raise SystemExit("serve_bench: no URL within 30 s")
        url = self.process.stdout.readline().decode()
        match = re.fullmatch(r"http://([0-9.]+):(\d+)/\?token=([0-9a-f]+)\n", url)
        if not match:
            self.process.kill()
            raise SystemExit(f"serve_bench: not a URL: {url!r}")
        self.address, self.port = match.group(1), int(match.group(2))
        self.host = f"{self.address}:{self.port}"
        self.cookie = f"tessaloam-{self.port}={match.group(3)}"
        self.pid = self.process.pid

    def connect(self):
        return http.client.HTTPConnection(self.address, self.port, timeout=600)

    def headers(self):
        return {"Host": self.host, "Cookie": self.cookie, "Origin": f"http://{self.host}",
                "X-Tessaloam": "1", "Content-Type": "application/json"}

    def stroke(self, connection, cells, page="bench"):
        """The status and the serial of the page that shows it, on a kept-alive connection."""
        body = json.dumps({"seed": SEED, "page": page, "cells": cells})
        connection.request("POST", "/stroke", body, self.headers())
        response = connection.getresponse()
        data = response.read()
        serial = json.loads(data)["serial"] if response.status == 200 else None
        return response.status, serial

    def page(self):
        connection = self.connect()
        try:
            connection.request("GET", "/", headers={"Host": self.host, "Cookie": self.cookie})
            return connection.getresponse().read().decode()
        finally:
            connection.close()

    def threads(self):
        return int(proc_status(self.pid)["Threads"])

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()


def live_serial(page):
    return json.loads(re.search(r'<script type="application/json" id="live">(.*?)</script>',
                                page, re.S).group(1))["serial"]


def page_cells(page):
    """Each cell's id as a page shows it; the live page lists every node, render's only those of
    the world, so their rows differ."""
    data = json.loads(re.search(r'<script type="application/json" id="cells">(.*?)</script>',
                                page, re.S).group(1))
    cells = []
    for at in range(0, len(data["runs"]), 2):
        shown = data["runs"][at]
        cell = data["ids"][shown] if shown < len(data["ids"]) else None
        cells += [cell] * data["runs"][at + 1]
    return cells


class Streams:
    """Event streams, each as a page holds it, read in one loop: for each, the serial of the
    latest world it heard of and when each serial was first heard."""

    def __init__(self, server, count, timed=True):
        self.timed = timed
        self.lowest = 0
        self.selector = selectors.DefaultSelector()
        self.lock = threading.Lock()
        self.heard = threading.Condition(self.lock)
        self.latest = [0] * count
        self.first_heard = {}  # serial: the time any stream first heard it
        self.all_heard = {}  # serial: the time the last stream heard it (or a later one)
        self.stopping = False
        for index in range(count):
            connection = socket.create_connection((server.address, server.port), 30)
            connection.sendall(f"GET /events HTTP/1.1\r\nHost: {server.host}\r\n"
                               f"Cookie: {server.cookie}\r\n\r\n".encode())
            connection.setblocking(False)
            self.selector.register(connection, selectors.EVENT_READ,
                                   {"index": index, "raw": b"", "body": b"", "head": False})
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def loop(self):
        while not self.stopping:
            for key, _ in self.selector.select(0.2):
                try:
                    data = key.fileobj.recv(65536)
                except BlockingIOError:
                    continue
                if not data:
                    self.selector.unregister(key.fileobj)
                    continue
                self.take(key.data, data)

    def take(self, state, data):
        state["raw"] += data
        if not state["head"]:
            if b"\r\n\r\n" not in state["raw"]:
                return
            state["raw"] = state["raw"].split(b"\r\n\r\n", 1)[1]
            state["head"] = True
        # The chunked encoding: a size line, the chunk and its line end.
        raw = state["raw"]
        while True:
            line_end = raw.find(b"\r\n")
            if line_end < 0:
                break
            size = int(raw[:line_end].split(b";")[0], 16)
            if len(raw) < line_end + 2 + size + 2:
                break
            state["body"] += raw[line_end + 2:line_end + 2 + size]
            raw = raw[line_end + 2 + size + 2:]
        state["raw"] = raw
        body = state["body"]
        end = body.rfind(b"\n\n")
        if end < 0:
            return
        complete, state["body"] = body[:end + 2], body[end + 2:]
        # Only the latest world counts, as a page fetches only the latest.
        at = complete.rfind(b"event: world\ndata: ")
        if at < 0:
            return
        data = complete[at:].split(b"\n")[1][len(b"data: "):]
        serial = json.loads(data)["serial"]
        now = time.monotonic()
        with self.lock:
            index = state["index"]
            if serial <= self.latest[index]:
                return
            self.latest[index] = serial
            if not self.timed:
                return
            self.first_heard.setdefault(serial, now)
            lowest = min(self.latest)
            for known in range(self.lowest + 1, lowest + 1):
                if known in self.first_heard:
                    self.all_heard[known] = now
            self.lowest = max(self.lowest, lowest)
            self.heard.notify_all()

    def wait_all(self, serial, timeout=30):
        """The time the last stream heard of a world at least this new, or None."""
        with self.lock:
            if not self.heard.wait_for(lambda: min(self.latest) >= serial, timeout):
                return None
            return min(t for s, t in self.all_heard.items() if s >= serial)

    def close(self):
        self.stopping = True
        self.thread.join()
        for key in list(self.selector.get_map().values()):
            key.fileobj.close()
        self.selector.close()


def wait_quiet(server, seconds=1.0, most=30):
    """Until the server has used no CPU for a while and runs no check: the check that follows a
    load is done, and its end read."""
    def cpu():
        with open(f"/proc/{server.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])

    def children():
        with open(f"/proc/{server.pid}/task/{server.pid}/children") as listed:
            return listed.read().split()
    deadline = time.monotonic() + most
    before = cpu()
    while time.monotonic() < deadline:
        time.sleep(seconds)
        now = cpu()
        if now == before and not children():
            return
        before = now


def cell_stroke(number, per_row=50):
    """A stroke of one cell, each one changing it: the cells in turn, the names in turn."""
    cell = number % 2500
    return [[cell // per_row, cell % per_row, NAMES[(number // 2500) % 2]]]


def prepare(server):
    """Every cell painted with the second name, so that the first stroke of each changes it."""
    connection = server.connect()
    status, _ = server.stroke(connection,
                              [[x, y, NAMES[1]] for x in range(50) for y in range(50)], "prep")
    connection.close()
    if status != 200:
        raise SystemExit(f"serve_bench: the stroke of every cell was answered {status}")


def floor_save(directory, data):
    """What a save cannot do without: the map written beside, fsynced, renamed over, the
    directory fsynced, under the directory's lock."""
    lock = os.open(directory, os.O_RDONLY | os.O_DIRECTORY)
    try:
        fcntl.flock(lock, fcntl.LOCK_EX)
        staged = os.path.join(directory, ".map.floor")
        fd = os.open(staged, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.write(fd, data)
        os.fsync(fd)
        os.close(fd)
        os.rename(staged, os.path.join(directory, "map"))
        os.fsync(lock)
    finally:
        os.close(lock)


def round_trip():
    world = World()
    server = Server(world)
    prepare(server)
    streams = Streams(server, 1)
    connection = server.connect()
    floor_dir = os.path.join(world.temporary.name, "floor")
    os.mkdir(floor_dir)
    data = world.read("world/map", "rb")
    trips, floors, unheard = [], [], 0
    for number in range(200):
        start = time.monotonic()
        floor_save(floor_dir, data)
        floors.append(time.monotonic() - start)
        start = time.monotonic()
        status, serial = server.stroke(connection, cell_stroke(number))
        answered = time.monotonic()
        heard = streams.wait_all(serial) if status == 200 else None
        if heard is None:
            unheard += 1
            continue
        trips.append(max(answered, heard) - start)
    connection.close()
    streams.close()
    server.stop()
    world.close()
    print("a stroke of one cell, request to world/map renamed and the other page told, "
          f"over 200 ({len(data)}-byte map):")
    p50, p95 = percentile(trips, 0.5), percentile(trips, 0.95)
    floor50, floor95 = percentile(floors, 0.5), percentile(floors, 0.95)
    row("round trip", f"p50 {ms(p50)}  p95 {ms(p95)}; floor p50 {ms(floor50)}  p95 {ms(floor95)}; "
        f"ratios {p50 / floor50:.1f} and {p95 / floor95:.1f}"
        + (f"  ({unheard} not answered or not told)" if unheard else ""),
        "p95 <= 20 ms and <= 2x the floor's p95",
        not unheard and p95 <= 0.020 and p95 <= 2 * floor95)


def eight_clients():
    world = World()
    server = Server(world)
    prepare(server)
    answered = [0] * 8
    refused = [0] * 8
    end = time.monotonic() + 10

    def client(index):
        connection = server.connect()
        number = 0
        while time.monotonic() < end:
            # Each client its own row of cells, so that no stroke repeats another's.
            cell = [[index, number % 50, NAMES[(number // 50) % 2]]]
            status, _ = server.stroke(connection, cell, f"c{index}")
            if status == 200:
                answered[index] += 1
            else:
                refused[index] += 1
            number += 1
        connection.close()

    started = time.monotonic()
    threads = [threading.Thread(target=client, args=(i,)) for i in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    took = time.monotonic() - started
    server.stop()
    world.close()
    rate = sum(answered) / took
    print("strokes a second from eight clients, each its own connection, back to back, 10 s:")
    row("strokes a second", f"{rate:.0f} ({sum(answered)} answered 200"
        + (f", {sum(refused)} refused" if sum(refused) else "") + f", in {took:.1f} s)",
        "at least 500", rate >= 500 and not sum(refused))


def worldgen_to_pages():
    world = World()
    server = Server(world)
    streams = Streams(server, 2)
    streams.wait_all(1)
    took, missed = [], 0
    for _ in range(20):
        # worldgen's seed is the clock's second: a new second, a new world.
        time.sleep(1 - time.time() % 1 + 0.01)
        serial = max(streams.latest)
        subprocess.run([WORLDGEN], cwd=world.path, check=True)
        finished = time.monotonic()
        heard = streams.wait_all(serial + 1)
        if heard is None:
            missed += 1
            continue
        # Each page fetches the page of the news, as the live page does.
        pages = []
        for _ in range(2):
            page = server.page()
            pages.append(time.monotonic())
            if live_serial(page) < serial + 1:
                missed += 1
        took.append(max(pages) - finished)
    streams.close()
    server.stop()
    world.close()
    print("worldgen finished to both pages showing its world (event heard, page fetched), "
          "over 20 runs:")
    p95 = percentile(took, 0.95)
    row("worldgen to both pages", f"p50 {ms(percentile(took, 0.5))}  p95 {ms(p95)}"
        + (f"  ({missed} not shown)" if missed else ""), "p95 <= 300 ms",
        not missed and p95 <= 0.3)


def offered(server, count, rate, connections):
    """Strokes offered at a rate, each timed from when it was due, not from when a connection
    was free to send it; the answers in order of the strokes."""
    due = queue.Queue()
    results = [None] * count

    def worker():
        connection = server.connect()
        while True:
            item = due.get()
            if item is None:
                break
            number, when = item
            try:
                status, _ = server.stroke(connection, cell_stroke(number), f"L{number}")
            except (OSError, http.client.HTTPException):
                connection.close()
                connection = server.connect()
                status = None
            results[number] = (status, time.monotonic() - when)
        connection.close()

    workers = [threading.Thread(target=worker) for _ in range(connections)]
    for thread in workers:
        thread.start()
    start = time.monotonic()
    for number in range(count):
        when = start + number / rate
        time.sleep(max(0.0, when - time.monotonic()))
        due.put((number, when))
    for _ in workers:
        due.put(None)
    for thread in workers:
        thread.join()
    return results


def history_strokes(world):
    """The history's strokes by their page: the cells each set, as X,Y,TO."""
    strokes = {}
    for line in world.read("world/history").splitlines()[2:]:
        fields = line.split(" ")
        if fields[2] == "stroke":
            strokes[fields[3]] = [cell.rsplit(",", 2)[0] + "," + cell.rsplit(",", 1)[1]
                                  for cell in fields[6:]]
    return strokes


def memory_sampler(server, samples, stop):
    while not stop.is_set():
        try:
            samples.append((time.monotonic(), kilobytes(proc_status(server.pid)["VmRSS"])))
        except OSError:
            return
        stop.wait(0.25)


def streams_process(server, count, commands, answers):
    """The pages in a process of their own, so that reading them takes nothing from the clients'
    interpreter."""
    streams = Streams(server, count)
    streams.wait_all(1)
    streams.timed = False
    answers.send("open")
    commands.recv()
    time.sleep(1)  # the news of the last stroke on its way
    latest = list(streams.latest)
    streams.close()
    answers.send(latest)


def many_pages():
    world = World()
    server = Server(world)
    prepare(server)
    wait_quiet(server)
    threads_at_rest = server.threads()
    rss_at_rest = kilobytes(proc_status(server.pid)["VmRSS"])
    commands, theirs = multiprocessing.Pipe()
    answers, ours = multiprocessing.Pipe()
    pages = multiprocessing.Process(target=streams_process, args=(server, 200, theirs, ours))
    pages.start()
    answers.recv()
    rss_open = kilobytes(proc_status(server.pid)["VmRSS"])
    samples, stop = [], threading.Event()
    sampler = threading.Thread(target=memory_sampler, args=(server, samples, stop))
    sampler.start()
    started = time.monotonic()
    results = offered(server, 5000, 500, 100)
    drained = time.monotonic() - started
    stop.set()
    sampler.join()
    commands.send("close")
    latest = answers.recv()
    pages.join()
    closed = time.monotonic()
    back = None
    while time.monotonic() - closed < 10:
        if server.threads() <= threads_at_rest:
            back = time.monotonic() - closed
            break
        time.sleep(0.01)
    threads_left = server.threads()
    status = proc_status(server.pid)
    rss_end, hwm = kilobytes(status["VmRSS"]), kilobytes(status["VmHWM"])
    wait_quiet(server)
    final = server.page()
    server.stop()

    answered = [n for n, (code, _) in enumerate(results) if code == 200]
    failed = len(results) - len(answered)
    in_history = history_strokes(world)
    lost = [n for n in answered
            if in_history.get(f"L{n}") != ["{},{},{}".format(*cell_stroke(n)[0])]]
    last_entry = world.read("world/history").splitlines()[-1].split(" ")[0]
    replayed = world.run("diff", "@" + last_entry, "world/map").returncode == 0
    rendered = world.run("render", "--force", "page.html").returncode == 0 and page_cells(
        world.read("page.html")) == page_cells(final)
    final_serial = live_serial(final)
    pages_same = rendered and all(serial == final_serial for serial in latest)
    times = [took for code, took in results if code == 200]
    p95 = percentile(times, 0.95) if times else float("inf")
    # Flat memory is memory that does not grow as the load goes on: the median of the load's
    # last three seconds against that of its seconds 3 to 5, once every connection's thread and
    # every stream is made; medians, so that one passing peak (a check run, the connections
    # closing) is not taken for growth. The whole range is printed beside it.
    settled = [kb for at, kb in samples if at - started >= 2]
    early = [kb for at, kb in samples if 3 <= at - started < 5]
    late = [kb for at, kb in samples if drained - 3 <= at - started < drained]
    growth = (percentile(late, 0.5) - percentile(early, 0.5)) if early and late else 0
    world.close()

    print("200 open pages and 500 strokes a second offered for 10 s (100 connections):")
    row("strokes", f"{len(answered)} of 5000 answered 200, {failed} not; {len(lost)} answered "
        f"but not on disk and in world/history; world/map {'is' if replayed else 'is NOT'} "
        f"the history's last world; drained in {drained:.1f} s",
        "none lost", not lost and not failed and replayed)
    row("latency from when each was due", f"p50 {ms(percentile(times, 0.5))}  p95 {ms(p95)}",
        "p95 <= 50 ms", p95 <= 0.050)
    row("every page's last world", f"{sum(s == final_serial for s in latest)} of {len(latest)} "
        f"at serial {final_serial}; that page {'holds' if rendered else 'does NOT hold'} "
        "world/map", "the same as world/map", pages_same)
    row("memory (kB)", f"VmRSS at rest {rss_at_rest}, pages open {rss_open}, during the load "
        f"{min(settled) if settled else '-'} to {max(settled) if settled else '-'} after its "
        f"second second, median of its last 3 s {growth:+d} on that of its seconds 3 to 5, "
        f"after {rss_end}; VmHWM {hwm}",
        "flat: the last 3 s at most 2048 kB over seconds 3 to 5 (medians)", growth <= 2048)
    row("threads", f"{threads_at_rest} at rest; "
        + (f"back {ms(back)} after the pages closed" if back is not None
           else f"{threads_left} 10 s after the pages closed"),
        "back to the count at rest within 1 s", back is not None and back <= 1)


def at_rest():
    world = World()
    server = Server(world)
    streams = Streams(server, 2)
    streams.wait_all(1)
    wait_quiet(server)
    before = context_switches(server.pid)
    time.sleep(10)
    after = context_switches(server.pid)
    streams.close()
    server.stop()
    world.close()
    woke = {name: after.get(name, 0) - before.get(name, 0) for name in after}
    total = sum(woke.values())
    busiest = ", ".join(f"{name} {count}" for name, count in
                        sorted(woke.items(), key=lambda item: -item[1]) if count)
    print("the server at rest with two pages open, context switches of all its threads "
          "over 10 s:")
    row("wakeups a second", f"{total / 10:.1f}" + (f" ({busiest})" if busiest else ""),
        "at most 1", total / 10 <= 1)


ROWS = {"trip": round_trip, "clients": eight_clients, "worldgen": worldgen_to_pages,
        "pages": many_pages, "rest": at_rest}


def main():
    global TESSALOAM, WORLDGEN
    if len(sys.argv) < 3 or any(name not in ROWS for name in sys.argv[3:]):
        raise SystemExit(f"usage: serve_bench.py TESSALOAM WORLDGEN [{'|'.join(ROWS)}]...")
    TESSALOAM, WORLDGEN = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    print(f"tessaloam serve on loopback, {os.cpu_count()} CPUs, load "
          f"{os.getloadavg()[0]:.0f} at the start:")
    for name in sys.argv[3:] or ROWS:
        ROWS[name]()
    print(f"  (load {os.getloadavg()[0]:.0f} at the end)")


if __name__ == "__main__":
    main()
