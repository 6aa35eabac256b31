#!/usr/bin/python3
"""axe-core, the pinned copy that scripts/install-deps puts in tests/axe/, run in headless
Chromium over every page tessaloam makes: the page of tessaloam serve in each of its states,
light and dark, and the pages that render and diff write. Any violation fails, each said with
its rule, impact, elements and help.

    axe_test.py TESSALOAM SOURCE_DIR [TEST]...   run the tests, or those named (exit 77: skipped)
    axe_test.py --list                           the names of the tests, one a line
"""
import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_test  # noqa: E402  the browser
import serve_page_test  # noqa: E402  the served page's helpers
import serve_test  # noqa: E402  the server as a process

AXE = ""

# Every rule but the experimental ones, which is axe's own default; the policy of the pages
# does not stop a script that WebDriver runs.
RUN = """
const done = arguments[arguments.length - 1];
axe.run(document).then(
  (result) => done({
    passed: result.passes.map((rule) => rule.id),
    violations: result.violations.map((rule) => ({
      id: rule.id, impact: rule.impact, help: rule.help,
      targets: rule.nodes.map((node) => node.target.join(" "))}))}),
  (error) => done({ passed: [], violations: [
    { id: "axe failed", impact: "", help: String(error), targets: [] }]}));
"""


def violations(driver):
    with open(AXE, encoding="utf-8") as script:
        driver.execute_script(script.read())
    driver.set_script_timeout(120)
    return driver.execute_async_script(RUN)


def said(found):
    return "\n".join(f"{rule['id']} ({rule['impact']}): {rule['help']}\n    " +
                     "\n    ".join(rule["targets"]) for rule in found)


def emulate(driver, scheme):
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
        "features": [{"name": "prefers-color-scheme", "value": scheme}]})


class Checked:
    def assertNoViolations(self, driver, state, judged=("image-alt", "color-contrast")):
        for scheme in ("light", "dark"):
            emulate(driver, scheme)
            result = violations(driver)
            if result["violations"]:
                self.fail(f"{state}, {scheme}:\n{said(result['violations'])}")
            # Rules that the state gives something to judge: they ran, and on this page.
            for rule in judged:
                self.assertIn(rule, result["passed"], f"{state}, {scheme}")


class ServedPageTest(unittest.TestCase, Checked):
    setUp = serve_page_test.ServePageTest.setUp
    tearDown = serve_page_test.ServePageTest.tearDown
    open = serve_page_test.ServePageTest.open
    choose = serve_page_test.ServePageTest.choose
    legendRow = serve_page_test.ServePageTest.legendRow
    clickCell = serve_page_test.ServePageTest.clickCell
    keys = serve_page_test.ServePageTest.keys
    status = serve_page_test.ServePageTest.status
    told = serve_page_test.ServePageTest.told

    def test_the_served_page_in_each_state(self):
        wait = serve_page_test.wait
        browser = self.open()
        driver = browser.driver
        self.assertNoViolations(driver, "fresh")

        self.choose(browser, "tessaloam:stone")
        self.clickCell(browser, 3, 4)
        self.told(browser, lambda text: text.startswith("Painted"), "the stroke saved")
        wait(lambda: driver.find_element("id", "changed").get_attribute("d"), "the change marked")
        self.assertNoViolations(driver, "after a paint")

        driver.find_element("id", "changes").click()
        driver.find_element("id", "grid").click()
        driver.find_element("id", "zoom-in").click()
        self.assertNoViolations(driver, "the changes outlined, the grid on, zoomed")

        with open("mods/tessaloam", "a") as mod:
            mod.write("broken")
        wait(lambda: "mods/tessaloam" in driver.find_element("id", "findings").text,
             "check's findings")
        self.assertNoViolations(driver, "with the findings")

        field = driver.find_element("id", "where")
        field.send_keys("pond in 20..")
        driver.find_element("id", "find").click()
        wait(lambda: driver.find_element("id", "where-error").text, "the condition's error")
        self.assertNoViolations(driver, "a condition refused")
        field.clear()
        field.send_keys("pond in 10..40")
        driver.find_element("id", "find").click()
        items = wait(lambda: driver.find_elements("css selector", "#matches li img"),
                     "the matches")
        wait(lambda: driver.execute_script("return arguments[0].complete", items[-1]),
             "the last match's picture")
        self.assertNoViolations(driver, "the finder with its matches")

        # The history: an entry pointed at and previewed, with its buttons.
        entry = wait(lambda: driver.find_elements("css selector", "#entries button"),
                     "the history listed")[-1]
        entry.click()
        wait(lambda: driver.find_element("id", "history-picture").is_displayed(), "the preview")
        driver.execute_script("arguments[0].focus()",
                              driver.find_elements("css selector", "#entries button")[0])
        self.assertNoViolations(driver, "an entry of the history previewed")
        driver.find_element("id", "leave-preview").click()

        driver.execute_script("document.getElementById('picture').focus()")
        self.keys(browser, "?")
        wait(lambda: driver.find_element("id", "help").is_displayed(), "the keys list")
        # A modal dialog makes the rest inert: only the dialog is judged.
        self.assertNoViolations(driver, "the keys list open", ("color-contrast", "definition-list"))


