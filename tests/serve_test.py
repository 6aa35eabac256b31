#!/usr/bin/python3
"""tessaloam serve as a process in a temporary working directory, spoken to in plain HTTP over
loopback: what it refuses and why, what it serves, strokes and the edit record, the event
stream, and how it stops.

    serve_test.py TESSALOAM FAULTS

FAULTS is the preloaded library that fails, records or holds chosen calls (tests/faults.cpp).
"""
import base64
import ctypes
import http.client
import http.cookiejar
import json
import os
import random
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request

TESSALOAM = ""
FAULTS = ""
SEED = 424242
# A stroke of every cell, each named with the longest full name (a mod name of 4090 bytes, the
# colon, a short name of 4096), every byte escaped as \\xHH in JSON: the largest body read.
FULL_NAME_MAX = 4090 + 1 + 4096
BODY_MAX = len('{"seed":-2147483648,"cells":[]}') + 2500 * (len('[49,49,""],') + 5 * FULL_NAME_MAX)


def run(*args, check=True):
    result = subprocess.run([TESSALOAM, *args], capture_output=True, text=True, timeout=60)
    if check and result.returncode != 0:
        raise AssertionError(f"tessaloam {' '.join(args)}: {result.returncode} {result.stderr}")
    return result


def other_digit(digit):
    """A hexadecimal digit that is not this one."""
    return "1" if digit == "0" else "0"


def read(path, mode="r"):
    with open(path, mode) as file:
        return file.read()


class Server:
    """A running tessaloam serve, its URL read from its first line."""

    def __init__(self, *args, cwd=".", env=None, wrapper=()):
        self.process = subprocess.Popen([*wrapper, TESSALOAM, "serve", "--port=0", *args], cwd=cwd,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        env=dict(os.environ, **(env or {})))
        ready, _, _ = select.select([self.process.stdout], [], [], 20)
        if not ready:
            self.process.kill()
            raise AssertionError("no URL within 20 s")
        self.url = self.process.stdout.readline().decode()
        match = re.fullmatch(r"http://([0-9.]+|\[[0-9a-f:]+\]):(\d+)/\?token=([0-9a-f]{32})\n",
                             self.url)
        if not match:
            self.process.kill()
            raise AssertionError(f"not the URL: {self.url!r} {self.process.stderr.read()!r}")
        self.address, self.port, self.token = match.group(1), int(match.group(2)), match.group(3)
        self.host = f"{self.address}:{self.port}"
        self.cookie = f"tessaloam-{self.port}={self.token}"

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
                connection.putheader("Cookie", self.cookie)
            for name, value in (headers or {}).items():
                connection.putheader(name, value)
            if body is not None:
                connection.putheader("Content-Length", str(len(body)))
            try:
                connection.endheaders(body)
            except (BrokenPipeError, ConnectionResetError):
                # Refused before its body was read: the answer waits all the same.
                pass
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

    def post(self, path, value, **headers):
        sent = {"Origin": f"http://{self.host}", "X-Tessaloam": "1",
                "Content-Type": "application/json"}
        sent.update(headers)
        return self.request("POST", path, {k: v for k, v in sent.items() if v is not None},
                            (value if isinstance(value, str) else json.dumps(value)).encode())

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


def read_head(connection, timeout=10):
    """The status line and headers of the next answer on a socket."""
    data = b""
    while b"\r\n\r\n" not in data:
        if not select.select([connection], [], [], timeout)[0]:
            raise AssertionError(f"no answer within {timeout} s: {data!r}")
        more = connection.recv(1)
        if not more:
            raise EOFError(data)
        data += more
    return data


def exchange(server, raw, timeout=10):
    """All a server answers to the bytes of a request, and whether it then closed the
    connection (rather than leave it open for the next request)."""
    connection = socket.create_connection((server.address.strip("[]"), server.port), timeout)
    try:
        connection.sendall(raw)
        answer = read_head(connection, timeout)
        length = re.search(rb"\r\nContent-Length: (\d+)\r\n", answer)
        body = int(length.group(1)) if length else 0
        while len(answer) - answer.index(b"\r\n\r\n") - 4 < body:
            answer += connection.recv(65536)
        # What follows the answer: the connection's end, or silence while it waits for more.
        closed = bool(select.select([connection], [], [], 2)[0]) and connection.recv(1) == b""
        return answer, closed
    except ConnectionResetError:
        return b"", True
    finally:
        connection.close()


