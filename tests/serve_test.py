#!/usr/bin/python3
"""tessaloam serve as a process in a temporary working directory, spoken to in plain HTTP over
loopback: what it refuses and why, what it serves, strokes and the edit record, the event
stream, and how it stops.

    serve_test.py TESSALOAM
"""
import http.client
import json
import os
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

TESSALOAM = ""
SEED = 424242


def run(*args, check=True):
    result = subprocess.run([TESSALOAM, *args], capture_output=True, text=True, timeout=60)
    if check and result.returncode != 0:
        raise AssertionError(f"tessaloam {' '.join(args)}: {result.returncode} {result.stderr}")
    return result


def read(path, mode="r"):
    with open(path, mode) as file:
        return file.read()


class Server:
    """A running tessaloam serve, its URL read from its first line."""

    def __init__(self, *args, cwd="."):
        self.process = subprocess.Popen([TESSALOAM, "serve", "--port=0", *args], cwd=cwd,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        ready, _, _ = select.select([self.process.stdout], [], [], 20)
        if not ready:
            self.process.kill()
            raise AssertionError("no URL within 20 s")
        self.url = self.process.stdout.readline().decode()
        match = re.fullmatch(r"http://(127\.0\.0\.1|\[::1\]):(\d+)/\?token=([0-9a-f]{32})\n",
                             self.url)
        if not match:
            self.process.kill()
            raise AssertionError(f"not the URL: {self.url!r} {self.process.stderr.read()!r}")
        self.address, self.port, self.token = match.group(1), int(match.group(2)), match.group(3)
        self.host = f"{self.address}:{self.port}"

    def connect(self, timeout=10):
        return http.client.HTTPConnection(self.address.strip("[]"), self.port, timeout=timeout)

    def request(self, method, path, headers=None, body=None, cookie=True, host=None):
        """The status, headers and body of one request; the cookie and Host as a browser sends
        them unless told otherwise."""
        connection = self.connect()
        try:
            connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
            connection.putheader("Host", host if host is not None else self.host)
            if cookie:
                connection.putheader("Cookie", f"tessaloam={self.token}")
            for name, value in (headers or {}).items():
                connection.putheader(name, value)
            if body is not None:
                connection.putheader("Content-Length", str(len(body)))
            connection.endheaders(body)
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def change(self, body, **headers):
        sent = {"Origin": f"http://{self.host}", "X-Tessaloam": "1",
                "Content-Type": "application/json"}
        sent.update(headers)
        return self.request("POST", "/stroke", {k: v for k, v in sent.items() if v is not None},
                            body.encode() if isinstance(body, str) else body)

    def stroke(self, cells, seed=SEED):
        return self.change(json.dumps({"seed": seed, "cells": cells}))

    def stop(self, signum=signal.SIGTERM):
        self.process.send_signal(signum)
        try:
            out, err = self.process.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise
        return self.process.returncode, out.decode(), err.decode()


class Events:
    """An open event stream, read event by event."""

    def __init__(self, server):
        self.socket = socket.create_connection((server.address.strip("[]"), server.port), 10)
        self.socket.sendall(f"GET /events HTTP/1.1\r\nHost: {server.host}\r\n"
                            f"Cookie: tessaloam={server.token}\r\n\r\n".encode())
        self.buffer = b""
        self.head = self.read_until(b"\r\n\r\n", 10)

    def read_until(self, end, timeout):
        deadline = time.monotonic() + timeout
        while end not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.socket], [], [], left)[0]:
                raise AssertionError(f"nothing more within {timeout} s: {self.buffer!r}")
            data = self.socket.recv(65536)
            if not data:
                raise EOFError(self.buffer)
            self.buffer += data
        at = self.buffer.index(end) + len(end)
        part, self.buffer = self.buffer[:at], self.buffer[at:]
        return part

    def next(self, kind, timeout=10):
        """The data of the next event of that kind, skipping the others."""
        deadline = time.monotonic() + timeout
        while True:
            block = self.read_until(b"\n\n", max(0.1, deadline - time.monotonic())).decode()
            # The chunked encoding puts a size line before a chunk.
            lines = [line for line in block.split("\r\n")[-1].split("\n") if line]
            fields = dict(line.split(": ", 1) for line in lines if ": " in line)
            if fields.get("event") == kind:
                return json.loads(fields["data"])

    def close(self):
        self.socket.close()