class WrittenPagesTest(unittest.TestCase, Checked):
    def setUp(self):
        self.previous = os.getcwd()
        self.directory = tempfile.mkdtemp(prefix="axe_test.")
        os.chdir(self.directory)
        page_test.run("new", "w")
        os.chdir("w")
        page_test.run("generate", "--seed", page_test.SEED)
        self.browser = page_test.Browser(os.path.join(self.directory, "profile"))

    def tearDown(self):
        self.browser.close()
        os.chdir(self.previous)
        shutil.rmtree(self.directory, ignore_errors=True)

    def test_the_pages_of_render_and_diff(self):
        cells = page_test.read_map()
        for x in range(5, 15):
            cells[x][7] = cells[0][0] if cells[x][7] != cells[0][0] else cells[0][49]
        page_test.write_map(cells)
        page_test.run("render", "map.html")
        diffed = page_test.run("diff", "-o", "changes.html", check=False)
        self.assertEqual(diffed.returncode, 1, diffed.stderr)
        for page in ("map.html", "changes.html"):
            self.browser.open(page)
            picture = self.browser.driver.find_element("id", "picture")
            self.assertNoViolations(self.browser.driver, page)
            # Pointing marks a cell and fills the line about it.
            from selenium.webdriver.common.action_chains import ActionChains

            ActionChains(self.browser.driver).move_to_element(picture).perform()
            self.assertNoViolations(self.browser.driver, page + ", a cell pointed at")


TESTS = (ServedPageTest, WrittenPagesTest)


def main():
    global AXE
    if sys.argv[1:] == ["--list"]:
        for case in TESTS:
            for name in unittest.TestLoader().getTestCaseNames(case):
                print(f"{case.__name__}.{name}")
        return 0
    if len(sys.argv) < 3 or any(a.startswith("-") for a in sys.argv[3:]):
        print(__doc__, file=sys.stderr)
        return 2
    serve_test.TESSALOAM = page_test.TESSALOAM = os.path.abspath(sys.argv[1])
    page_test.SOURCE = os.path.abspath(sys.argv[2])
    AXE = os.path.join(page_test.SOURCE, "tests/axe/node_modules/axe-core/axe.min.js")
    if not os.path.isfile(AXE):
        print(f"axe_test: skipped: no {AXE} (scripts/install-deps test installs it)")
        return page_test.SKIPPED
    try:
        import selenium  # noqa: F401
    except ImportError:
        print("axe_test: skipped: python3-selenium is not installed "
              "(scripts/install-deps test installs it)")
        return page_test.SKIPPED
    profile = tempfile.mkdtemp(prefix="axe_test.")
    try:
        page_test.Browser(profile).close()
    except Exception as error:  # whatever keeps Chromium or its driver from starting
        print(f"axe_test: skipped: Chromium cannot start: {error}".splitlines()[0])
        return page_test.SKIPPED
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    program = unittest.main(module=__name__, argv=sys.argv[:1] + sys.argv[3:], exit=False,
                            verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
