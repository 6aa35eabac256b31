#!/usr/bin/python3
"""A stroke's save as the server's keeper makes it (save_stroke, the save without the server),
in a temporary working directory: killed after each of its calls in turn, and raced against
tessaloam generate writing the same world.

    stroke_test.py TESSALOAM SAVE_STROKE FAULTS WORLDGEN
"""
import fcntl
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve_test  # noqa: E402  tessaloam as a process
from serve_test import run  # noqa: E402

SAVE_STROKE = FAULTS = WORLDGEN = FIXED_CLOCK = ""
SEED = 424242
OTHER_SEED = 17


def save(cells, seed=SEED, more=(), **env):
    """Saves a stroke, and the strokes of more (each its cells) in the same commit, as strokes
    that arrive together are; env is given to the fault shim, which is preloaded when it is set.
    The clock is frozen, so that the history's entry of a stroke is the same in every run."""
    preload = {"LD_PRELOAD": f"{FAULTS} {FIXED_CLOCK}" if env else FIXED_CLOCK,
               "TESSALOAM_TEST_TIME": "1798970700", **env}
    bodies = [json.dumps({"seed": seed, "cells": stroke}) for stroke in (cells, *more)]
    return subprocess.run([SAVE_STROKE, *bodies], capture_output=True, text=True, timeout=60,
                          env=dict(os.environ, **preload))


def read(path):
    try:
        with open(path) as file:
            return file.read()
    except FileNotFoundError:
        return None


def world():
    """The world's files as they are, by name."""
    return {name: read(os.path.join("world", name)) for name in sorted(os.listdir("world"))}


def put_back(files):
    shutil.rmtree("world")
    os.mkdir("world")
    for name, text in files.items():
        with open(os.path.join("world", name), "w") as file:
            file.write(text)


def grid(text):
    return [line.split() for line in text.splitlines()]


FIRST = [[3, 4, "tessaloam:stone"], [5, 6, "tessaloam:water"]]
SECOND = [[7, 8, "tessaloam:dirt"], [3, 4, "tessaloam:water"]]
# Saved with FIRST in one commit: it paints over one of its cells.
BESIDE = [[5, 6, "tessaloam:dirt"], [9, 9, "tessaloam:stone"]]