class ServeTest(unittest.TestCase):
    def setUp(self):
        self.previous = os.getcwd()
        self.directory = tempfile.TemporaryDirectory()
        os.chdir(self.directory.name)
        run("new", "w")
        os.chdir("w")
        run("generate", "--seed", str(SEED))
        self.server = Server()

    def tearDown(self):
        if self.server.process.poll() is None:
            self.server.process.kill()
            self.server.process.wait()
        self.server.process.stdout.close()
        self.server.process.stderr.close()
        os.chdir(self.previous)
        self.directory.cleanup()

    def files(self):
        return {name: read(os.path.join("world", name), "rb")
                for name in sorted(os.listdir("world"))}

    def test_what_is_refused_before_anything_of_the_world(self):
        s = self.server
        origin = f"http://{s.host}"
        good = json.dumps({"seed": SEED, "cells": [[1, 2, "tessaloam:stone"]]})
        cases = [
            # what, method, path, cookie, host, headers, body, status
            ("no token", "GET", "/", False, None, {}, None, 403),
            ("no token, a path that is not there", "GET", "/nothing", False, None, {}, None, 403),
            ("no token, the event stream", "GET", "/events", False, None, {}, None, 403),
            ("no token, a stroke", "POST", "/stroke", False, None,
             {"Origin": origin, "X-Tessaloam": "1", "Content-Type": "application/json"},
             good, 403),
            ("a wrong token", "GET", "/?token=" + "0" * 32, False, None, {}, None, 403),
            ("a wrong cookie", "GET", "/", False, None,
             {"Cookie": "tessaloam=" + s.token[:-1] + "0"}, None, 403),
            ("the token cut short", "GET", "/?token=" + s.token[:16], False, None, {}, None, 403),
            ("another Host", "GET", "/", True, f"attacker.example:{s.port}", {}, None, 403),
            ("a Host without the port", "GET", "/", True, s.address, {}, None, 403),
            ("a Host of another port", "GET", "/", True, f"localhost:{s.port + 1}", {}, None,
             403),
            ("no Host", "GET", "/", True, "", {}, None, 403),
            ("a stroke without Origin", "POST", "/stroke", True, None,
             {"X-Tessaloam": "1", "Content-Type": "application/json"}, good, 403),
            ("a stroke from another site", "POST", "/stroke", True, None,
             {"Origin": "http://attacker.example", "X-Tessaloam": "1",
              "Content-Type": "application/json"}, good, 403),
            ("a stroke as a form sends it", "POST", "/stroke", True, None,
             {"Origin": origin, "Content-Type": "application/x-www-form-urlencoded"}, good, 403),
            ("a stroke as text", "POST", "/stroke", True, None,
             {"Origin": origin, "X-Tessaloam": "1", "Content-Type": "text/plain"}, good, 415),
            ("a body past 64 KiB", "POST", "/stroke", True, None,
             {"Origin": origin, "X-Tessaloam": "1", "Content-Type": "application/json"},
             " " * (64 * 1024 + 1), 413),
            ("a path outside the API", "GET", "/world/map", True, None, {}, None, 404),
            ("a path that climbs", "GET", "/../world/seed", True, None, {}, None, 404),
            ("an escaped path", "GET", "/%2e%2e/world/map", True, None, {}, None, 404),
            ("a script's name", "GET", "/live.js", True, None, {}, None, 404),
            ("another method", "PUT", "/", True, None, {}, None, 405),
            ("a stroke read as a page", "GET", "/stroke", True, None, {}, None, 405),
        ]
        before = self.files()
        for what, method, path, cookie, host, headers, body, status in cases:
            with self.subTest(what):
                got, sent, data = s.request(method, path, headers,
                                            body.encode() if body is not None else None,
                                            cookie=cookie, host=host)
                self.assertEqual(got, status, data)
                self.assertNotIn(b"<html", data)
                self.assertNotIn(str(SEED).encode(), data)
                self.assertEqual(sent.get("X-Content-Type-Options"), "nosniff")
                self.assertEqual(sent.get("Referrer-Policy"), "no-referrer")
                self.assertNotIn(s.token, "".join(sent.values()))
        self.assertEqual(self.files(), before)

    def test_strokes_that_are_wrong_are_refused_with_the_reason_and_change_nothing(self):
        cases = [
            ("a cell off the grid", json.dumps({"seed": SEED, "cells": [[50, 0, "tessaloam:stone"]]}),
             400, "off the grid"),
            ("a negative row", json.dumps({"seed": SEED, "cells": [[0, -1, "tessaloam:stone"]]}),
             400, "off the grid"),
            ("a node no mod defines", json.dumps({"seed": SEED, "cells": [[0, 0, "no:such"]]}),
             400, "no mod defines a node no:such"),
            ("not JSON", "{seed", 400, "not a JSON object"),
            ("no cells", json.dumps({"seed": SEED, "cells": []}), 400, "paints no cells"),
            ("no seed", json.dumps({"cells": [[0, 0, "tessaloam:stone"]]}), 400, "no seed"),
            ("a seed past 32 bits", json.dumps({"seed": 2**31, "cells": [[0, 0, "tessaloam:stone"]]}),
             400, "no seed"),
            ("a cell that is not [X, Y, NAME]", json.dumps({"seed": SEED, "cells": [[0, 0]]}),
             400, "[X, Y, \"NAME\"]"),
            ("a bad escape", json.dumps({"seed": SEED, "cells": [[0, 0, "a\\q"]]}), 400, "escape"),
            ("nested deep", "[" * 1000 + "]" * 1000, 400, "nested too deep"),
            ("the world of another seed", json.dumps({"seed": 17, "cells": [[0, 0, "tessaloam:stone"]]}),
             409, "replaced by the world of seed 424242"),
        ]
        before = self.files()
        for what, body, status, reason in cases:
            with self.subTest(what):
                got, _, data = self.server.change(body)
                self.assertEqual(got, status, data)
                self.assertIn(reason, data.decode())
        self.assertEqual(self.files(), before)

    def test_the_url_becomes_a_cookie_and_the_page_its_own_policy(self):
        s = self.server
        status, headers, _ = s.request("GET", "/?token=" + s.token, cookie=False)
        self.assertEqual(status, 303)
        self.assertEqual(headers["Location"], "/")
        cookie = headers["Set-Cookie"]
        self.assertEqual(cookie, f"tessaloam={s.token}; Path=/; HttpOnly; SameSite=Strict")
        for host in (s.host, f"localhost:{s.port}"):
            status, headers, page = s.request("GET", "/", host=host)
            self.assertEqual(status, 200)
            self.assertTrue(page.startswith(b"<!DOCTYPE html>"))
            self.assertNotIn(s.token.encode(), page)
            policy = headers["Content-Security-Policy"]
            self.assertIn("default-src 'none'", policy)
            self.assertIn("connect-src 'self'", policy)
            self.assertIn("frame-ancestors 'none'", policy)
            self.assertNotIn("unsafe", policy)
            self.assertEqual(headers["Content-Type"], "text/html; charset=utf-8")

    def test_a_stroke_lands_in_the_map_and_the_record_and_other_pages_hear_of_it(self):
        other = Events(self.server)
        other.next("world")
        ids = {line.split("\t")[1]: line.split("\t")[0] for line in run("nodes").stdout.splitlines()}
        status, _, data = self.server.stroke([[3, 4, "tessaloam:stone"], [5, 6, "tessaloam:water"]])
        self.assertEqual(status, 200, data)
        news = other.next("world")
        self.assertEqual(news["what"], "2 cells changed.")
        cells = [line.split() for line in read("world/map").splitlines()]
        self.assertEqual(cells[3][4], ids["tessaloam:stone"])
        self.assertEqual(cells[5][6], ids["tessaloam:water"])
        self.assertEqual(read("world/edits"),
                         f"tessaloam edits\nseed {SEED}\nflowers no\n"
                         "3 4 tessaloam:stone\n5 6 tessaloam:water\n")
        self.assertEqual(sorted(os.listdir("world")), ["edits", "map", "seed"])
        other.close()

    def test_the_pages_follow_worldgen_and_the_mods(self):
        events = Events(self.server)
        events.next("world")
        self.assertEqual(events.next("check")["status"], 0)
        run("generate", "--seed", "17")
        self.assertEqual(events.next("world")["what"], "A new world, seed 17.")
        with open("mods/tessaloam", "a") as mod:
            mod.write("")
        text = read("mods/tessaloam")
        stone = re.search(r"^stone (#[0-9a-f]{6})$", text, re.M)
        self.assertIsNotNone(stone, text)
        with open("mods/tessaloam", "w") as mod:
            mod.write(text.replace("stone " + stone.group(1), "stone #ff00ff"))
        news = events.next("world")
        self.assertRegex(news["what"], r"^mods/tessaloam changed: 1 colour, \d+ cells changed\.$")
        with open("mods/tessaloam", "a") as mod:
            mod.write("oops")
        # The findings of the colour's change may come first.
        deadline = time.monotonic() + 10
        while "mods/tessaloam" not in events.next("check", deadline - time.monotonic())["text"]:
            pass
        events.close()

    def test_a_world_it_cannot_open_is_said_as_every_program_says_it(self):
        events = Events(self.server)
        events.next("world")
        os.remove("world/map")
        events.next("world")
        run("generate", "--seed", str(SEED))
        events.next("world")
        os.remove("game/mods")
        events.next("world")
        status, out, err = self.server.stop(signal.SIGTERM)
        self.assertEqual(status, -signal.SIGTERM)
        self.assertEqual(out, "")
        self.assertEqual(err, "tessaloam: cannot open world/map: No such file or directory\n"
                              "tessaloam: cannot open game/mods: No such file or directory\n"
                              "tessaloam: to make a working directory with the default mods, "
                              "run: tessaloam new DIR\n")
        events.close()

    def test_a_signal_stops_it_cleanly_and_tells_the_pages(self):
        events = Events(self.server)
        events.next("world")
        status, out, err = self.server.stop(signal.SIGTERM)
        self.assertEqual(status, -signal.SIGTERM)
        self.assertEqual(out, "")
        self.assertEqual(err, "")
        events.next("stopped")
        self.assertEqual(sorted(os.listdir("world")), ["map", "seed"])
        events.close()

    def test_a_port_in_use_is_an_error(self):
        second = subprocess.run([TESSALOAM, "serve", f"--port={self.server.port}"],
                                capture_output=True, text=True, timeout=20)
        self.assertEqual(second.returncode, 1)
        self.assertEqual(second.stdout, "")
        self.assertEqual(second.stderr,
                         f"tessaloam: cannot listen on 127.0.0.1:{self.server.port}: the port is "
                         "in use; choose another with --port=N, or --port=0 for any free one\n")

    def test_streams_past_the_cap_are_refused(self):
        streams = []
        try:
            for _ in range(512):
                streams.append(Events(self.server))
            status, _, _ = self.server.request("GET", "/events")
            self.assertEqual(status, 503)
        finally:
            for stream in streams:
                stream.close()

    def test_a_client_that_does_not_finish_its_request_is_dropped(self):
        slow = socket.create_connection(("127.0.0.1", self.server.port), 10)
        slow.sendall(f"GET / HTTP/1.1\r\nHost: {self.server.host}\r\n".encode())
        started = time.monotonic()
        ready, _, _ = select.select([slow], [], [], 45)
        self.assertTrue(ready)
        self.assertEqual(slow.recv(100), b"")
        self.assertGreater(time.monotonic() - started, 25)
        slow.close()


class CommandLineTest(unittest.TestCase):
    def test_usage_errors(self):
        for args, message in [
            (["--port=65536"], "--port must be a whole number from 0 to 65535, not '65536'"),
            (["--port=x"], "--port must be a whole number from 0 to 65535, not 'x'"),
            (["--bind=localhost"], "--bind must be an IPv4 or IPv6 address, not 'localhost'"),
            (["extra"], "unexpected argument 'extra'"),
        ]:
            with self.subTest(args):
                result = run("serve", *args, check=False)
                self.assertEqual(result.returncode, 2)
                self.assertIn(message, result.stderr)


if __name__ == "__main__":
    TESSALOAM = sys.argv.pop(1)
    unittest.main()
