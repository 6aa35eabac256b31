#!/usr/bin/python3
"""The page of tessaloam serve in a real headless Chromium through WebDriver, the server running
as a process in a temporary working directory: painting by mouse and by keyboard, undo and redo,
world/map holding exactly the strokes, two windows that see each other's strokes, and a new
world or an edited mod shown in both without a reload.

    serve_page_test.py TESSALOAM SOURCE_DIR                 run the tests (exit 77: skipped)
    serve_page_test.py TESSALOAM SOURCE_DIR --screenshot OUT.png
                                                            photograph the live page
"""
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_test  # noqa: E402  the browser that the page's own test starts
import serve_test  # noqa: E402  the server as a process

SEED = 424242


def ids():
    return {line.split("\t")[1]: line.split("\t")[0]
            for line in serve_test.run("nodes").stdout.splitlines()}


def cells():
    return [line.split() for line in serve_test.read("world/map").splitlines()]


# How long a wait may take before the test calls it a hang: a guard for a loaded machine, where
# Chromium, the server and check's runs share the CPUs with other tests, never a measure.
HANG_GUARD = 20.0


def wait(condition, what, timeout=HANG_GUARD, seen=None):
    """condition's value once it holds; seen tells, when it never does, what there was instead."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            instead = f"; instead: {seen()!r}" if seen is not None else ""
            raise AssertionError(f"not within {timeout} s: {what}{instead}")
        time.sleep(0.02)


# Before the page's script: the world's news from the event stream, or the answers to strokes,
# held while holding says so and handed on by release(WHAT), to put them in either order; and
# the server out of reach for strokes while holding.unreachable.
HOLD = """
window.holding = { world: false, answers: false, unreachable: false };
window.held = { world: [], answers: [], answered: 0, heard: 0, worlds: 0 };
window.release = (what) => {
  holding[what] = false;
  for (const go of held[what].splice(0)) go();
};
document.addEventListener("tessaloam:world", () => held.worlds++);
const listen = EventSource.prototype.addEventListener;
EventSource.prototype.addEventListener = function (type, listener, options) {
  if (type !== "world") return listen.call(this, type, listener, options);
  return listen.call(this, type, (event) => {
    held.heard++;
    if (holding.world) held.world.push(() => listener(event));
    else listener(event);
  }, options);
};
const plainFetch = window.fetch;
window.fetch = function (resource, init) {
  if (resource === "/stroke" && holding.unreachable)
    return Promise.reject(new TypeError("held unreachable"));
  const answer = plainFetch.call(this, resource, init);
  if (resource !== "/stroke") return answer;
  return answer.then((response) => new Promise((resolve) => {
    held.answered++;
    if (holding.answers) held.answers.push(() => resolve(response));
    else resolve(response);
  }));
};
"""


class ServePageTest(unittest.TestCase):
    def setUp(self):
        self.previous = os.getcwd()
        self.directory = serve_test.tempfile.TemporaryDirectory()
        os.chdir(self.directory.name)
        serve_test.run("new", "w")
        os.chdir("w")
        serve_test.run("generate", "--seed", str(SEED))
        self.server = serve_test.Server()
        self.browsers = []

    def tearDown(self):
        for browser in self.browsers:
            browser.close()
        if self.server.process.poll() is None:
            self.server.process.kill()
            self.server.process.wait()
        self.server.process.stdout.close()
        self.server.process.stderr.close()
        os.chdir(self.previous)
        self.directory.cleanup()

    def open(self, before=None):
        """A window on the server's page; before is a script that runs before the page's own."""
        browser = page_test.Browser(os.path.join(self.directory.name, f"profile{len(self.browsers)}"),
                                    width=1400, height=1300)
        self.browsers.append(browser)
        if before is not None:
            browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                           {"source": before})
        browser.driver.get(self.server.url.strip())
        wait(lambda: browser.driver.execute_script(
            "return document.getElementById('status') !== null"), "the live script")
        return browser

    def legendRow(self, browser, name):
        # At once, since an update replaces the legend's rows.
        row = browser.driver.execute_script("""
            for (const row of document.getElementById("legend").tBodies[0].rows)
              if (row.cells[2].textContent === arguments[0]) return row;
            return null;""", name)
        if row is None:
            raise AssertionError(f"no legend row {name}")
        return row

    def choose(self, browser, name):
        """Clicks the node's legend row, again if an update replaced it in between."""
        from selenium.common.exceptions import StaleElementReferenceException

        for _ in range(20):
            try:
                self.legendRow(browser, name).click()
                return
            except StaleElementReferenceException:
                time.sleep(0.05)
        raise AssertionError(f"the row of {name} never stayed")

    def clickCell(self, browser, x, y, click=True):
        from selenium.webdriver.common.action_chains import ActionChains

        picture = browser.driver.find_element("id", "picture")
        size = picture.size["width"]
        # Offsets from the element's centre.
        chain = ActionChains(browser.driver).move_to_element_with_offset(
            picture, int((x + 0.5) * size / 50 - size / 2), int((y + 0.5) * size / 50 - size / 2))
        (chain.click() if click else chain).perform()

    def keys(self, browser, *keys):
        from selenium.webdriver.common.action_chains import ActionChains

        chain = ActionChains(browser.driver)
        for key in keys:
            chain = chain.send_keys(key)
        chain.perform()

    def chord(self, browser, modifiers, key):
        from selenium.webdriver.common.action_chains import ActionChains

        chain = ActionChains(browser.driver)
        for modifier in modifiers:
            chain = chain.key_down(modifier)
        chain = chain.send_keys(key)
        for modifier in reversed(modifiers):
            chain = chain.key_up(modifier)
        chain.perform()

    def redoable(self, browser):
        """Once the page says that its undo is saved, which it does when it shows the world
        undone."""
        wait(lambda: browser.driver.find_element("id", "redo").is_enabled(), "a stroke to redo")
        self.told(browser, lambda text: text.startswith("Undone: "), "the undo said")

    def status(self, browser):
        return browser.driver.find_element("id", "status").text

    def told(self, browser, expected, what):
        """Waits for the status line to read expected, or to pass it where it is a test."""
        holds = expected if callable(expected) else lambda text: text == expected
        wait(lambda: holds(self.status(browser)), what, seen=lambda: self.status(browser))

    def test_paint_by_mouse_and_keyboard_undo_redo_and_another_window_sees_it(self):
        from selenium.webdriver.common.keys import Keys

        first, second = self.open(), self.open()
        node = ids()
        before = cells()
        # Every node of the mods is a brush, those the world lacks too.
        names = [row.find_elements("css selector", "td")[2].text
                 for row in first.driver.find_elements("css selector", "#legend tbody tr")]
        self.assertEqual(names, sorted(node, key=lambda name: int(node[name])))

        self.choose(first, "tessaloam:stone")
        self.assertIn("tessaloam:stone", first.driver.find_element("id", "brush").text)
        self.clickCell(first, 3, 4)
        wait(lambda: cells()[3][4] == node["tessaloam:stone"], "the click painted x 3, y 4")
        self.told(second, "1 cell changed.", "the other window told")

        # By keyboard: the legend row by Enter, the cell by the arrows and Space.
        row = self.legendRow(first, "tessaloam:water")
        first.driver.execute_script("arguments[0].focus()", row)
        self.keys(first, Keys.ENTER)
        first.driver.execute_script("document.getElementById('picture').focus()")
        # From the cell clicked, x 3, y 4.
        self.keys(first, Keys.HOME, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.ARROW_UP,
                  Keys.ARROW_UP, Keys.ARROW_UP, Keys.SPACE)
        wait(lambda: cells()[2][1] == node["tessaloam:water"], "Space painted x 2, y 1")
        expected = [column[:] for column in before]
        expected[3][4] = node["tessaloam:stone"]
        expected[2][1] = node["tessaloam:water"]
        self.assertEqual(cells(), expected)

        # Undo and redo, by the keys and by the buttons.
        self.chord(first, [Keys.CONTROL], "z")
        wait(lambda: cells()[2][1] == before[2][1], "Ctrl+Z undid the last stroke")
        self.assertEqual(cells()[3][4], node["tessaloam:stone"])
        self.redoable(first)
        self.chord(first, [Keys.CONTROL, Keys.SHIFT], "z")
        wait(lambda: cells()[2][1] == node["tessaloam:water"], "Ctrl+Shift+Z redid it")
        wait(lambda: first.driver.find_element("id", "undo").is_enabled(), "undoable")
        first.driver.find_element("id", "undo").click()
        wait(lambda: cells()[2][1] == before[2][1], "the Undo button")
        self.redoable(first)
        self.chord(first, [Keys.CONTROL], "y")
        wait(lambda: cells()[2][1] == node["tessaloam:water"], "Ctrl+Y redid it")
        first.driver.find_element("id", "undo").click()
        wait(lambda: cells()[2][1] == before[2][1], "undone again")
        first.driver.find_element("id", "undo").click()
        wait(lambda: cells() == before, "every stroke undone")
        # The map is renamed first, the record right after it.
        wait(lambda: serve_test.read("world/edits") ==
             f"tessaloam edits\nseed {SEED}\nflowers no\n", "the record without edits")

        # The other window's picture and cells follow, and pointing says what is there now.
        self.choose(second, "tessaloam:stone")
        self.clickCell(second, 10, 10)
        wait(lambda: cells()[10][10] == node["tessaloam:stone"], "the second window painted")
        self.told(first, "1 cell changed.", "the first window told")
        self.clickCell(first, 10, 10, click=False)
        wait(lambda: "tessaloam:stone" in first.driver.find_element("id", "info").text,
             "the first window's info tells the new node")
        for browser in (first, second):
            self.assertEqual(browser.driver.get_log("browser"), [])

    def test_a_new_world_and_an_edited_mod_show_in_both_windows(self):
        first, second = self.open(), self.open()
        serve_test.run("generate", "--seed", "17")
        for browser in (first, second):
            wait(lambda: browser.driver.title == "Tessaloam 17", "the new world's title")
            self.told(browser, "A new world, seed 17.", "the status")
        text = serve_test.read("mods/tessaloam")
        colour = re.search(r"^stone (#[0-9a-f]{6})$", text, re.M).group(1)
        with open("mods/tessaloam", "w") as mod:
            mod.write(text.replace("stone " + colour, "stone #ff00ff"))
        for browser in (first, second):
            self.told(browser, lambda text: text.startswith("mods/tessaloam changed: 1 colour"),
                      "the mod's change told")
            self.assertEqual(self.legendRow(browser, "tessaloam:stone")
                             .find_elements("css selector", "td")[3].text, "#ff00ff")
        # The findings of check follow the files.
        with open("mods/tessaloam", "a") as mod:
            mod.write("broken")
        wait(lambda: "mods/tessaloam" in first.driver.find_element("id", "findings").text,
             "check's findings")

    def outlined(self, browser):
        """The cells the changes layer outlines, as (x, y)."""
        path = browser.driver.find_element("id", "differs").get_attribute("d") or ""
        return {(int(x), int(y)) for x, y in re.findall(r"M(\d+) (\d+)h1v1h-1z", path)}

    def test_the_changes_toggle_outlines_what_differs_from_the_seed_s_world_live(self):
        first, second = self.open(), self.open()
        node = ids()
        before = cells()
        painted = [(3, 4), (20, 2), (40, 25)]
        for x, y in painted:
            self.assertNotEqual(before[x][y], node["tessaloam:stone"])
        self.choose(first, "tessaloam:stone")
        for x, y in painted:
            self.clickCell(first, x, y)
        wait(lambda: all(cells()[x][y] == node["tessaloam:stone"] for x, y in painted),
             "the three cells painted")
        toggle = first.driver.find_element("id", "changes")
        self.assertEqual(toggle.get_attribute("aria-pressed"), "false")
        self.assertEqual(self.outlined(first), set())
        toggle.click()
        self.assertEqual(toggle.get_attribute("aria-pressed"), "true")
        wait(lambda: self.outlined(first) == set(painted), "exactly the three cells outlined")
        # The same cells as diff lists.
        listed = serve_test.run("diff", check=False).stdout.splitlines()
        self.assertEqual({(int(line.split()[0]), int(line.split()[1])) for line in listed},
                         set(painted))

        # Another page's stroke adds its cell while the toggle is on; painting a cell back to the
        # seed's node takes it off.
        self.choose(second, "tessaloam:stone")
        self.clickCell(second, 10, 12)
        wait(lambda: self.outlined(first) == set(painted) | {(10, 12)}, "the other page's cell")
        self.choose(second, next(name for name, id in node.items() if id == before[3][4]))
        self.clickCell(second, 3, 4)
        wait(lambda: self.outlined(first) == set(painted[1:]) | {(10, 12)},
             "the cell painted back is no change")

        # Off: nothing outlined, and a later stroke draws nothing until it is on again.
        self.keys(first, "c")
        self.assertEqual(toggle.get_attribute("aria-pressed"), "false")
        self.assertEqual(self.outlined(first), set())
        self.assertEqual(first.driver.get_log("browser"), [])

    def test_the_finder_lists_find_s_matches_says_its_errors_and_makes_a_match_the_world(self):
        from selenium.webdriver.common.keys import Keys

        browser = self.open()
        field = browser.driver.find_element("id", "where")
        # Typed, the tools' keys are text: "b", "l", "u", "g", "i" and "c" choose nothing.
        field.send_keys("pond in 20..")
        self.assertEqual(browser.driver.find_element("id", "tool-pencil")
                         .get_attribute("aria-pressed"), "true")
        field.send_keys(Keys.ENTER)
        error = browser.driver.find_element("id", "where-error")
        said = serve_test.run("find", "--where=pond in 20..", check=False).stderr
        wait(lambda: error.text != "", "the error under the field")
        # find's message, but for what stands before it on its first line, which the caret's
        # line gives up as well.
        prefix = "tessaloam: --where: "
        first, caret = said.split("\nusage:")[0].split("\n")
        self.assertEqual(error.get_attribute("textContent"),
                         first[len(prefix):] + "\n" + caret[len(prefix):])
        self.assertTrue(first.startswith(prefix) and caret.startswith(" " * len(prefix)), said)
        self.assertEqual(field.get_attribute("aria-invalid"), "true")

        field.clear()
        where = "abs(tree - pond) <= 3 and pond in 10..40"
        field.send_keys(where)
        browser.driver.find_element("id", "find").click()
        items = wait(lambda: browser.driver.find_elements("css selector", "#matches li"),
                     "the matches")
        self.assertEqual(error.get_attribute("textContent"), "")
        listed = serve_test.run("find", f"--where={where}", f"--from={SEED}",
                                "--limit=20").stdout.splitlines()
        shown = [item.find_element("css selector", "button").get_attribute("data-seed")
                 for item in items]
        self.assertEqual(shown, [line.split("\t")[0] for line in listed])
        picture = items[0].find_element("css selector", "img")
        wait(lambda: browser.driver.execute_script("return arguments[0].naturalWidth", picture)
             == 750, "the first match's picture drawn")

        # The third match made the world: the page follows, as for any new world.
        chosen = shown[2]
        items[2].find_element("css selector", "button").click()
        wait(lambda: browser.driver.title == f"Tessaloam {chosen}", "the chosen world shown")
        self.assertEqual(serve_test.read("world/seed"), chosen)
        self.assertIn(f"seed {chosen}", browser.driver.find_element("id", "find-status").text)
        # The page's change: its Undo puts the world before back.
        browser.driver.find_element("id", "undo").click()
        wait(lambda: browser.driver.title == f"Tessaloam {SEED}", "the world before shown")
        self.assertEqual(serve_test.read("world/seed"), str(SEED))
        # The browser logs the answer to the malformed condition, as it does any status of 400 up.
        self.assertEqual([entry for entry in browser.driver.get_log("browser")
                          if "status of 422" not in entry["message"]], [])

    def entries(self, browser):
        # Read in one go: the page redraws the list with each change, and an element read one
        # at a time may be gone before its text is.
        return browser.driver.execute_script(
            "return Array.from(document.querySelectorAll('#entries button'), b => b.innerText)")

    def marked(self, browser):
        return browser.driver.find_element("id", "entry-cells").get_attribute("d")

    def test_the_history_lists_the_strokes_marks_them_previews_one_and_goes_back(self):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys

        browser = self.open()
        node = ids()
        self.choose(browser, "tessaloam:stone")
        self.clickCell(browser, 3, 4)
        wait(lambda: cells()[3][4] == node["tessaloam:stone"], "the first stroke")
        first = serve_test.read("world/map")
        self.choose(browser, "tessaloam:water")
        self.clickCell(browser, 10, 12)
        wait(lambda: cells()[10][12] == node["tessaloam:water"], "the second stroke")
        painted = serve_test.read("world/map")
        shown = wait(lambda: len(self.entries(browser)) == 3 and self.entries(browser),
                     "the list follows the strokes", seen=lambda: self.entries(browser))
        self.assertEqual([text.split(" \u00b7 ")[0] for text in shown], ["3", "2", "1"])
        self.assertRegex(shown[0], r"^3 \u00b7 \d{4}-\d\d-\d\d \d\d:\d\d:\d\d \u00b7 "
                                   r"stroke \(this page\) \u00b7 1 cell$")
        self.assertTrue(shown[2].endswith(" \u00b7 generate --seed=424242 \u00b7 2500 cells"),
                        shown[2])
        self.assertEqual(browser.driver.find_element("id", "entries").get_attribute("aria-label"),
                         "Changes, newest first")

        # Pointed at, an entry's cells are outlined; by keyboard, focus does the same.
        buttons = browser.driver.find_elements("css selector", "#entries button")
        ActionChains(browser.driver).move_to_element(buttons[0]).perform()
        wait(lambda: self.marked(browser) == "M10 12h1v1h-1z", "the newest entry's cell marked")
        ActionChains(browser.driver).move_to_element(
            browser.driver.find_element("id", "history-title")).perform()
        wait(lambda: self.marked(browser) == "", "the mark gone with the pointer")
        browser.driver.execute_script("arguments[0].focus()", buttons[0])
        self.keys(browser, Keys.ARROW_DOWN)
        self.assertEqual(browser.driver.switch_to.active_element.get_attribute("data-number"), "2")
        wait(lambda: self.marked(browser) == "M3 4h1v1h-1z", "the focused entry's cell marked")

        # Enter previews the world after entry 2, the one the server draws of it.
        self.keys(browser, Keys.ENTER)
        picture = browser.driver.find_element("id", "history-picture")
        wait(lambda: picture.is_displayed(), "the preview shown")
        status, _, data = self.server.post("/history/world", {"at": 2})
        self.assertEqual(picture.get_attribute("src"), serve_test.json.loads(data)["picture"])
        self.assertIn("after entry 2", browser.driver.find_element("id", "preview-text").text)
        self.assertEqual(buttons[1].get_attribute("aria-current"), "true")
        self.keys(browser, Keys.ESCAPE)
        wait(lambda: not picture.is_displayed(), "Escape leaves the preview")
        self.assertEqual(serve_test.read("world/map"), painted)

        # Clicked, then made the world on disk: one entry more, which Undo takes back.
        browser.driver.find_elements("css selector", "#entries button")[1].click()
        wait(lambda: picture.is_displayed(), "the preview shown again")
        browser.driver.find_element("id", "go-back").click()
        wait(lambda: serve_test.read("world/map") == first, "entry 2's world on disk")
        wait(lambda: not picture.is_displayed(), "the preview left")
        newest = wait(lambda: len(self.entries(browser)) == 4 and self.entries(browser)[0],
                      "the new entry listed", seen=lambda: self.entries(browser))
        self.assertRegex(newest, r"^4 \u00b7 .* \u00b7 generate --at=2 \(this page\) \u00b7 1 cell$")
        self.assertEqual(serve_test.run("check", check=False).stdout, "")
        browser.driver.find_element("id", "undo").click()
        wait(lambda: serve_test.read("world/map") == painted, "Undo took it back")
        self.assertEqual(browser.driver.get_log("browser"), [])

    # The tools, each dragged or clicked from the first cell to the last: the cells each paints,
    # what it says while dragged and once saved, and one stroke that one undo takes back.
    def drag(self, browser, start, end):
        from selenium.webdriver.common.action_chains import ActionChains

        picture = browser.driver.find_element("id", "picture")
        size = picture.size["width"]

        def offset(cell):
            return (int((cell[0] + 0.5) * size / 50 - size / 2),
                    int((cell[1] + 0.5) * size / 50 - size / 2))
        chain = ActionChains(browser.driver, duration=0)
        chain.move_to_element_with_offset(picture, *offset(start)).click_and_hold()
        chain.move_to_element_with_offset(picture, *offset(end)).perform()
        said = browser.driver.find_element("id", "will").text
        preview = browser.driver.find_element("id", "preview").get_attribute("d")
        ActionChains(browser.driver).release().perform()
        return said, preview

    def test_each_tool_paints_its_cells_as_one_stroke(self):
        browser = self.open()
        node = ids()
        before = cells()
        air = {(x, y) for x in range(50) for y in range(50) if before[x][y] == node["tessaloam:air"]}

        def region(start):
            seen, todo = {start}, [start]
            while todo:
                x, y = todo.pop()
                for n in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)):
                    if n in air and n not in seen:
                        seen.add(n)
                        todo.append(n)
            return seen

        rectangle = {(x, y) for x in range(4, 10) for y in range(2, 6)}
        outline = {(x, y) for (x, y) in rectangle if x in (4, 9) or y in (2, 5)}
        # Bresenham's line from x 2, y 3 to x 13, y 7, as worked by hand.
        line = {(2, 3), (3, 3), (4, 4), (5, 4), (6, 4), (7, 5), (8, 5), (9, 6), (10, 6),
                (11, 6), (12, 7), (13, 7)}
        cases = [
            ("b", (5, 20), (45, 20), {(x, 20) for x in range(5, 46)}, "a stroke", None),
            ("l", (2, 3), (13, 7), line, "a line", "A line of 12 cells of tessaloam:stone."),
            ("u", (4, 2), (9, 5), outline, "a rectangle", "A rectangle of 16 cells of"),
            ("U", (4, 2), (9, 5), rectangle, "a filled rectangle",
             "A filled rectangle of 24 cells of"),
            ("g", (0, 0), (0, 0), region((0, 0)), "a fill", None),
        ]
        self.choose(browser, "tessaloam:stone")
        for key, start, end, painted, what, said in cases:
            self.keys(browser, key)
            told, preview = self.drag(browser, start, end)
            if said is not None:
                self.assertIn(said, told, key)
                self.assertEqual(len(re.findall("M", preview)), len(painted), key)
            expected = [column[:] for column in before]
            for x, y in painted:
                expected[x][y] = node["tessaloam:stone"]
            wait(lambda: cells() == expected, f"{what} painted its cells")
            self.told(browser, f"Painted: {what} of {len(painted)} cells of tessaloam:stone.",
                      f"{what} said")
            browser.driver.find_element("id", "undo").click()
            wait(lambda: cells() == before, f"{what} undone at once")
            self.told(browser, lambda text: text.startswith(f"Undone: {what} of"), "undone said")
            self.redoable(browser)
        self.assertEqual(browser.driver.get_log("browser"), [])

    def test_a_stroke_is_said_once_shown_whether_its_answer_or_its_world_comes_first(self):
        node = ids()
        for first, held, between in [
            ("the answer", "world", "The brush is tessaloam:stone."),
            ("the world", "answers", "1 cell changed."),
        ]:
            with self.subTest(first):
                browser = self.open(HOLD)
                driver = browser.driver
                self.choose(browser, "tessaloam:stone")
                # The stream's first news is the world the page was made with.
                wait(lambda: driver.execute_script("return held.heard === 1"), "the first news")
                driver.execute_script("holding[arguments[0]] = true", held)
                x = len(self.browsers)
                self.clickCell(browser, x, 4)
                wait(lambda: cells()[x][4] == node["tessaloam:stone"], "the stroke saved")
                wait(lambda: driver.execute_script(
                    "return held.answered === 1 && held.worlds + held.world.length === 1"),
                    "the answer and the world's news")
                self.told(browser, between, "what the page shows said")
                driver.execute_script("release(arguments[0])", held)
                self.told(browser, "Painted: a stroke of 1 cell of tessaloam:stone.",
                          "the stroke said")
                self.assertEqual(driver.get_log("browser"), [])

    def test_a_refusal_stays_said_when_an_earlier_strokes_world_comes(self):
        node = ids()
        browser = self.open(HOLD)
        driver = browser.driver
        self.choose(browser, "tessaloam:stone")
        wait(lambda: driver.execute_script("return held.heard === 1"), "the first news")
        driver.execute_script("holding.world = true")
        before = cells()[2][4]
        self.clickCell(browser, 1, 4)
        wait(lambda: driver.execute_script("return held.answered === 1 && held.world.length"),
             "the answer and the world's news")
        driver.execute_script("holding.unreachable = true")
        self.clickCell(browser, 2, 4)
        refused = "Not saved: the server cannot be reached."
        self.told(browser, refused, "the second stroke refused")
        driver.execute_script("release('world')")
        wait(lambda: driver.execute_script("return held.worlds === 1"), "the first stroke shown")
        self.assertEqual(self.status(browser), refused)
        self.assertEqual((cells()[1][4], cells()[2][4]), (node["tessaloam:stone"], before))

    def test_pick_and_alt_click_take_the_cells_node_as_the_brush(self):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys

        browser = self.open()
        node = ids()
        before = cells()
        stone = next((x, y) for x in range(50) for y in range(50)
                     if before[x][y] == node["tessaloam:stone"])
        dirt = next((x, y) for x in range(50) for y in range(50)
                    if before[x][y] == node["tessaloam:dirt"])
        self.keys(browser, "i")
        self.assertEqual(browser.driver.find_element("id", "tool-pick")
                         .get_attribute("aria-pressed"), "true")
        self.clickCell(browser, *stone, click=False)
        self.assertIn("makes tessaloam:stone the brush",
                      browser.driver.find_element("id", "will").text)
        self.clickCell(browser, *stone)
        self.assertEqual(browser.driver.find_element("id", "brush").text,
                         "Brush: tessaloam:stone.")
        self.assertEqual(self.status(browser), "The brush is tessaloam:stone.")
        self.assertEqual(cells(), before)
        selected = browser.driver.find_elements("css selector", "#legend tr[aria-selected=true]")
        self.assertEqual([row.find_elements("css selector", "td")[2].text for row in selected],
                         ["tessaloam:stone"])
        # Alt with the pencil picks and paints nothing.
        self.keys(browser, "b")
        self.clickCell(browser, *dirt, click=False)
        ActionChains(browser.driver).key_down(Keys.ALT).click().key_up(Keys.ALT).perform()
        self.assertEqual(browser.driver.find_element("id", "brush").text, "Brush: tessaloam:dirt.")
        # A stroke is in the history as soon as it is made, saved or not.
        self.assertFalse(browser.driver.find_element("id", "undo").is_enabled())
        self.assertEqual(cells(), before)

    def test_zoom_keeps_the_cell_under_the_pointer_and_the_grid_toggles(self):
        browser = self.open()
        driver = browser.driver
        width = lambda: driver.execute_script(
            "return document.getElementById('picture').getBoundingClientRect().width")
        base = width()
        cellAt = """
            const box = document.getElementById('picture').getBoundingClientRect();
            return [Math.floor((arguments[0] - box.left) * 50 / box.width),
                    Math.floor((arguments[1] - box.top) * 50 / box.height)];"""
        box = driver.execute_script(
            "return document.getElementById('picture').getBoundingClientRect().toJSON()")
        # A point a third of a cell into x 30, y 20.
        point = (box["left"] + (30 + 1 / 3) * box["width"] / 50,
                 box["top"] + (20 + 1 / 3) * box["height"] / 50)
        self.assertEqual(driver.execute_script(cellAt, *point), [30, 20])
        for level in (2, 3):
            driver.execute_script("""
                document.getElementById('picture').dispatchEvent(new WheelEvent('wheel',
                  {deltaY: -100, ctrlKey: true, clientX: arguments[0], clientY: arguments[1],
                   bubbles: true, cancelable: true}));""", *point)
            self.assertAlmostEqual(width(), level * base, delta=1)
            self.assertEqual(driver.execute_script(cellAt, *point), [30, 20], level)
        self.assertEqual(driver.find_element("id", "zoom").text, "3\u00d7")
        # Without Ctrl the wheel scrolls; +, - and the buttons stop at 8x and 1x.
        for _ in range(8):
            self.keys(browser, "+")
        self.assertAlmostEqual(width(), 8 * base, delta=1)
        for _ in range(9):
            driver.find_element("id", "zoom-out").click()
        self.assertAlmostEqual(width(), base, delta=1)
        self.assertEqual(self.status(browser), "Zoom 1\u00d7.")
        grid = lambda: driver.find_element("id", "gridlines").get_attribute("visibility")
        self.assertEqual(grid(), "hidden")
        self.keys(browser, "#")
        self.assertEqual(grid(), "visible")
        self.assertEqual(driver.find_element("id", "grid").get_attribute("aria-pressed"), "true")
        driver.find_element("id", "grid").click()
        self.assertEqual(grid(), "hidden")

    def test_the_keyboard_alone_chooses_paints_undoes_and_redoes(self):
        from selenium.webdriver.common.keys import Keys

        browser = self.open()
        driver = browser.driver
        node = ids()
        before = cells()
        # The fourth row of the legend, and the line tool.
        self.keys(browser, "4", "l")
        self.assertEqual(driver.find_element("id", "brush").text, "Brush: tessaloam:stone.")
        for _ in range(40):
            if driver.execute_script("return document.activeElement.id") == "picture":
                break
            self.keys(browser, Keys.TAB)
        else:
            raise AssertionError("Tab never reached the picture")
        # From x 0, y 0: a line from x 2, y 1 to x 6, y 1.
        self.keys(browser, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.ARROW_DOWN, Keys.SPACE,
                  *[Keys.ARROW_RIGHT] * 4)
        wait(lambda: "A line of 5 cells of tessaloam:stone." in
             driver.find_element("id", "will").text, "the line said before it is drawn")
        self.keys(browser, Keys.SPACE)
        expected = [column[:] for column in before]
        for x in range(2, 7):
            expected[x][1] = node["tessaloam:stone"]
        wait(lambda: cells() == expected, "the line painted")
        self.told(browser, "Painted: a line of 5 cells of tessaloam:stone.",
             "painted said")
        self.chord(browser, [Keys.CONTROL], "z")
        wait(lambda: cells() == before, "undone")
        self.told(browser, "Undone: a line of 5 cells of tessaloam:stone.",
             "undone said")
        self.chord(browser, [Keys.CONTROL], "y")
        wait(lambda: cells() == expected, "redone")
        self.told(browser, "Redone: a line of 5 cells of tessaloam:stone.",
             "redone said")
        # Escape drops a line begun; ? lists the keys.
        self.keys(browser, Keys.SPACE, Keys.ESCAPE, Keys.SPACE)
        self.keys(browser, "?")
        help = driver.find_element("id", "help")
        self.assertTrue(help.is_displayed())
        for key in ("B, L, U, Shift+U, G, I", "1 to 9", "Ctrl+wheel", "?"):
            self.assertIn(key, help.text)
        self.keys(browser, Keys.ESCAPE)
        self.assertFalse(help.is_displayed())
        self.assertEqual(cells(), expected)

    def test_dark_mode_follows_the_system(self):
        browser = self.open()
        driver = browser.driver
        background = "return getComputedStyle(document.querySelector(arguments[0])).backgroundColor"
        for scheme, colour in (("dark", "rgb(28, 28, 28)"), ("light", "rgb(255, 255, 255)")):
            driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                "features": [{"name": "prefers-color-scheme", "value": scheme}]})
            self.assertEqual(driver.execute_script(background, "body"), colour, scheme)
            self.assertEqual(driver.execute_script(background, "#toolbar"), colour, scheme)

    def test_the_layout_keeps_the_tools_in_view_and_shows_what_was_painted(self):
        browser = self.open()
        driver = browser.driver
        driver.set_window_size(1100, 1000)
        self.choose(browser, "tessaloam:water")
        chosen = self.legendRow(browser, "tessaloam:water")
        other = self.legendRow(browser, "tessaloam:air")
        style = ("const s = getComputedStyle(arguments[0]);"
                 "return [s.boxShadow, s.backgroundColor, s.fontWeight];")
        marked, plain = (driver.execute_script(style, row) for row in (chosen, other))
        self.assertTrue(all(a != b for a, b in zip(marked, plain)), (marked, plain))
        from selenium.webdriver.common.actions.action_builder import ActionBuilder

        # At the cell's place in the window, scrolled nowhere.
        picture = driver.find_element("id", "picture")
        box = driver.execute_script("return arguments[0].getBoundingClientRect().toJSON()", picture)
        x = int(box["left"] + 25.5 * box["width"] / 50)
        y = int(box["top"] + 5.5 * box["height"] / 50)
        actions = ActionBuilder(driver)
        actions.pointer_action.move_to_location(x, y).click()
        actions.perform()
        self.told(browser, lambda text: text.startswith("Painted"), "the stroke saved")
        self.assertEqual(cells()[25][5], ids()["tessaloam:water"])

        def shown():
            marked = driver.find_element("id", "changed").get_attribute("d")
            shot = page_test.decode_png(driver.get_screenshot_as_png())
            return marked and shot[y][x] == (0x2a, 0x6f, 0xdb)
        wait(shown, "the new colour under the mark")
        driver.execute_script("window.scrollTo(0, document.body.scrollHeight)")
        self.assertGreater(driver.execute_script("return window.scrollY"), 0)
        for id in ("undo", "brush", "tool-line"):
            top = driver.execute_script(
                "return document.getElementById(arguments[0]).getBoundingClientRect().top", id)
            self.assertGreaterEqual(top, 0, id)
            self.assertLess(top, 200, id)
        # The findings: in a landmark of their own name, and wrapped.
        self.assertIsNone(driver.find_element("id", "findings").get_attribute("aria-label"))
        self.assertEqual(driver.execute_script("""
            const region = document.getElementById('findings').closest('main section');
            return region && document.getElementById(region.getAttribute('aria-labelledby'))
              .textContent;"""), "What tessaloam check says")
        driver.execute_script("document.getElementById('findings').textContent = 'x'.repeat(5000)")
        self.assertLessEqual(driver.execute_script(
            "const f = document.getElementById('findings'); return f.scrollWidth - f.clientWidth"),
            0)

    def test_names_are_isolated_and_cut_whole_on_hover(self):
        long = "n" * 4096
        with open("game/mods", "a") as mods:
            mods.write("extra\n")
        with open("mods/extra", "w") as mod:
            mod.write(f"{long} #123456\nevil\u202esand #654321\n")
        browser = self.open()
        driver = browser.driver
        wait(lambda: "extra:evil" in driver.find_element("id", "legend").text, "the mod's nodes")
        cut = self.legendRow(browser, "extra:" + long).find_elements("css selector", "td")[2]
        self.assertEqual(cut.get_attribute("title"), "extra:" + long)
        self.assertLess(cut.size["width"], 400)
        self.assertTrue(driver.execute_script(
            "const b = arguments[0].firstElementChild; return b.scrollWidth > b.clientWidth", cut))
        self.choose(browser, "extra:" + long)
        self.assertLess(driver.find_element("id", "toolbar").size["height"], 300)
        self.choose(browser, "extra:evil\u202esand")
        # The full stop after the name stands right of the whole name.
        self.assertTrue(driver.execute_script("""
            const brush = document.getElementById('brush');
            const name = brush.querySelector('bdi').getBoundingClientRect();
            const range = document.createRange();
            range.selectNodeContents(brush.lastChild);
            return range.getBoundingClientRect().left >= name.right - 1;"""))

    def test_a_removed_world_says_what_to_run(self):
        import shutil

        browser = self.open()
        self.choose(browser, "tessaloam:stone")
        shutil.rmtree("world")
        said = "world/ was removed while it was served: to go on, run `mkdir world && " \
               "tessaloam generate` in the served directory."
        self.told(browser, said, "the page told")
        self.clickCell(browser, 3, 4)
        self.told(browser, "Not saved: " + said, "the stroke refused")


def screenshot(path):
    """The live page after a stroke, as the README shows it."""
    test = ServePageTest()
    test.setUp()
    try:
        browser = test.open()
        browser.driver.set_window_size(1280, 900)
        test.choose(browser, "tessaloam:stone")
        for x in range(20, 30):
            test.clickCell(browser, x, 12)
        wait(lambda: test.status(browser).startswith("Painted"), "a stroke shown")
        browser.driver.save_screenshot(path)
    finally:
        test.tearDown()


if __name__ == "__main__":
    serve_test.TESSALOAM = sys.argv.pop(1)
    page_test.TESSALOAM = serve_test.TESSALOAM
    page_test.SOURCE = sys.argv.pop(1)
    if not os.access("/usr/bin/chromium", os.X_OK) or not os.access("/usr/bin/chromedriver",
                                                                     os.X_OK):
        print("skipped: no Chromium or chromedriver", file=sys.stderr)
        sys.exit(page_test.SKIPPED)
    if len(sys.argv) == 3 and sys.argv[1] == "--screenshot":
        screenshot(sys.argv[2])
        sys.exit(0)
    unittest.main()