class StrokeTest(unittest.TestCase):
    def setUp(self):
        self.previous = os.getcwd()
        self.directory = tempfile.TemporaryDirectory()
        os.chdir(self.directory.name)
        run("new", "w")
        os.chdir("w")
        run("generate", "--seed", str(SEED))

    def tearDown(self):
        os.chdir(self.previous)
        self.directory.cleanup()

    def outcome(self, start, *strokes):
        """The world's files after these strokes on the world start."""
        put_back(start)
        for cells in strokes:
            result = save(cells)
            self.assertEqual(result.returncode, 0, result.stderr)
        return world()

    def test_a_save_killed_after_any_of_its_calls_leaves_a_world_that_the_next_finishes(self):
        on_record = self.outcome(world(), [[1, 1, "tessaloam:dirt"]])
        renames = {}
        for what, start, saved in [("the first stroke", world(), [FIRST]),
                                   ("a stroke on a record", on_record, [FIRST]),
                                   ("two strokes in one commit", on_record, [FIRST, BESIDE])]:
            with self.subTest(what):
                # Strokes committed together leave what they leave one after the other.
                before, after = start, self.outcome(start, *saved)
                # Each call of the save: what follows the mark that save_stroke opens.
                put_back(start)
                log = os.path.abspath("../calls")
                if os.path.exists(log):
                    os.remove(log)
                self.assertEqual(save(saved[0], more=saved[1:], TESSALOAM_FAULT_LOG=log).returncode, 0)
                lines = [line.split("\t") for line in read(log).splitlines()]
                begins = next(i for i, line in enumerate(lines)
                              if line[4].endswith("/.stroke-begins"))
                calls = [(line[0], line[1]) for line in lines[begins + 1:]]
                self.assertIn("rename", [function for function, _ in calls])
                # Two strokes in one commit rename each file once, as one stroke does.
                renames[what] = [function for function, _ in calls].count("rename")
                self.assertEqual(renames[what], renames["the first stroke"])
                ends = {"before": self.outcome(before, SECOND), "after": self.outcome(after, SECOND)}
                left = 0
                for function, ordinal in calls:
                    put_back(start)
                    killed = save(saved[0], more=saved[1:],
                                  TESSALOAM_FAULTS=f"{function}:{ordinal}:0:9")
                    at = f"killed after {function} {ordinal}"
                    self.assertEqual(killed.returncode, -9, at)
                    # Every world file is whole: one of the world before or of the world after.
                    for name in set(before) | set(after):
                        self.assertIn(read(f"world/{name}"),
                                      {before.get(name), after.get(name)}, f"{at}: {name}")
                    checked = run("check", check=False)
                    if os.path.exists("world/.commit"):
                        left += 1
                        self.assertIn("world/.commit: warning: a stroke being saved was stopped",
                                      checked.stdout, at)
                        self.assertIn("the next stroke or `tessaloam generate` finishes it",
                                      checked.stdout, at)
                        self.assertNotIn("worldgen", checked.stdout, at)
                    again = save(SECOND)
                    self.assertEqual(again.returncode, 0, f"{at}: {again.stderr}")
                    # The stopped strokes are either all there or none, under the next one.
                    now = world()
                    self.assertIn(now, list(ends.values()),
                                  f"{at}: " + ", ".join(f"{name} is neither"
                                                        for name in now if all(
                                                            now[name] != end.get(name)
                                                            for end in ends.values())))
                    checked = run("check", check=False)
                    self.assertEqual((checked.returncode, checked.stdout), (0, ""), at)
                # Some of the kills stop the commit itself, which the next save finishes.
                self.assertGreater(left, 0)

    def calls_of_save(self, cells):
        """The calls of a save of cells: (function, errno, file, other file) after the mark that
        save_stroke opens, files relative to the working directory."""
        log = os.path.abspath("../calls")
        if os.path.exists(log):
            os.remove(log)
        result = save(cells, TESSALOAM_FAULT_LOG=log)
        self.assertEqual(result.returncode, 0, result.stderr)
        root = os.path.realpath(".") + "/"
        lines = [line.split("\t") for line in read(log).splitlines()]
        begins = next(i for i, line in enumerate(lines) if line[4].endswith("/.stroke-begins"))
        return [(line[0], int(line[2]), *(name.removeprefix(root) for name in line[4:]))
                for line in lines[begins + 1:]]

    def test_a_stroke_s_files_are_on_the_disk_before_its_record_and_its_renames_before_it_ends(self):
        """What a power cut can take of a stroke's commit: a record on the disk names files
        that are whole there, and once the save has ended its renames are on the disk too. The
        renames share one sync of world/, since the record finishes them in any order."""
        on_record = self.outcome(world(), [[1, 1, "tessaloam:dirt"]])
        for what, start in [("the first stroke", None), ("a stroke on a record", on_record)]:
            with self.subTest(what):
                if start is not None:
                    put_back(start)
                calls = self.calls_of_save(FIRST)
                done = [(function, rest) for function, error, *rest in calls if error == 0]

                def at(function, *files):
                    return next(i for i, call in enumerate(done) if call == (function, list(files)))

                record = next(i for i, (function, rest) in enumerate(done)
                              if function == "rename" and rest[1:] == ["world/.commit"])
                # The record, the staged map and edits and the appended entries are whole on
                # the disk before the record is.
                placed = [i for i, (function, rest) in enumerate(done)
                          if function == "rename" and rest[1:] in (["world/map"], ["world/edits"])]
                self.assertEqual(len(placed), 2, done)
                for temporary in [done[i][1][0] for i in [record, *placed]]:
                    self.assertIn(("fsync", [temporary]), done[:record], temporary)
                self.assertLess(at("fdatasync", "world/history"), record)
                # The record's rename is on the disk before any file it names moves.
                syncs = [i for i, call in enumerate(done) if call == ("fsync", ["world"])]
                self.assertTrue(any(record < i < min(placed) for i in syncs), done)
                # One sync after the last rename, before the record goes and the save ends.
                after = [i for i in syncs if i > max(placed)]
                self.assertEqual(len(after), 1, done)
                self.assertLess(after[0], at("unlink", "world/.commit"))
                self.assertEqual([i for i in syncs if min(placed) < i < max(placed)], [])

    def test_a_save_whose_sync_or_rename_fails_leaves_a_world_that_the_next_finishes(self):
        """A failing disk at any sync or rename of the commit: the stroke is refused, its files
        each the old or the new, and the next stroke finds one of the two worlds whole."""
        start = self.outcome(world(), [[1, 1, "tessaloam:dirt"]])
        before, after = start, self.outcome(start, FIRST)
        ends = [self.outcome(before, SECOND), self.outcome(after, SECOND)]
        put_back(start)
        calls = self.calls_of_save(FIRST)
        counts = {}
        for function, *_ in calls:
            counts[function] = counts.get(function, 0) + 1
        failing = [(function, n) for function in ("fsync", "fdatasync", "rename")
                   for n in range(1, counts.get(function, 0) + 1)]
        self.assertGreater(len(failing), 6)
        for function, n in failing:
            at = f"{function} {n} failing"
            put_back(start)
            failed = save(FIRST, TESSALOAM_FAULTS=f"{function}:{n}:5")
            # Answered only once the commit is on the disk, which a failed sync does not say.
            self.assertEqual(failed.returncode, 1, at)
            for name in set(before) | set(after):
                self.assertIn(read(f"world/{name}"), {before.get(name), after.get(name)},
                              f"{at}: {name}")
            again = save(SECOND)
            self.assertEqual(again.returncode, 0, f"{at}: {again.stderr}")
            self.assertIn(world(), ends, at)
            checked = run("check", check=False)
            self.assertEqual((checked.returncode, checked.stdout), (0, ""), at)

    def test_a_record_that_a_power_cut_brings_back_after_its_files_went_is_finished(self):
        """The record's removal is not synced: a power cut can bring it back with its files in
        place, and those it replaced gone or back. The next stroke finishes it all the same."""
        start = self.outcome(world(), [[1, 1, "tessaloam:dirt"]])
        end = self.outcome(self.outcome(start, FIRST), SECOND)
        put_back(start)
        syncs = sum(1 for function, *_ in self.calls_of_save(FIRST) if function == "fsync")
        for replaced in ("back", "gone"):
            with self.subTest(replaced):
                put_back(start)
                # Stopped once every rename is on the disk, before the record is removed.
                killed = save(FIRST, TESSALOAM_FAULTS=f"fsync:{syncs}:0:9")
                self.assertEqual(killed.returncode, -9)
                self.assertTrue(os.path.exists("world/.commit"))
                if replaced == "gone":
                    for name in os.listdir("world"):
                        if name.endswith(".tmp"):
                            os.remove(os.path.join("world", name))
                again = save(SECOND)
                self.assertEqual(again.returncode, 0, again.stderr)
                self.assertEqual(world(), end)
                checked = run("check", check=False)
                self.assertEqual((checked.returncode, checked.stdout), (0, ""))

    def test_more_strokes_than_a_commit_holds_are_cut_back_whole_when_killed(self):
        """The next writer looks at so many entries of the history to cut back a commit that
        was not made: strokes past them go in a commit of their own."""
        entries = len(read("world/history").splitlines())
        strokes = [[[i % 50, i // 50, "tessaloam:stone"]] for i in range(300)]
        # Killed once the first commit's entries are appended, before its files are in place.
        killed = save(strokes[0], more=strokes[1:], TESSALOAM_FAULTS="fdatasync:1:0:9")
        self.assertEqual(killed.returncode, -9, killed.stderr)
        self.assertGreater(len(read("world/history").splitlines()), entries + 200)
        again = save(SECOND)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(len(read("world/history").splitlines()), entries + 1)
        checked = run("check", check=False)
        self.assertEqual((checked.returncode, checked.stdout), (0, ""))
        # Whole, they are all saved, in two commits.
        self.assertEqual(save(strokes[0], more=strokes[1:]).returncode, 0)
        self.assertEqual(len(read("world/history").splitlines()), entries + 301)
        self.assertEqual(run("check", check=False).stdout, "")

    def test_a_short_map_s_missing_cells_are_written_as_the_unknown_node(self):
        ids = {line.split("\t")[1]: line.split("\t")[0] for line in run("nodes").stdout.splitlines()}
        # Two rows of the fifty: the cells of the others hold no id.
        rows = read("world/map").splitlines(keepends=True)
        entries = "".join(rows[:2]).split()
        with open("world/map", "w") as file:
            file.write("".join(rows[:2]))
        result = save([[0, 0, "tessaloam:stone"]])
        self.assertEqual(result.returncode, 0, result.stderr)
        written = read("world/map").split()
        self.assertEqual(len(written), 2500)
        self.assertEqual(written[0], ids["tessaloam:stone"])
        self.assertEqual(written[1:100], entries[1:100])
        self.assertEqual(set(written[100:]), {ids["tessaloam:unknown"]})

    def test_strokes_and_generate_on_one_world_never_mix_a_seed_with_another_s_map(self):
        ids = {line.split("\t")[1]: line.split("\t")[0] for line in run("nodes").stdout.splitlines()}
        plain = {}
        for seed in (SEED, OTHER_SEED):
            run("generate", "--no-edits", "--seed", str(seed))
            plain[seed] = grid(read("world/map"))
        run("generate", "--seed", str(SEED))
        mixed = []

        def judge(files):
            """Why the files are no world, or None: the map must be the seed's world with the
            record's cells painted."""
            seed = int(files["seed"])
            expected = [row[:] for row in plain[seed]]
            record = (files.get("edits") or "").splitlines()
            if len(record) >= 3 and record[1] == f"seed {seed}":
                for line in record[3:]:
                    x, y, name = line.split(" ", 2)
                    expected[int(x)][int(y)] = ids[name]
            return None if grid(files["map"]) == expected else f"seed {seed}, another map"

        def look():
            # Under the world's lock, shared, as check and diff read it.
            descriptor = os.open("world", os.O_RDONLY | os.O_DIRECTORY)
            try:
                fcntl.flock(descriptor, fcntl.LOCK_SH)
                return {name: read(f"world/{name}") for name in ("seed", "map", "edits")}
            finally:
                os.close(descriptor)

        done = threading.Event()

        def generate():
            try:
                for i in range(60):
                    run("generate", "--seed", str((SEED, OTHER_SEED)[i % 2]))
            finally:
                done.set()

        def stroke():
            i = 0
            while not done.is_set():
                save([[i % 50, (i * 7) % 50, ("tessaloam:stone", "tessaloam:water")[i % 2]]],
                     seed=(SEED, OTHER_SEED)[i % 2])
                i += 1

        threads = [threading.Thread(target=generate)] + [threading.Thread(target=stroke)
                                                        for _ in range(3)]
        for thread in threads:
            thread.start()
        while not done.is_set():
            if (problem := judge(look())) is not None:
                mixed.append(problem)
        for thread in threads:
            thread.join()
        self.assertEqual(mixed, [])
        self.assertIsNone(judge(look()))


if __name__ == "__main__":
    serve_test.TESSALOAM, SAVE_STROKE, FAULTS, WORLDGEN, FIXED_CLOCK = sys.argv[1:6]
    del sys.argv[1:6]
    unittest.main()
