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


def wait(condition, what, timeout=5.0):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"not within {timeout} s: {what}")
        time.sleep(0.02)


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

    def open(self):
        browser = page_test.Browser(os.path.join(self.directory.name, f"profile{len(self.browsers)}"),
                                    width=1400, height=1300)
        self.browsers.append(browser)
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
        """Once the page has heard that its undo is saved, which comes after the file is."""
        wait(lambda: browser.driver.find_element("id", "redo").is_enabled(), "a stroke to redo")

    def status(self, browser):
        return browser.driver.find_element("id", "status").text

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
        wait(lambda: self.status(second) == "1 cell changed.", "the other window told")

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
        wait(lambda: "1 cell changed." == self.status(first), "the first window told")
        self.clickCell(first, 10, 10, click=False)
        wait(lambda: "tessaloam:stone" in first.driver.find_element("id", "info").text,
             "the first window's info tells the new node")
        for browser in (first, second):
            self.assertEqual(browser.driver.get_log("browser"), [])

    def test_a_new_world_and_an_edited_mod_show_in_both_windows(self):
        first, second = self.open(), self.open()
        started = time.monotonic()
        serve_test.run("generate", "--seed", "17")
        for browser in (first, second):
            wait(lambda: browser.driver.title == "Tessaloam 17", "the new world's title", 1.5)
            wait(lambda: self.status(browser) == "A new world, seed 17.", "the status")
        self.assertLess(time.monotonic() - started, 3)
        text = serve_test.read("mods/tessaloam")
        colour = re.search(r"^stone (#[0-9a-f]{6})$", text, re.M).group(1)
        with open("mods/tessaloam", "w") as mod:
            mod.write(text.replace("stone " + colour, "stone #ff00ff"))
        for browser in (first, second):
            wait(lambda: self.status(browser).startswith("mods/tessaloam changed: 1 colour"),
                 "the mod's change told", 1.5)
            self.assertEqual(self.legendRow(browser, "tessaloam:stone")
                             .find_elements("css selector", "td")[3].text, "#ff00ff")
        # The findings of check follow the files.
        with open("mods/tessaloam", "a") as mod:
            mod.write("broken")
        wait(lambda: "mods/tessaloam" in first.driver.find_element("id", "findings").text,
             "check's findings", 3)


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
        wait(lambda: "changed" in test.status(browser), "a stroke shown")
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