class Events:
    """An open event stream, read event by event."""

    def __init__(self, server):
        self.socket = socket.create_connection((server.address.strip("[]"), server.port), 10)
        self.socket.sendall(f"GET /events HTTP/1.1\r\nHost: {server.host}\r\n"
                            f"Cookie: {server.cookie}\r\n\r\n".encode())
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
            ("a cookie with its last digit wrong", "GET", "/", False, None,
             {"Cookie": f"tessaloam-{s.port}=" + s.token[:-1] + other_digit(s.token[-1])}, None,
             403),
            ("a cookie with its first digit wrong", "GET", "/", False, None,
             {"Cookie": f"tessaloam-{s.port}=" + other_digit(s.token[0]) + s.token[1:]}, None,
             403),
            ("a token with its first digit wrong", "GET",
             "/?token=" + other_digit(s.token[0]) + s.token[1:], False, None, {}, None, 403),
            ("the token as the cookie of another port", "GET", "/", False, None,
             {"Cookie": f"tessaloam-{s.port + 1}={s.token}"}, None, 403),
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
            *[(f"a stroke as {kind}", "POST", "/stroke", True, None,
               {"Origin": origin, "X-Tessaloam": "1", "Content-Type": kind}, good, 415)
              for kind in ("application/jsonx", "application/json-seq",
                           "application/json; charset=latin1", "application/json; q=1",
                           "application/json, text/plain", "application/ json")],
            ("a body past the cap", "POST", "/stroke", True, None,
             {"Origin": origin, "X-Tessaloam": "1", "Content-Type": "application/json"},
             " " * (BODY_MAX + 1), 413),
            ("a path outside the API", "GET", "/world/map", True, None, {}, None, 404),
            ("a path that climbs", "GET", "/../world/seed", True, None, {}, None, 404),
            ("an escaped path", "GET", "/%2e%2e/world/map", True, None, {}, None, 404),
            ("a script's name", "GET", "/live.js", True, None, {}, None, 404),
            ("another method", "PUT", "/", True, None, {}, None, 405),
            ("another method on a stroke", "DELETE", "/stroke", True, None, {}, None, 405),
            ("another method, a path that is not there", "PUT", "/nothing", True, None, {}, None,
             405),
            ("a post to the page", "POST", "/", True, None,
             {"Origin": origin, "X-Tessaloam": "1", "Content-Type": "application/json"}, good,
             405),
            ("a stroke read as a page", "GET", "/stroke", True, None, {}, None, 405),
            ("a stroke's head", "HEAD", "/stroke", True, None, {}, None, 405),
            ("the event stream posted to", "POST", "/events", True, None,
             {"Origin": origin, "X-Tessaloam": "1", "Content-Type": "application/json"},
             good, 405),
            ("no token, the history", "GET", "/history", False, None, {}, None, 403),
            ("the history posted to", "POST", "/history", True, None,
             {"Origin": origin, "X-Tessaloam": "1", "Content-Type": "application/json"},
             good, 405),
            ("an entry's world read as a page", "GET", "/history/world", True, None, {}, None,
             405),
            ("an entry's world from another site", "POST", "/history/world", True, None,
             {"Origin": "http://attacker.example", "X-Tessaloam": "1",
              "Content-Type": "application/json"}, '{"at":1}', 403),
            ("going back as a form sends it", "POST", "/at", True, None,
             {"Origin": origin, "Content-Type": "application/x-www-form-urlencoded"},
             '{"at":1}', 403),
            ("going back as text", "POST", "/at", True, None,
             {"Origin": origin, "X-Tessaloam": "1", "Content-Type": "text/plain"}, '{"at":1}',
             415),
        ]
        # What a path takes, said with every 405 of a path that is served.
        allowed = {"/": "GET, HEAD", "/events": "GET, HEAD", "/stroke": "POST",
                   "/history": "GET, HEAD", "/history/world": "POST"}
        before = self.files()
        for what, method, path, cookie, host, headers, body, status in cases:
            with self.subTest(what):
                got, sent, data = s.request(method, path, headers,
                                            body.encode() if body is not None else None,
                                            cookie=cookie, host=host)
                self.assertEqual(got, status, data)
                self.assertEqual(sent.get("Allow"), allowed.get(path) if status == 405 else None)
                self.assertNotIn(b"<html", data)
                self.assertNotIn(str(SEED).encode(), data)
                self.assertEqual(sent.get("X-Content-Type-Options"), "nosniff")
                self.assertEqual(sent.get("Referrer-Policy"), "no-referrer")
                self.assertEqual(sent.get("Cross-Origin-Opener-Policy"), "same-origin")
                self.assertIn("camera=()", sent.get("Permissions-Policy", ""))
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
            # A quote escaped in a string ends nothing: the brackets after it are text.
            ("brackets in a name after an escaped quote",
             json.dumps({"seed": SEED, "cells": [[0, 0, 'a"' + "[{" * 8]]}), 400,
             "no mod defines a node a\"[{"),
            ("more cells than the world has",
             json.dumps({"seed": SEED, "cells": [[0, 0, "tessaloam:stone"]] * 2501}), 400,
             "more cells than the world has"),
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

    def tree(self):
        """Every file below the temporary directory, links as their targets."""
        found = {}
        for root, dirs, names in os.walk(".."):
            for name in dirs + names:
                path = os.path.join(root, name)
                if os.path.islink(path):
                    found[path] = "-> " + os.readlink(path)
                elif os.path.isfile(path):
                    found[path] = read(path, "rb")
        return found

    def test_a_stroke_keeps_worldgen_s_link_rule_for_each_file_it_writes(self):
        """Each file a stroke writes, reached through a link (of its own or of world/), is
        replaced only where worldgen would replace it: else 409 with worldgen's reason and
        nothing written, anywhere."""
        outside = os.path.realpath("..")
        record = f"tessaloam edits\nseed {SEED}\nflowers no\n"
        text = "my notes, not a world\n"
        cases = [
            # what, the link (or "world" itself), the file outside, what it holds, refused as
            ("a map linked to text", "world/map", "canary", text, "holds something else (text)"),
            ("a map linked to a map", "world/map", "map", None, None),
            ("a record linked to text", "world/edits", "canary", text,
             "holds something else (text)"),
            ("a record linked to a record", "world/edits", "record", record, None),
            ("a record linked to an empty file", "world/edits", "record", "", None),
            ("a record linked to no file yet", "world/edits", "record", "absent", None),
            ("a record linked to a device", "world/edits", "/dev/null", "absent",
             "is not a regular file"),
            ("world/ linked, its map text", "world", "elsewhere", text,
             "holds something else (text)"),
            ("world/ linked, its record text", "world", "elsewhere", "edits:" + text,
             "holds something else (text)"),
            ("world/ linked, its history text", "world", "elsewhere", "history:" + text,
             "holds something else (text)"),
            ("world/ linked, a world there", "world", "elsewhere", "", None),
        ]
        for what, link, target, holds, refusal in cases:
            with self.subTest(what):
                if os.path.lexists("world/edits"):
                    os.remove("world/edits")
                run("generate", "--seed", str(SEED))
                if link == "world":
                    os.rename("world", "../elsewhere")
                    os.symlink("../elsewhere", "world")
                    name, _, content = holds.rpartition(":")
                    name = name or "map"
                    if content:
                        with open(os.path.join("world", name), "w") as file:
                            file.write(content)
                    written = f"world/{name}"
                    shown = os.path.join(outside, "elsewhere", name)
                else:
                    written = link
                    shown = target if target.startswith("/") else os.path.join(outside, target)
                    if holds is None:
                        os.rename(link, os.path.join("..", target))
                    elif holds != "absent":
                        with open(os.path.join("..", target), "w") as file:
                            file.write(holds)
                    if os.path.lexists(link):
                        os.remove(link)
                    os.symlink(target if target.startswith("/") else "../../" + target, link)
                before = self.tree()
                status, _, data = self.server.stroke([[3, 4, "tessaloam:stone"]])
                try:
                    if refusal is None:
                        self.assertEqual(status, 200, data)
                        self.assertTrue(read("world/edits").startswith(record), what)
                        self.assertIn("3 4 tessaloam:stone\n", read("world/edits"))
                    else:
                        self.assertEqual(status, 409, data)
                        self.assertEqual(
                            data.decode(),
                            f"Conflict: will not write {written}: it leads to {shown}, which "
                            f"{refusal}; remove the link to make a new world\n")
                        self.assertEqual(self.tree(), before)
                        checked = run("check", check=False)
                        self.assertEqual(checked.returncode, 1)
                        self.assertIn(f"{written}: warning: ", checked.stdout)
                        self.assertIn(f"will not write {written}: it leads to {shown}",
                                      checked.stdout)
                finally:
                    if os.path.islink("world"):
                        os.remove("world")
                        os.rename("../elsewhere", "world")
                    if link == "world" and holds.startswith("history:"):
                        os.remove("world/history")  # no history, which the next case needs
                    for name in ("map", "edits", "history"):
                        if os.path.islink(f"world/{name}"):
                            os.remove(f"world/{name}")
                    for name in ("canary", "map", "record"):
                        if os.path.exists(f"../{name}"):
                            os.remove(f"../{name}")

    def test_a_linked_history_is_refused_whatever_it_leads_to(self):
        """The history is appended in place, so a link at its name is never followed, not even
        to a history: 409, nothing written, and check names the rule."""
        run("generate", "--seed", str(SEED))
        with open("world/history") as file:
            history = file.read()
        for what, target in (("a history", "../../history"), ("nothing", "../../none")):
            with self.subTest(what):
                if what == "a history":
                    with open("../history", "w") as file:
                        file.write(history)
                os.remove("world/history")
                os.symlink(target, "world/history")
                try:
                    before = self.tree()
                    status, _, data = self.server.stroke([[3, 4, "tessaloam:stone"]])
                    self.assertEqual(status, 409, data)
                    refusal = ("will not write world/history: it is a symbolic link, and a "
                               "history is appended in place; remove the link, or put the file "
                               "it leads to in its place")
                    self.assertEqual(data.decode(), f"Conflict: {refusal}\n")
                    self.assertEqual(self.tree(), before)
                    checked = run("check", check=False)
                    self.assertEqual(checked.returncode, 1)
                    self.assertIn("world/history: warning: tessaloam generate and tessaloam serve "
                                  + refusal, checked.stdout)
                finally:
                    os.remove("world/history")
                    with open("world/history", "w") as file:
                        file.write(history)
                    if os.path.exists("../history"):
                        os.remove("../history")

    def test_a_stroke_of_every_cell_with_the_longest_name_fits_the_cap(self):
        """The cap is the largest stroke there can be, and a byte more is refused before it is
        read."""
        # A mod name of 4090 bytes (directories of 255, the most a name may have) and a short
        # name of 4096, every byte but the slashes one that is escaped.
        mod = "/".join(["\x01" * 255] * 15 + ["\x01" * 250])
        self.assertEqual(len(mod), 4090)
        os.makedirs(os.path.dirname(os.path.join(b"mods", mod.encode())))
        with open(os.path.join(b"mods", mod.encode()), "wb") as file:
            file.write(b"\x01" * 4096 + b" #123456\n")
        with open("game/mods", "ab") as file:
            file.write(mod.encode() + b"\n")
        name = "".join(c if c == "/" else "\\x01" for c in mod) + ":" + "\\x01" * 4096
        events = Events(self.server)
        events.next("world")
        # Told once the server has loaded the new mod.
        events.next("world", timeout=30)
        body = json.dumps({"seed": SEED, "cells": [[x, y, name] for x in range(50)
                                                   for y in range(50)]}, separators=(",", ":"))
        self.assertLessEqual(len(body), BODY_MAX)
        # Short of the cap only by the slashes and the colon, which are not escaped, and the
        # shorter numbers.
        self.assertGreater(len(body), BODY_MAX - 2500 * (4 * 16 + 2) - 20)
        status, _, data = self.server.change(body)
        self.assertEqual(status, 200, data[:200])
        self.assertEqual(len(read("world/edits", "rb").splitlines()), 3 + 2500)
        events.close()
        # The boundary: a body of the cap is read, one a byte longer is not.
        small = json.dumps({"seed": SEED, "cells": [[0, 0, "tessaloam:stone"]]})
        status, _, data = self.server.change(small + " " * (BODY_MAX - len(small)))
        self.assertEqual(status, 200, data)
        s = self.server
        answer, _ = exchange(s, f"POST /stroke HTTP/1.1\r\nHost: {s.host}\r\nCookie: {s.cookie}\r\n"
                                f"Origin: http://{s.host}\r\nX-Tessaloam: 1\r\n"
                                f"Content-Type: application/json\r\n"
                                f"Content-Length: {BODY_MAX + 1}\r\n\r\n".encode())
        self.assertTrue(answer.startswith(b"HTTP/1.1 413 "), answer)
        self.assertTrue(answer.endswith(b"Payload Too Large: a request body holds at most "
                                        + str(BODY_MAX).encode() + b" bytes\n"), answer)

    def test_a_linked_map_and_seed_are_watched_where_they_lead(self):
        self.server.stop()
        os.mkdir("../store")
        for name in ("map", "seed"):
            os.rename(f"world/{name}", f"../store/{name}")
            os.symlink(f"../../store/{name}", f"world/{name}")
        self.server = Server()
        events = Events(self.server)
        events.next("world")
        # Written beside the targets: nothing of world/ changes but its lock and record.
        run("generate", "--seed", "5")
        self.assertEqual(read("../store/seed"), "5")
        self.assertIn("new world", events.next("world")["what"])
        events.close()

    def test_the_url_becomes_a_cookie_and_the_page_its_own_policy(self):
        s = self.server
        status, headers, _ = s.request("GET", "/?token=" + s.token, cookie=False)
        self.assertEqual(status, 303)
        self.assertEqual(headers["Location"], "/")
        cookie = headers["Set-Cookie"]
        self.assertEqual(cookie,
                         f"tessaloam-{s.port}={s.token}; Path=/; HttpOnly; SameSite=Strict")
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
            self.assertEqual(headers["Cross-Origin-Opener-Policy"], "same-origin")
            self.assertEqual(headers["Permissions-Policy"],
                             "camera=(), microphone=(), geolocation=(), payment=(), usb=()")
        status, headers, body = s.request("HEAD", "/")
        self.assertEqual((status, body), (200, b""))
        self.assertEqual(headers["Content-Type"], "text/html; charset=utf-8")

    def test_a_stroke_lands_in_the_map_and_the_record_and_other_pages_hear_of_it(self):
        other = Events(self.server)
        other.next("world")
        ids = {line.split("\t")[1]: line.split("\t")[0] for line in run("nodes").stdout.splitlines()}
        painted = [[3, 4, "tessaloam:stone"], [5, 6, "tessaloam:water"]]
        status, headers, data = self.server.stroke(painted)
        self.assertEqual(status, 200, data)
        news = other.next("world")
        self.assertEqual(news["what"], "2 cells changed.")
        # The answer names the page that shows the stroke, which the stream may bring later.
        self.assertEqual(headers["Content-Type"], "application/json")
        self.assertEqual(json.loads(data), {"serial": news["serial"], "entry": 2})
        cells = [line.split() for line in read("world/map").splitlines()]
        self.assertEqual(cells[3][4], ids["tessaloam:stone"])
        self.assertEqual(cells[5][6], ids["tessaloam:water"])
        self.assertEqual(read("world/edits"),
                         f"tessaloam edits\nseed {SEED}\nflowers no\n"
                         "3 4 tessaloam:stone\n5 6 tessaloam:water\n")
        self.assertEqual(sorted(os.listdir("world")), ["edits", "history", "map", "seed"])
        # Painted again, it changes nothing: the page served already shows it.
        status, _, data = self.server.stroke(painted)
        self.assertEqual((status, json.loads(data)), (200, {"serial": news["serial"], "entry": 3}))
        other.close()

    def undo(self, page, redo=False, server=None):
        server = server or self.server
        return server.request("POST", "/redo" if redo else "/undo",
                              {"Origin": f"http://{server.host}", "X-Tessaloam": "1",
                               "Content-Type": "application/json"},
                              json.dumps({"page": page}).encode())

    def paint(self, page, cells):
        return self.server.change(json.dumps({"seed": SEED, "cells": cells, "page": page}))

    def cell(self, x, y):
        names = {line.split("\t")[0]: line.split("\t")[1]
                 for line in run("nodes").stdout.splitlines()}
        return names[read("world/map").splitlines()[x].split()[y]]

    def test_an_undo_leaves_what_another_page_painted_since(self):
        self.assertEqual(self.paint("A", [[3, 4, "tessaloam:stone"], [5, 6, "tessaloam:stone"]])[0],
                         200)
        self.assertEqual(self.paint("B", [[3, 4, "tessaloam:water"]])[0], 200)
        status, _, body = self.undo("A")
        self.assertEqual((status, json.loads(body)["said"]),
                         (200, "1 of 2 cells undone; 1 was painted since by another page"))
        self.assertEqual(self.cell(3, 4), "tessaloam:water")
        self.assertEqual(self.cell(5, 6), self.seed_cell(5, 6))
        # A has nothing more to undo; B's stroke is B's.
        self.assertEqual(self.undo("A")[0], 409)
        self.assertEqual(self.undo("B")[0], 200)
        self.assertEqual(self.cell(3, 4), "tessaloam:stone")
        log = run("log").stdout.splitlines()
        self.assertEqual([line.split()[0] for line in log], ["5", "4", "3", "2", "1"])
        self.assertRegex(log[0], r"^5 \d{4}-\d\d-\d\d \d\d:\d\d:\d\d undo of 3 1 cell$")
        self.assertRegex(log[1], r" undo of 2 1 cell$")
        self.assertEqual(run("check", check=False).returncode, 0)

    def seed_cell(self, x, y):
        return json.loads(run("log", "--format=json").stdout)["entries"][-1]["cells"][x * 50 + y]["to"]

    def test_undo_and_redo_outlive_a_restart_and_the_history_goes_back_and_forth(self):
        seed_map = read("world/map")
        strokes = [[[x, y, "tessaloam:stone"]] for x, y in [(1, 2), (3, 4), (5, 6)]]
        for cells in strokes:
            self.assertEqual(self.paint("A", cells)[0], 200)
        painted = read("world/map")
        self.server.stop()
        self.server = Server()
        self.assertEqual(json.loads(self.undo("A")[2])["said"], "1 cell undone")
        self.assertEqual(self.cell(5, 6), self.seed_cell(5, 6))
        self.assertEqual(json.loads(self.undo("A", redo=True)[2])["said"], "1 cell redone")
        self.assertEqual(read("world/map"), painted)
        self.assertEqual(self.undo("A", redo=True)[0], 409)
        self.server.stop()
        # Entry 1 is the seed's world: going back to it is an entry of its own, and undone by
        # going forward again.
        run("generate", "--at=1")
        self.assertEqual(read("world/map"), seed_map)
        self.assertNotIn(" ", read("world/edits").split("flowers no\n")[1].strip())
        self.assertEqual(run("check", check=False).stdout, "")
        run("generate", "--at=6")
        self.assertEqual(read("world/map"), painted)
        self.assertEqual(run("check", check=False).stdout, "")
        self.assertEqual(run("generate", "--at=99", check=False).returncode, 1)

    def test_the_history_of_100_strokes_of_two_pages_gives_back_each_end(self):
        """@0 is the world before the first stroke, @100 the world after the last: their diff is
        the diff of the seed's world and world/map, and generate --at goes to either end."""
        seed_map = read("world/map")
        # Without a history, the world on disk is the one before the first entry.
        os.remove("world/history")
        names = [line.split("\t")[1] for line in run("nodes").stdout.splitlines()]
        chosen = random.Random(31)
        for number in range(100):
            # Few cells, so that pages paint over each other and over the seed's own nodes.
            cells = [[chosen.randrange(8), chosen.randrange(8), chosen.choice(names)]
                     for _ in range(chosen.randint(1, 4))]
            status, _, data = self.paint("AB"[number % 2], cells)
            self.assertEqual(status, 200, data)
        painted = read("world/map")
        self.assertNotEqual(painted, seed_map)
        whole = run("diff", check=False)
        self.assertEqual(whole.returncode, 1, whole.stderr)
        for operands in (["@0", "@100"], ["@0"]):
            ends = run("diff", *operands, check=False)
            self.assertEqual((ends.returncode, ends.stdout, ends.stderr),
                             (1, whole.stdout, whole.stderr), operands)
        self.assertEqual(run("diff", "@100", "world/map", check=False).returncode, 0)
        self.assertEqual(run("diff", "--format=json", "@0", "@100", check=False).stdout,
                         run("diff", "--format=json", "seed:%d" % SEED, "@100",
                             check=False).stdout.replace('"seed:%d"' % SEED, '"@0"'))
        for operands, said in ((["@101"], "there is no @101: world/history ends at entry 100"),
                               (["@7", "@1000"],
                                "there is no @1000: world/history ends at entry 100")):
            past = run("diff", *operands, check=False)
            self.assertEqual((past.returncode, past.stdout, past.stderr),
                             (2, "", f"tessaloam: {said}\n"), operands)
        self.server.stop()
        run("generate", "--at=0")
        self.assertEqual(read("world/map"), seed_map)
        self.assertEqual(read("world/edits"), f"tessaloam edits\nseed {SEED}\nflowers no\n")
        self.assertEqual(run("diff").returncode, 0)
        run("generate", "--at=100")
        self.assertEqual(read("world/map"), painted)
        self.assertEqual(run("diff", check=False).stdout, whole.stdout)
        self.assertEqual(run("check", check=False).stdout, "")
        # Of the 102 entries, the page is given the newest 100, newest first.
        self.server = Server()
        listed = json.loads(self.server.request("GET", "/history")[2])
        self.assertEqual((listed["folded"], listed["last"]), (0, 102))
        self.assertEqual([entry["number"] for entry in listed["entries"]],
                         list(range(102, 2, -1)))

    def test_going_back_to_a_world_with_flowers_takes_its_seed_and_its_flowers_back(self):
        self.server.stop()
        run("generate", "--seed", "77", "--flora")
        flowered = {name: self.files()[name] for name in ("map", "seed")}
        run("generate", "--seed", "5")
        run("generate", "--at=2")
        self.assertEqual({name: self.files()[name] for name in ("map", "seed")}, flowered)
        self.assertEqual(read("world/edits"), "tessaloam edits\nseed 77\nflowers yes\n")
        self.assertEqual(run("check", check=False).stdout, "")

    def test_a_history_past_its_cap_is_folded_by_the_change_that_passes_it(self):
        """Past 10000 entries and 2000 more, the change folds the oldest into the world line in
        its own commit: the last 10000 are kept, the world after the last folded is the world
        line's, and the appends go on from there."""
        ids = {line.split("\t")[1]: int(line.split("\t")[0])
               for line in run("nodes").stdout.splitlines()}
        grid = [[int(entry) for entry in line.split()] for line in read("world/map").splitlines()]

        def fingerprint():
            value = 14695981039346656037
            for column in grid:
                for entry in column:
                    for byte in (entry & 0xffffffff).to_bytes(4, "little"):
                        value = ((value ^ byte) * 1099511628211) & 0xffffffffffffffff
            return f"{value or 1:016x}"

        lines = read("world/history").splitlines(keepends=True)
        seed_print = fingerprint()
        self.assertEqual(lines[2].split()[5], seed_print)
        first = {number: name for name, number in ids.items()}[grid[0][0]]
        grid[0][0] = ids["tessaloam:stone"]
        stone_print = fingerprint()
        grid[0][0] = ids[first]
        # Entries 2 to 12001 paint the cell at 0 0 stone and back again, the last back.
        with open("world/history", "a") as history:
            for number in range(2, 12002):
                there = number % 2 == 0
                prints = (seed_print, stone_print) if there else (stone_print, seed_print)
                names = (first, "tessaloam:stone") if there else ("tessaloam:stone", first)
                history.write(f"{number} 1798970700 stroke A {prints[0]} {prints[1]} "
                              f"0,0,{names[0]},{names[1]}\n")
        self.assertEqual(run("log").stdout.count("\n"), 12001)
        self.assertEqual(self.paint("B", [[1, 1, "tessaloam:stone"]])[0], 200)
        folded = read("world/history").splitlines()
        self.assertEqual(len(folded), 2 + 10000)
        world = folded[1].split(" ")
        # Entry 2002 painted the stone, which the world line holds now.
        self.assertEqual(world[:3], ["world", "2002", stone_print])
        self.assertEqual(len(world), 3 + 2500)
        self.assertEqual(world[3], "tessaloam:stone")
        self.assertEqual([folded[2].split()[0], folded[-1].split()[0]], ["2003", "12002"])
        log = run("log").stdout.splitlines()
        self.assertEqual((len(log), log[0].split()[0], log[-1].split()[0]),
                         (10000, "12002", "2003"))
        self.assertEqual(run("diff", "@2002", "@2003", check=False).stdout,
                         f"0 0 tessaloam:stone -> {first}\n")
        gone = run("diff", "@2001", check=False)
        self.assertEqual((gone.returncode, gone.stderr),
                         (2, "tessaloam: there is no @2001: the entries up to 2002 are folded "
                             "into the world before the first kept, @2002\n"))
        self.assertEqual(run("check", check=False).stdout, "")
        # The page's list is read from the end of the file, and still knows what was folded.
        listed = json.loads(self.server.request("GET", "/history")[2])
        self.assertEqual((listed["folded"], listed["last"]), (2002, 12002))
        self.assertEqual([entry["number"] for entry in listed["entries"]],
                         list(range(12002, 11902, -1)))
        # The next change appends again: no fold until 2000 more have gathered.
        self.assertEqual(self.paint("B", [[1, 2, "tessaloam:stone"]])[0], 200)
        again = read("world/history").splitlines()
        self.assertEqual((len(again), again[1].split(" ")[:2]), (2 + 10001, ["world", "2002"]))

    def test_an_entry_whose_commit_was_not_made_is_cut_back_by_the_next_change(self):
        self.assertEqual(self.paint("A", [[1, 1, "tessaloam:stone"]])[0], 200)
        last = read("world/history").splitlines()[-1].split()
        # As a run stopped between its append and its commit leaves it, then a line cut short.
        with open("world/history", "a") as history:
            history.write(f"3 0 stroke A {last[5]} 0123456789abcdef 2,2,-,tessaloam:stone\n")
            history.write("4 0 stro")
        self.assertEqual(self.paint("A", [[2, 2, "tessaloam:water"]])[0], 200)
        entries = read("world/history").splitlines()[2:]
        self.assertEqual([entry.split()[0] for entry in entries], ["1", "2", "3"])
        self.assertIn("2,2,", entries[2])
        self.assertIn("tessaloam:water", entries[2])

    def test_the_page_shows_each_stroke_once_it_is_answered(self):
        """The keeper loads the world it saved before it answers, rather than leave it to the
        watch, which waits for the files to settle."""
        for i in range(5):
            with self.subTest(i):
                _, _, before = self.server.request("GET", "/")
                status, _, data = self.server.stroke([[i, 10 + i, "tessaloam:stone"]])
                self.assertEqual(status, 200, data)
                _, _, after = self.server.request("GET", "/")
                self.assertTrue(after != before, "the page shows the world before the stroke")

    def test_the_page_shows_an_undo_and_a_redo_once_they_are_answered(self):
        self.assertEqual(self.paint("A", [[2, 3, "tessaloam:stone"]])[0], 200)
        for redo in (False, True):
            with self.subTest(redo=redo):
                _, _, before = self.server.request("GET", "/")
                status, _, body = self.undo("A", redo)
                self.assertEqual(status, 200, body)
                answer = json.loads(body)
                _, _, after = self.server.request("GET", "/")
                self.assertNotEqual(after, before)
                # The answer names the page that shows it, which is the page served now.
                self.assertIn(b'"serial":%d' % answer["serial"], after)
                self.assertEqual(answer["entry"], 3 + redo)

    def test_a_change_on_a_removed_world_is_refused_with_what_to_run(self):
        self.assertEqual(self.paint("A", [[2, 3, "tessaloam:stone"]])[0], 200)
        os.rename("world", "../gone")
        said = (b"Conflict: world/ was removed while it was served: to go on, run `mkdir world && "
                b"tessaloam generate` in the served directory\n")
        for what, change in (("stroke", lambda: self.server.stroke([[1, 1, "tessaloam:stone"]])),
                             ("undo", lambda: self.undo("A"))):
            with self.subTest(what):
                status, _, body = change()
                self.assertEqual((status, body), (409, said))
        self.assertFalse(os.path.exists("world"))

    def history_entries(self):
        """The entries of the history, oldest first (log tells the newest first)."""
        return json.loads(run("log", "--format=json").stdout)["entries"][::-1]

    def names_on_disk(self):
        names = {line.split("\t")[0]: line.split("\t")[1]
                 for line in run("nodes").stdout.splitlines()}
        return [[names[entry] for entry in line.split()] for line in read("world/map").splitlines()]

    def served_page(self, server):
        """The page as served, but for its serial, which a new server counts anew."""
        status, _, page = server.request("GET", "/")
        self.assertEqual(status, 200)
        return re.sub(rb'"serial":\d+', b'"serial":-', page)

    def test_strokes_sent_at_once_are_each_saved_in_history_order_and_answered_once(self):
        pages = [f"p{i}" for i in range(16)]
        # Each paints a cell of its own, and all of them one cell, which the last entry keeps.
        strokes = {page: [[i % 50, 20 + i // 50, ("tessaloam:stone", "tessaloam:water")[i % 2]],
                          [0, 0, ("tessaloam:dirt", "tessaloam:stone", "tessaloam:water")[i % 3]]]
                   for i, page in enumerate(pages)}
        answers = {}
        start = threading.Barrier(len(pages))

        def send(page):
            connection = self.server.connect()
            body = json.dumps({"seed": SEED, "cells": strokes[page], "page": page})
            start.wait()
            connection.request("POST", "/stroke", body,
                               {"Host": self.server.host, "Cookie": self.server.cookie,
                                "Origin": f"http://{self.server.host}", "X-Tessaloam": "1",
                                "Content-Type": "application/json"})
            response = connection.getresponse()
            answers.setdefault(page, []).append((response.status, response.read()))
            connection.close()

        threads = [threading.Thread(target=send, args=(page,)) for page in pages]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(60)
        self.assertEqual(sorted(answers), sorted(pages))
        for page in pages:
            self.assertEqual([status for status, _ in answers[page]], [200], page)
        numbers = {page: json.loads(answers[page][0][1])["entry"] for page in pages}
        self.assertEqual(len(set(numbers.values())), len(pages), numbers)
        entries = self.history_entries()
        pages_of = {number: page for page, number in numbers.items()}
        self.assertEqual(sorted(pages_of), [entry["number"] for entry in entries[1:]])
        # The map is the history's cells applied in its order, each stroke's entry its cells
        # but for those that held its node already.
        world = [["" for _ in range(50)] for _ in range(50)]
        for entry in entries:
            if entry["number"] in pages_of:
                page = pages_of[entry["number"]]
                self.assertEqual((entry["what"], entry["by"]), ("stroke", page))
                self.assertEqual({(cell["x"], cell["y"], cell["to"]) for cell in entry["cells"]},
                                 {(x, y, name) for x, y, name in strokes[page]
                                  if world[x][y] != name}, page)
            for cell in entry["cells"]:
                self.assertEqual(world[cell["x"]][cell["y"]], cell["from"], entry["number"])
                world[cell["x"]][cell["y"]] = cell["to"]
        self.assertEqual(self.names_on_disk(), world)
        checked = run("check", check=False)
        self.assertEqual((checked.returncode, checked.stdout), (0, ""))
        # What the server shows is what a server that reads the files anew shows.
        shown = self.served_page(self.server)
        self.server.stop()
        self.server = Server()
        self.assertEqual(shown, self.served_page(self.server))

    def test_strokes_held_behind_a_commit_go_into_one_and_one_refused_does_not_sink_the_others(
            self):
        self.server.stop()
        self.server.process.stdout.close()
        self.server.process.stderr.close()
        os.mkfifo("../hold")
        log = os.path.abspath("../calls")
        # The keeper's first read of its jobs holds it: what comes meanwhile waits together.
        self.server = Server(env={"LD_PRELOAD": FAULTS, "TESSALOAM_FAULTS": "read:1:0",
                                  "TESSALOAM_FAULT_NAMED": "eventfd",
                                  "TESSALOAM_FAULT_LOG": log,
                                  "TESSALOAM_FAULT_HOLD": os.path.abspath("../hold")})
        answers = {}

        def handed_in():
            if not os.path.exists(log):
                return []
            return [line for line in read(log).splitlines() if line.startswith("write\t")]

        def send(page, cells, seed=SEED):
            sent = len(handed_in())
            thread = threading.Thread(target=lambda: answers.__setitem__(page, self.server.change(
                json.dumps({"seed": seed, "cells": cells, "page": page}))))
            thread.start()
            # In the order sent: each is handed to the keeper before the next is sent.
            for _ in range(200):
                if len(handed_in()) > sent:
                    break
                time.sleep(0.05)
            self.assertGreater(len(handed_in()), sent, f"{page} never handed in")
            return thread

        held = []
        opener = threading.Thread(target=lambda: held.append(os.open("../hold", os.O_WRONLY)))
        opener.start()
        threads = [send("A", [[1, 1, "tessaloam:stone"]])]
        opener.join(20)
        self.assertTrue(held, "the keeper never read its jobs")
        threads += [send("B", [[2, 2, "tessaloam:water"], [1, 1, "tessaloam:water"]]),
                    send("C", [[3, 3, "tessaloam:stone"]], seed=SEED + 1),
                    send("D", [[4, 4, "nomod:nothing"]]),
                    send("E", [[5, 5, "tessaloam:dirt"]])]
        os.close(held[0])
        for thread in threads:
            thread.join(20)
        status = {page: answer[0] for page, answer in answers.items()}
        self.assertEqual(status, {"A": 200, "B": 200, "C": 409, "D": 400, "E": 200}, answers)
        self.assertEqual(answers["C"][2], b"Conflict: the world was replaced by the world of seed "
                                          b"424242, which the page shows now\n")
        saved = {page: json.loads(answers[page][2]) for page in "ABE"}
        # One commit: one page shows the three, each its own entry, in the order they came.
        self.assertEqual(len({answer["serial"] for answer in saved.values()}), 1, saved)
        self.assertEqual([saved[page]["entry"] for page in "ABE"], [2, 3, 4])
        entries = self.history_entries()
        self.assertEqual([(entry["by"], [(cell["x"], cell["y"], cell["from"], cell["to"])
                                         for cell in entry["cells"]]) for entry in entries[1:]],
                         [("A", [(1, 1, self.seed_cell(1, 1), "tessaloam:stone")]),
                          ("B", [(2, 2, self.seed_cell(2, 2), "tessaloam:water"),
                                 (1, 1, "tessaloam:stone", "tessaloam:water")]),
                          ("E", [(5, 5, self.seed_cell(5, 5), "tessaloam:dirt")])])
        world = self.names_on_disk()
        self.assertEqual([world[1][1], world[2][2], world[5][5]],
                         ["tessaloam:water", "tessaloam:water", "tessaloam:dirt"])
        self.assertEqual(world[3][3], self.seed_cell(3, 3))
        # Each undoes as one, and only its own.
        status, _, body = self.undo("B")
        self.assertEqual((status, json.loads(body)["said"]), (200, "2 cells undone"))
        self.assertEqual([self.cell(1, 1), self.cell(2, 2)],
                         ["tessaloam:stone", self.seed_cell(2, 2)])
        self.assertEqual(run("check", check=False).stdout, "")

    def test_its_own_commit_is_shown_without_reading_it_back_and_a_change_by_hand_is_read(self):
        self.server.stop()
        self.server.process.stdout.close()
        self.server.process.stderr.close()
        log = os.path.abspath("../calls")
        # Every load of the world reads the mod list first.
        self.server = Server(env={"LD_PRELOAD": FAULTS, "TESSALOAM_FAULT_NAMED": "game/mods",
                                  "TESSALOAM_FAULT_LOG": log})

        def loads():
            return sum(line.startswith("open\t") for line in read(log).splitlines())

        events = Events(self.server)
        events.next("world")
        events.next("check")
        at_rest = loads()
        self.assertEqual(self.server.stroke([[3, 4, "tessaloam:stone"]])[0], 200)
        self.assertEqual(events.next("world")["what"], "1 cell changed.")
        # The burst's check starts after the watch has told of the commit's files.
        self.assertEqual(events.next("check")["status"], 0)
        self.assertEqual(loads(), at_rest)
        # The same bytes written again by another program: read, since nothing says they are.
        edits = read("world/edits")
        with open("world/edits", "w") as record:
            record.write(edits)
        self.assertEqual(events.next("check")["status"], 0)
        self.assertEqual(loads(), at_rest + 1)
        events.close()

    def test_a_record_changed_by_hand_is_checked_again(self):
        events = Events(self.server)
        events.next("world")
        self.assertEqual(events.next("check")["status"], 0)
        with open("world/edits", "w") as record:
            record.write("not a record\n")
        self.assertIn("world/edits:", events.next("check")["text"])
        events.close()

    def test_a_cell_named_twice_in_a_stroke_takes_the_last_node_in_the_map_and_the_history(self):
        seed_3_4, seed_5_6 = self.seed_cell(3, 4), self.seed_cell(5, 6)
        other = "tessaloam:water" if seed_3_4 != "tessaloam:water" else "tessaloam:stone"
        # 3 4 painted twice, its last node another; 5 6 painted and named back to its own node.
        status, _, body = self.paint("A", [[3, 4, "tessaloam:stone"], [5, 6, "tessaloam:stone"],
                                           [3, 4, other], [5, 6, seed_5_6]])
        self.assertEqual(status, 200, body)
        self.assertEqual([self.cell(3, 4), self.cell(5, 6)], [other, seed_5_6])
        entry = json.loads(run("log", "--format=json").stdout)["entries"][0]
        self.assertEqual((entry["number"], entry["cells"]),
                         (json.loads(body)["entry"],
                          [{"x": 3, "y": 4, "from": seed_3_4, "to": other}]))
        self.assertEqual(read("world/edits"),
                         f"tessaloam edits\nseed {SEED}\nflowers no\n3 4 {other}\n")
        self.assertEqual(run("check", check=False).stdout, "")
        status, _, body = self.undo("A")
        self.assertEqual((status, json.loads(body)["said"]), (200, "1 cell undone"))
        self.assertEqual([self.cell(3, 4), self.cell(5, 6)], [seed_3_4, seed_5_6])
        self.assertEqual(run("check", check=False).stdout, "")

    def test_a_map_rewritten_by_hand_as_long_and_as_old_as_the_commit_s_is_read(self):
        events = Events(self.server)
        events.next("world")
        self.assertEqual(self.server.stroke([[3, 4, "tessaloam:stone"]])[0], 200)
        events.next("world")
        ids = {line.split("\t")[1]: line.split("\t")[0] for line in run("nodes").stdout.splitlines()}
        # Air and stone have ids of as many digits: the map keeps its length, and its inode too.
        self.assertEqual(len(ids["tessaloam:air"]), len(ids["tessaloam:stone"]))
        committed = os.stat("world/map")
        text = read("world/map")
        rows = text.splitlines()
        row = rows[3].split(" ")
        row[4] = ids["tessaloam:air" if row[4] == ids["tessaloam:stone"] else "tessaloam:stone"]
        rows[3] = " ".join(row)
        edited = "\n".join(rows) + "\n"
        self.assertEqual(len(edited), len(text))
        # The time put back, so that only the change time tells the write; written again while
        # the clock has not yet moved past the commit's.
        while True:
            with open("world/map", "r+") as map_file:
                map_file.write(edited)
            os.utime("world/map", ns=(committed.st_atime_ns, committed.st_mtime_ns))
            now = os.stat("world/map")
            if now.st_ctime_ns != committed.st_ctime_ns:
                break
        self.assertEqual((now.st_ino, now.st_size, now.st_mtime_ns),
                         (committed.st_ino, committed.st_size, committed.st_mtime_ns))
        self.assertEqual(events.next("world")["what"], "1 cell changed.")
        events.close()

    def test_the_page_s_search_finds_what_find_finds_and_says_what_find_says(self):
        cases = [
            "pond in 20..30 and tree < 10",
            "abs(tree - pond) <= 3 and not tree1 in 0..25",
            "max(tree) - min(tree) <= 6 or pond = 7",
            "pond = 49 and tree1 = 0 and tree2 = 1",  # rare: the search goes far past the seed
        ]
        for where in cases:
            with self.subTest(where=where):
                status, headers, data = self.server.post("/find", {"page": "p1", "where": where})
                self.assertEqual(status, 200, data)
                self.assertEqual(headers["Content-Type"], "application/json")
                matches = json.loads(data)["matches"]
                listed = run("find", f"--where={where}", f"--from={SEED}",
                             "--limit=20").stdout.splitlines()
                self.assertEqual(len(listed), 20)
                self.assertEqual(["\t".join(map(str, [m["seed"], m["pond"], *m["trees"]]))
                                  for m in matches], listed)
                for match in matches:
                    # Each picture is the world of its seed, one pixel a cell.
                    self.assertTrue(match["picture"].startswith("data:image/png;base64,"))
                    png = base64.b64decode(match["picture"].split(",", 1)[1])
                    self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
                    self.assertEqual(struct.unpack(">II", png[16:24]), (750, 750))
        # Each picture is what render draws of its seed's world.
        os.mkdir("../other")
        os.chdir("../other")
        run("new", "w")
        os.chdir("w")
        for match in matches[:2]:
            run("generate", "--seed", str(match["seed"]))
            run("render", "--force", "world.png")
            self.assertEqual(base64.b64decode(match["picture"].split(",", 1)[1]),
                             read("world.png", "rb"))
        os.chdir("../../w")

        for where, column in [("pond in 20..", 12), ("tree1 < ", 8), ("pond = tree +", 13),
                              ("pond in 1..2 and", 16), ("flowr = 3", 0)]:
            with self.subTest(where=where):
                status, _, data = self.server.post("/find", {"page": "p1", "where": where})
                self.assertEqual(status, 422, data)
                said = run("find", f"--where={where}", check=False)
                self.assertEqual(said.returncode, 2)
                message = said.stderr.split("\nusage:")[0]
                # One line that ends in the condition, the caret under it on the next; find's
                # the same after its prefix.
                first, caret = data.decode().rstrip("\n").split("\n")
                self.assertTrue(first.endswith(": " + where), first)
                self.assertEqual(caret, " " * (len(first) - len(where) + column) + "^")
                prefix = "tessaloam: --where: "
                self.assertEqual(prefix + first + "\n" + " " * len(prefix) + caret, message)
        # Nothing is written, and what is not a search is refused.
        before = self.files()
        for body, status in [({"where": "pond = 3"}, 400), ({"page": "a b", "where": "pond = 3"},
                             400), ({"page": "p", "where": 3}, 400), ("[", 400)]:
            with self.subTest(body=body):
                self.assertEqual(self.server.post("/find", body)[0], status)
        self.assertEqual(self.server.post("/find", {"page": "p", "where": "pond = 3"},
                                          Origin=None)[0], 403)
        self.assertEqual(self.files(), before)

    def test_a_page_s_second_search_cancels_its_first(self):
        # No planting has two trunks in one column, so this tries every seed, which takes long.
        never = "tree1 = 0 and tree2 = 0"
        answers = {}

        def search(name, page, where):
            answers[name] = self.server.post("/find", {"page": page, "where": where})
        slow = threading.Thread(target=search, args=("slow", "p", never))
        other = threading.Thread(target=search, args=("other", "q", never))
        slow.start()
        other.start()
        time.sleep(0.5)
        search("fast", "p", "pond in 20..30")
        slow.join(timeout=30)
        self.assertFalse(slow.is_alive())
        self.assertEqual(answers["slow"][0], 409, answers["slow"])
        self.assertIn(b"asked again", answers["slow"][2])
        self.assertEqual(answers["fast"][0], 200)
        self.assertEqual(len(json.loads(answers["fast"][2])["matches"]), 20)
        # Another page's search goes on: its page asks again to stop it.
        self.assertTrue(other.is_alive())
        search("stop", "q", "pond = 3")
        other.join(timeout=30)
        self.assertEqual(answers["other"][0], 409)
        self.assertEqual(answers["stop"][0], 200)

    def test_a_match_made_the_world_is_the_world_generate_makes(self):
        self.assertEqual(self.server.stroke([[3, 4, "tessaloam:stone"]])[0], 200)
        status, _, data = self.server.post("/generate", {"seed": 17})
        self.assertEqual(status, 200, data)
        made = self.files()
        self.assertEqual(made["seed"], b"17")
        # The record of the world before stays, and its edits stay out of this one.
        self.assertIn(f"seed {SEED}".encode(), made["edits"])
        os.mkdir("../again")
        os.chdir("../again")
        run("new", "w")
        os.chdir("w")
        run("generate", "--seed", "17")
        self.assertEqual(read("world/map", "rb"), made["map"])
        os.chdir("../../w")
        # Back to the first seed: its edit is painted again, as generate --seed does.
        self.assertEqual(self.server.post("/generate", {"seed": SEED})[0], 200)
        self.assertEqual(read("world/seed"), str(SEED))
        ids = {line.split("\t")[1]: line.split("\t")[0] for line in run("nodes").stdout.splitlines()}
        self.assertEqual(read("world/map").splitlines()[3].split()[4], ids["tessaloam:stone"])
        self.assertEqual(run("check", check=False).returncode, 0)
        for body in [{"seed": "17"}, {"seed": 2 ** 31}, {}, "17"]:
            with self.subTest(body=body):
                self.assertEqual(self.server.post("/generate", body)[0], 400)
        self.assertEqual(self.server.post("/generate", {"seed": 5}, **{"X-Tessaloam": None})[0],
                         403)
        self.assertEqual(read("world/seed"), str(SEED))

    def newest(self):
        return json.loads(run("log", "--format=json").stdout)["entries"][0]

    def test_a_match_made_the_world_is_one_entry_of_its_page_which_the_page_undoes(self):
        self.assertEqual(self.paint("A", [[3, 4, "tessaloam:stone"]])[0], 200)
        painted = self.files()
        status, _, data = self.server.post("/generate", {"seed": 17, "page": "A"})
        self.assertEqual(status, 200, data)
        made = self.files()
        self.assertEqual(made["seed"], b"17")
        entry = self.newest()
        self.assertEqual((entry["number"], entry["what"], entry["by"]),
                         (3, "generate --seed=17", "A"))
        # The world is recorded as it is made, not later as a world another program wrote.
        self.assertNotIn("written by another program", run("log").stdout)
        # Its undo puts the world before back, its seed too, and the record of that world.
        status, _, data = self.undo("A")
        self.assertEqual(status, 200, data)
        self.assertEqual(json.loads(data)["said"], f"{len(entry['cells'])} cells undone")
        self.assertEqual({name: self.files()[name] for name in ("map", "seed")},
                         {name: painted[name] for name in ("map", "seed")})
        self.assertEqual(self.newest()["what"], "undo of 3")
        self.assertEqual(run("check", check=False).stdout, "")
        # Then the stroke before it, and both again by redo.
        self.assertEqual(self.undo("A")[0], 200)
        self.assertEqual(self.cell(3, 4), self.seed_cell(3, 4))
        self.assertEqual(self.undo("A", redo=True)[0], 200)
        self.assertEqual(self.undo("A", redo=True)[0], 200)
        self.assertEqual({name: self.files()[name] for name in ("map", "seed")},
                         {name: made[name] for name in ("map", "seed")})
        # Another page has no such world to undo; a page's name is a name.
        self.assertEqual(self.undo("B")[0], 409)
        self.assertEqual(self.server.post("/generate", {"seed": 5, "page": "not one"})[0], 400)

    def test_the_history_is_listed_newest_first_and_an_entry_s_world_made_the_world(self):
        seed_map = read("world/map")
        for cells in ([[3, 4, "tessaloam:stone"]],
                      [[5, 6, "tessaloam:water"], [7, 8, "tessaloam:water"]]):
            self.assertEqual(self.paint("A", cells)[0], 200)
        painted = read("world/map")
        status, headers, data = self.server.request("GET", "/history")
        self.assertEqual((status, headers["Content-Type"]), (200, "application/json"))
        listed = json.loads(data)
        self.assertEqual((listed["folded"], listed["last"]), (0, 3))
        self.assertEqual([(e["number"], e["what"], e["by"]) for e in listed["entries"]],
                         [(3, "stroke", "A"), (2, "stroke", "A"),
                          (1, "generate --seed=424242", "-")])
        self.assertEqual(listed["entries"][0]["cells"],
                         [[5, 6, self.seed_cell(5, 6), "tessaloam:water"],
                          [7, 8, self.seed_cell(7, 8), "tessaloam:water"]])
        # As log says them, each cell a row.
        logged = json.loads(run("log", "--format=json").stdout)["entries"]
        self.assertEqual(listed["entries"],
                         [dict(e, cells=[[c["x"], c["y"], c["from"], c["to"]] for c in e["cells"]])
                          for e in logged])

        def preview(at):
            status, _, data = self.server.post("/history/world", {"at": at})
            return status, json.loads(data)["picture"] if status == 200 else data

        first, last = preview(1), preview(3)
        self.assertEqual(first[0], 200)
        self.assertTrue(first[1].startswith("data:image/png;base64,"))
        self.assertNotEqual(first, last)
        self.assertNotEqual(preview(2), last)
        self.assertEqual(preview(4)[0], 404)
        # The world before the first entry was no world: nothing to draw.
        self.assertEqual(preview(0)[0], 404)
        for body in [{}, {"at": -1}, {"at": "1"}, {"at": 1, "page": ""}, "1"]:
            with self.subTest(body=body):
                self.assertEqual(self.server.post("/at", body)[0], 400)
                self.assertEqual(self.server.post("/history/world", body)[0], 400)
        self.assertEqual(self.server.post("/at", {"at": 9, "page": "A"})[0], 409)
        self.assertEqual(self.server.post("/at", {"at": 1}, **{"X-Tessaloam": None})[0], 403)
        self.assertEqual(read("world/map"), painted)
        # Back to the seed's world, as one entry that the page undoes.
        status, _, data = self.server.post("/at", {"at": 1, "page": "A"})
        self.assertEqual(status, 200, data)
        self.assertEqual(read("world/map"), seed_map)
        self.assertEqual((self.newest()["number"], self.newest()["what"]), (4, "generate --at=1"))
        self.assertEqual(preview(4), first)
        self.assertEqual(run("check", check=False).stdout, "")
        self.assertEqual(self.undo("A")[0], 200)
        self.assertEqual(read("world/map"), painted)
        self.assertEqual(run("check", check=False).stdout, "")

    def test_painted_cells_outlive_new_ids_and_check_holds_them_sound(self):
        # As touch leaves it: an empty record, not one that refuses every stroke.
        open("world/edits", "w").close()
        painted = [[3, 4, "tessaloam:stone"], [5, 6, "tessaloam:water"], [7, 45, "tessaloam:dirt"]]
        status, _, data = self.server.stroke(painted)
        self.assertEqual(status, 200, data)
        self.assertEqual(run("check", check=False).stdout, "")
        # Every id moves by one.
        text = read("mods/tessaloam")
        with open("mods/tessaloam", "w") as mod:
            mod.write("front #123456\n" + text)
        record = read("world/edits")
        run("generate")
        edited = [line.split() for line in read("world/map").splitlines()]
        result = run("check", check=False)
        self.assertEqual((result.returncode, result.stdout), (0, ""))
        self.assertEqual(read("world/edits"), record)
        run("generate", "--no-edits")
        bare = [line.split() for line in read("world/map").splitlines()]
        ids = {line.split("\t")[1]: line.split("\t")[0] for line in run("nodes").stdout.splitlines()}
        self.assertEqual(ids["tessaloam:air"], "1")
        changed = {(x, y) for x in range(50) for y in range(50) if edited[x][y] != bare[x][y]}
        self.assertEqual(changed, {(x, y) for x, y, _ in painted})
        for x, y, name in painted:
            self.assertEqual(edited[x][y], ids[name])
        self.assertRegex(run("check", check=False).stdout, r"^world/edits:4: warning: column 3, ")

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
        self.assertEqual(sorted(os.listdir("world")), ["history", "map", "seed"])
        events.close()

    def test_a_stroke_that_arrives_while_it_stops_is_refused_and_writes_nothing(self):
        # The first read of the jobs' eventfd is the stop's own, once strokes are refused (no
        # request came before it, so the HTTP library has read none of its own): the shim holds
        # the stopping thread there while the connections' threads answer.
        self.server.process.kill()
        self.server.process.wait()
        self.server.process.stdout.close()
        self.server.process.stderr.close()
        os.mkfifo("../hold")
        self.server = Server(env={"LD_PRELOAD": FAULTS, "TESSALOAM_FAULTS": "read:1:0",
                                  "TESSALOAM_FAULT_NAMED": "eventfd",
                                  "TESSALOAM_FAULT_HOLD": os.path.abspath("../hold")})
        before = self.files()
        held = []
        # Opening the FIFO for writing returns once the held thread has opened it to wait.
        opener = threading.Thread(target=lambda: held.append(os.open("../hold", os.O_WRONLY)))
        opener.start()
        self.server.process.send_signal(signal.SIGTERM)
        opener.join(20)
        try:
            self.assertTrue(held, "the stop never reached its read of the jobs")
            status, _, data = self.server.stroke([[3, 4, "tessaloam:stone"]])
            self.assertEqual((status, data), (503, b"Service Unavailable: the server is stopping\n"))
        finally:
            if not held:
                # Lets the opener go, whatever became of the server.
                os.close(os.open("../hold", os.O_RDONLY | os.O_NONBLOCK))
                opener.join()
            for fd in held:
                os.close(fd)
        status, out, err = self.server.stop(signal.SIGTERM)
        self.assertEqual((status, out, err), (-signal.SIGTERM, "", ""))
        self.assertEqual(self.files(), before)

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

    def threads(self):
        with open(f"/proc/{self.server.process.pid}/status") as status:
            return int(re.search(r"^Threads:\s+(\d+)$", status.read(), re.M).group(1))

    def test_a_page_that_leaves_gives_its_thread_back_before_any_keep_alive(self):
        staying = Events(self.server)
        staying.next("world")
        rest = self.threads()
        # Opened later, so that its keep-alive would come after the staying page's.
        time.sleep(0.5)
        leaving = Events(self.server)
        leaving.next("world")
        self.assertEqual(self.threads(), rest + 1)
        leaving.close()
        deadline = time.monotonic() + 60
        while self.threads() > rest and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertEqual(self.threads(), rest)
        # Had the thread waited for news or its keep-alive to see the page gone, the page that
        # stays would have heard its own keep-alive by now.
        while select.select([staying.socket], [], [], 0)[0]:
            data = staying.socket.recv(65536)
            if not data:
                break
            staying.buffer += data
        self.assertNotIn(b"keep-alive", staying.buffer)
        staying.close()

    def test_an_idle_page_hears_a_keep_alive_and_then_the_news(self):
        events = Events(self.server)
        events.next("world")
        # Every 20 s: a comment, which a page ignores, and the stream goes on.
        events.read_until(b": keep-alive\n\n", 60)
        self.assertEqual(self.server.stroke([[3, 4, "tessaloam:stone"]])[0], 200)
        self.assertEqual(events.next("world")["what"], "1 cell changed.")
        events.close()

    def test_json_in_any_case_and_with_a_charset_of_utf_8_is_a_stroke(self):
        for x, kind in enumerate(["application/json", "Application/JSON",
                                  "application/json; charset=utf-8",
                                  'application/json;charset="UTF-8"',
                                  "application/json ; charset=utf-8 "]):
            with self.subTest(kind):
                status, _, data = self.server.change(
                    json.dumps({"seed": SEED, "cells": [[x, 0, "tessaloam:stone"]]}),
                    **{"Content-Type": kind})
                self.assertEqual(status, 200, data)
        self.assertEqual(read("world/edits").count("tessaloam:stone"), 5)

    def test_a_request_framed_two_ways_is_refused_and_its_connection_closed(self):
        s = self.server
        head = (f"Host: {s.host}\r\nCookie: {s.cookie}\r\nOrigin: http://{s.host}\r\n"
                "X-Tessaloam: 1\r\nContent-Type: application/json\r\n")
        stroke = json.dumps({"seed": SEED, "cells": [[7, 7, "tessaloam:stone"]]})
        other = stroke.replace("[7, 7", "[7, 8")
        n = len(stroke)
        cases = [
            # what, request, status, whether the connection stays open
            ("Content-Length and Transfer-Encoding",
             f"POST /stroke HTTP/1.1\r\n{head}Content-Length: {n}\r\n"
             f"Transfer-Encoding: chunked\r\n\r\n{n:x}\r\n{stroke}\r\n0\r\n\r\n", 400, False),
            ("Transfer-Encoding and Content-Length",
             f"POST /stroke HTTP/1.1\r\n{head}Transfer-Encoding: chunked\r\n"
             f"Content-Length: {n}\r\n\r\n{n:x}\r\n{stroke}\r\n0\r\n\r\n", 400, False),
            ("two Content-Length values",
             f"POST /stroke HTTP/1.1\r\n{head}Content-Length: {n}\r\n"
             f"Content-Length: {n - 1}\r\n\r\n{stroke}", 400, False),
            ("a list of Content-Length values",
             f"POST /stroke HTTP/1.1\r\n{head}Content-Length: {n}, {n - 1}\r\n\r\n{stroke}",
             400, False),
            ("two Host headers", f"GET / HTTP/1.1\r\nHost: {s.host}\r\n{head}\r\n", 400, False),
            ("two Host headers, the other first",
             f"GET / HTTP/1.1\r\nHost: attacker.example\r\n{head}\r\n", 400, False),
            ("one Content-Length said twice",
             f"POST /stroke HTTP/1.1\r\n{head}Content-Length: {n}\r\nContent-Length: {n}\r\n\r\n"
             f"{stroke}", 200, True),
            ("a chunked stroke",
             f"POST /stroke HTTP/1.1\r\n{head}Transfer-Encoding: chunked\r\n\r\n"
             f"{n:x}\r\n{other}\r\n0\r\n\r\n", 200, True),
        ]
        for what, raw, status, stays in cases:
            with self.subTest(what):
                answer, closed = exchange(s, raw.encode())
                self.assertTrue(answer.startswith(f"HTTP/1.1 {status} ".encode()), answer)
                self.assertEqual(closed, not stays, answer)
        self.assertEqual(read("world/edits").count("tessaloam:stone"), 2)

    def test_a_client_that_expects_100_continue_hears_it_only_once_let_in(self):
        s = self.server
        origin = f"Origin: http://{s.host}\r\nX-Tessaloam: 1\r\nContent-Type: application/json\r\n"
        body = json.dumps({"seed": SEED, "cells": [[8, 8, "tessaloam:water"]]}).encode()
        cases = [
            # what, headers, the first answer
            ("no token", f"Host: {s.host}\r\n{origin}Content-Length: {len(body)}\r\n", 403),
            ("another Host", f"Host: attacker.example:{s.port}\r\nCookie: {s.cookie}\r\n{origin}"
             f"Content-Length: {len(body)}\r\n", 403),
            ("no Origin", f"Host: {s.host}\r\nCookie: {s.cookie}\r\nX-Tessaloam: 1\r\n"
             f"Content-Length: {len(body)}\r\n", 403),
            ("a body past the cap", f"Host: {s.host}\r\nCookie: {s.cookie}\r\n{origin}"
             f"Content-Length: {BODY_MAX + 1}\r\n", 413),
            ("let in", f"Host: {s.host}\r\nCookie: {s.cookie}\r\n{origin}"
             f"Content-Length: {len(body)}\r\n", 100),
        ]
        before = self.files()
        for what, headers, status in cases:
            with self.subTest(what):
                connection = socket.create_connection((s.address.strip("[]"), s.port), 10)
                try:
                    connection.sendall(f"POST /stroke HTTP/1.1\r\n{headers}"
                                       "Expect: 100-continue\r\n\r\n".encode())
                    first = read_head(connection)
                    self.assertTrue(first.startswith(f"HTTP/1.1 {status} ".encode()), first)
                    if status == 100:
                        connection.sendall(body)
                        self.assertTrue(read_head(connection).startswith(b"HTTP/1.1 200 "))
                finally:
                    connection.close()
        self.assertNotEqual(self.files()["map"], before["map"])
        self.assertIn("8 8 tessaloam:water", read("world/edits"))

    def test_a_client_that_dribbles_its_headers_is_dropped_in_their_time(self):
        server = Server(env={"TESSALOAM_SERVE_HEADER_SECONDS": "2"})
        try:
            start = f"GET / HTTP/1.1\r\nHost: {server.host}\r\nCookie: {server.cookie}\r\n"
            # One byte every quarter of a second: never quiet for long, and 15 s in all.
            dribbler = socket.create_connection(("127.0.0.1", server.port), 10)
            dribbler.sendall(f"{start}X-Slow: ".encode())
            silent = socket.create_connection(("127.0.0.1", server.port), 10)
            silent.sendall(start.encode())
            dropped = False
            for _ in range(60):
                time.sleep(0.25)
                try:
                    dribbler.sendall(b"a")
                except (BrokenPipeError, ConnectionResetError):
                    dropped = True
                    break
                if select.select([dribbler], [], [], 0)[0]:
                    dropped = True
                    break
            self.assertTrue(dropped, "a client dribbling its headers for 15 s kept its slot")
            try:
                self.assertEqual(dribbler.recv(100), b"")
            except ConnectionResetError:
                pass
            self.assertTrue(select.select([silent], [], [], 10)[0])
            self.assertEqual(silent.recv(100), b"")
            # Slow, but done within the time: answered.
            slow = socket.create_connection(("127.0.0.1", server.port), 10)
            for part in (start[:10], start[10:], "\r\n"):
                slow.sendall(part.encode())
                time.sleep(0.1)
            self.assertTrue(read_head(slow).startswith(b"HTTP/1.1 200 "))
            # The next request on the same connection has its own time, and no more.
            while not slow.recv(65536).endswith(b"</html>\n"):
                pass
            slow.sendall(start.encode())
            self.assertTrue(select.select([slow], [], [], 10)[0])
            self.assertEqual(slow.recv(100), b"")
            slow.close()
            dribbler.close()
            silent.close()
            # A page that follows the world has sent its headers long ago, and keeps following.
            events = Events(server)
            events.next("world")
            time.sleep(3)
            status, _, data = server.stroke([[0, 0, "tessaloam:stone"]])
            self.assertEqual(status, 200, data)
            self.assertEqual(events.next("world")["what"], "1 cell changed.")
            events.close()
        finally:
            server.process.kill()
            server.process.wait()
            server.process.stdout.close()
            server.process.stderr.close()

    def test_the_owner_is_served_while_dribbling_clients_take_every_slot(self):
        s = self.server
        start = f"GET / HTTP/1.1\r\nHost: {s.host}\r\nX-Slow: ".encode()
        dribblers = []
        dropped = 0

        def dribble():
            nonlocal dropped
            for i, client in enumerate(dribblers):
                try:
                    if select.select([client], [], [], 0)[0] and client.recv(100) == b"":
                        raise ConnectionResetError
                    client.sendall(b"a")
                except OSError:
                    dropped += 1
                    client.close()
                    dribblers[i] = socket.create_connection(("127.0.0.1", s.port), 10)
                    dribblers[i].sendall(start)

        try:
            # More than the server keeps open and more than its library would take at all.
            for _ in range(850):
                client = socket.create_connection(("127.0.0.1", s.port), 10)
                client.sendall(start)
                dribblers.append(client)
            for round in range(4):
                dribble()
                status, _, page = s.request("GET", "/")
                self.assertEqual(status, 200, round)
                self.assertTrue(page.startswith(b"<!DOCTYPE html>"))
                status, _, data = s.stroke([[round, 9, "tessaloam:stone"]])
                self.assertEqual(status, 200, data)
            self.assertGreater(dropped, 0, "the slots were never all taken")
        finally:
            for client in dribblers:
                client.close()

    def test_connections_that_closed_leave_their_slots(self):
        s = self.server
        for _ in range(640):
            status, _, _ = s.request("HEAD", "/")
            self.assertEqual(status, 200)
        # Had the closed ones kept their slots, the newcomer would push the waiting one out.
        waiting = socket.create_connection(("127.0.0.1", s.port), 10)
        waiting.sendall(f"GET / HTTP/1.1\r\nHost: {s.host}\r\n".encode())
        time.sleep(0.5)
        newcomer = socket.create_connection(("127.0.0.1", s.port), 10)
        time.sleep(0.5)
        waiting.sendall(f"Cookie: {s.cookie}\r\n\r\n".encode())
        self.assertTrue(read_head(waiting).startswith(b"HTTP/1.1 200 "))
        waiting.close()
        newcomer.close()

    def test_two_servers_are_used_side_by_side_from_one_cookie_jar(self):
        os.chdir("..")
        run("new", "v")
        os.chdir("v")
        run("generate", "--seed", str(SEED))
        second = Server()
        try:
            jar = http.cookiejar.CookieJar()
            browser = urllib.request.build_opener(urllib.request.HTTPCookieProcessor(jar))
            for server in (self.server, second):
                with browser.open(server.url.strip(), timeout=10) as page:
                    self.assertEqual(page.status, 200)
            self.assertEqual(len(jar), 2)
            for x, server in enumerate((self.server, second, self.server)):
                with browser.open(f"http://{server.host}/", timeout=10) as page:
                    self.assertEqual(page.status, 200)
                stroke = urllib.request.Request(
                    f"http://{server.host}/stroke", method="POST",
                    data=json.dumps({"seed": SEED, "cells": [[x, 1, "tessaloam:stone"]]}).encode(),
                    headers={"Origin": f"http://{server.host}", "X-Tessaloam": "1",
                             "Content-Type": "application/json"})
                with browser.open(stroke, timeout=10) as answer:
                    self.assertEqual(answer.status, 200)
            self.assertEqual(read("world/edits").count("tessaloam:stone"), 1)
            self.assertEqual(read("../w/world/edits").count("tessaloam:stone"), 2)
        finally:
            second.process.kill()
            second.process.wait()
            second.process.stdout.close()
            second.process.stderr.close()

    def test_a_server_on_every_address_answers_to_the_machine_s_names(self):
        for every, family in (("0.0.0.0", socket.AF_INET), ("::", socket.AF_INET6)):
            with self.subTest(every):
                if family == socket.AF_INET6 and not socket.has_ipv6:
                    self.skipTest("no IPv6")
                server = Server(f"--bind={every}")
                try:
                    self.assertNotIn(server.address, ("0.0.0.0", "[::]"))
                    loopback = "127.0.0.1" if family == socket.AF_INET else "[::1]"
                    hosts = [server.host, f"localhost:{server.port}",
                             f"{socket.gethostname()}:{server.port}",
                             f"{socket.gethostname().upper()}:{server.port}",
                             f"{loopback}:{server.port}"]
                    for host in hosts:
                        status, _, data = server.request("GET", "/", host=host)
                        self.assertEqual(status, 200, (host, data))
                    for host in (f"attacker.example:{server.port}", server.address,
                                 f"{socket.gethostname()}:{server.port + 1}"):
                        status, _, _ = server.request("GET", "/", host=host)
                        self.assertEqual(status, 403, host)
                    _, _, err = server.stop()
                    self.assertIn(f"warning: {every if family == socket.AF_INET else '[::]'} "
                                  "is not a loopback address", err)
                finally:
                    if server.process.poll() is None:
                        server.process.kill()
                        server.process.wait()
                    server.process.stdout.close()
                    server.process.stderr.close()

    def test_a_server_on_every_address_learns_an_address_gained_while_it_serves(self):
        # In a network namespace of its own, where an interface can be added as a container's
        # veth is, without touching the machine's.
        if (os.geteuid() != 0 or not shutil.which("unshare") or not shutil.which("ip") or
                subprocess.run(["unshare", "--net", "true"], capture_output=True).returncode):
            self.skipTest("no network namespace of its own (needs root and unshare)")
        server = Server("--bind=0.0.0.0", wrapper=[
            "unshare", "--net", "sh", "-c", 'ip link set lo up && exec "$0" "$@"'])
        gained = f"198.51.100.7:{server.port}"
        seen = {}

        def inside():
            # setns moves this thread alone, and the commands it starts, into the server's.
            libc = ctypes.CDLL(None, use_errno=True)
            namespace = os.open(f"/proc/{server.process.pid}/ns/net", os.O_RDONLY)
            try:
                if libc.setns(namespace, 0x40000000) != 0:  # CLONE_NEWNET
                    seen["error"] = os.strerror(ctypes.get_errno())
                    return
            finally:
                os.close(namespace)
            seen["before"] = server.request("GET", "/", host=gained)[0]
            for command in (["ip", "link", "add", "gained", "type", "veth", "peer", "name", "peer"],
                            ["ip", "address", "add", "198.51.100.7/24", "dev", "gained"],
                            ["ip", "link", "set", "gained", "up"]):
                subprocess.run(command, check=True, capture_output=True)
            # Read again at most once a second: asked until it is learned.
            deadline = time.monotonic() + 20
            status = seen["before"]
            while status != 200 and time.monotonic() < deadline:
                time.sleep(0.1)
                status = server.request("GET", "/", host=gained)[0]
            seen["after"] = status
            seen["stranger"] = server.request("GET", "/", host=f"attacker.example:{server.port}")[0]
            seen["gained on another port"] = server.request(
                "GET", "/", host=f"198.51.100.7:{server.port + 1}")[0]

        try:
            thread = threading.Thread(target=inside)
            thread.start()
            thread.join(60)
            self.assertNotIn("error", seen)
            self.assertEqual(seen, {"before": 403, "after": 200, "stranger": 403,
                                    "gained on another port": 403})
        finally:
            server.process.kill()
            server.process.wait()
            server.process.stdout.close()
            server.process.stderr.close()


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
    TESSALOAM, FAULTS = sys.argv[1:3]
    del sys.argv[1:3]
    unittest.main()
