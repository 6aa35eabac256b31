#!/usr/bin/python3
"""The page that tessaloam render writes, in a real headless Chromium through WebDriver: its
picture against the PNG pixel for pixel, what pointing at a cell says by mouse and by keyboard,
the legend against the map, names that hold markup, and the network and scripting off.

    page_test.py TESSALOAM SOURCE_DIR [TEST]...       run the tests, or those named (exit 77:
                                                      skipped)
    page_test.py --list                               the names of the tests, one a line
    page_test.py TESSALOAM SOURCE_DIR --screenshot OUT.png
                                                      photograph a page in the browser

Each test runs tessaloam in a temporary working directory made from the shipped mods.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

SKIPPED = 77
TESSALOAM = ""
SOURCE = ""
SEED = "424242"


def decode_png(data):
    """The pixels of a PNG as rows of (r, g, b) tuples: palette, grey, RGB and RGBA, 8 bits or
    fewer a sample, every filter; enough for render's files and the browser's screenshots."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, palette = 8, b"", []
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert interlace == 0 and depth <= 8
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, length, 3)]
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    bits = depth * channels
    stride = (width * bits + 7) // 8
    step = max(1, bits // 8)
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            a = row[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = row
        if colour_type == 3:
            per_byte = 8 // depth
            indices = [(row[x // per_byte] >> (8 - depth * (x % per_byte + 1))) & ((1 << depth) - 1)
                       for x in range(width)]
            rows.append([palette[i] for i in indices])
        elif colour_type in (0, 4):
            rows.append([(row[x * step],) * 3 for x in range(width)])
        else:
            rows.append([tuple(row[x * step:x * step + 3]) for x in range(width)])
    return rows


def run(*args, check=True):
    result = subprocess.run([TESSALOAM, *args], capture_output=True, text=True)
    if check and result.returncode != 0:
        raise AssertionError(f"tessaloam {' '.join(args)}: {result.returncode} {result.stderr}")
    return result


def read_map():
    """world/map as cells[x][y], each the id it holds as text."""
    with open("world/map", encoding="ascii") as file:
        return [line.split() for line in file.read().splitlines()]


def write_map(cells):
    with open("world/map", "w", encoding="ascii") as file:
        for column in cells:
            file.write("".join(f"{id} " for id in column) + "\n")


def drawn(node):
    """A node as the line about the pointed cell names it: its name, isolated from the text
    around it, and its colour."""
    name, colour = node
    return f"\u2068{name}\u2069, {colour}"


def registry():
    """tessaloam nodes: id to (name, colour)."""
    nodes = {}
    for line in run("nodes").stdout.splitlines():
        id, name, colour = line.split("\t")
        nodes[int(id)] = (name, colour)
    return nodes


class Browser:
    """A headless Chromium of its own, with a fresh profile in the test's directory."""

    def __init__(self, profile, scripting=True, width=1800, height=1800):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service

        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ["--headless=new", "--disable-gpu", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update",
                         "--disable-sync", "--disable-quic", "--force-device-scale-factor=1",
                         "--hide-scrollbars", f"--window-size={width},{height}",
                         f"--user-data-dir={profile}"]:
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        if not scripting:
            options.add_experimental_option(
                "prefs", {"profile.managed_default_content_settings.javascript": 2})
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)

    def close(self):
        self.driver.quit()

    def open(self, path):
        self.url = "file://" + os.path.abspath(path)
        self.driver.get(self.url)

    def requests(self):
        """The URLs that the page, or anything at all over a network, requested since the
        last call; the browser's own pages (its new tab) load resources of their own."""
        import json

        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                params = message["params"]
                url = params["request"]["url"]
                if params.get("documentURL") == self.url or not url.startswith("chrome"):
                    urls.append(url)
        return urls


class PageTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="page_test.")
        self.previous = os.getcwd()
        os.chdir(self.dir)
        os.makedirs("game")
        os.makedirs("world")
        shutil.copy(os.path.join(SOURCE, "game", "mods"), "game/mods")
        shutil.copytree(os.path.join(SOURCE, "mods"), "mods")
        run("generate", "--seed", SEED)
        self.browsers = []

    def tearDown(self):
        for browser in self.browsers:
            browser.close()
        os.chdir(self.previous)
        shutil.rmtree(self.dir, ignore_errors=True)

    def browser(self, **options):
        browser = Browser(os.path.join(self.dir, f"profile{len(self.browsers)}"), **options)
        self.browsers.append(browser)
        return browser

    def picture(self, browser):
        return browser.driver.find_element("id", "picture")

    def info(self, browser):
        return browser.driver.find_element("id", "info").text

    def leftToRight(self, browser, selector, ending):
        """The characters of the element's text, in the ending it must have, that do not stand
        right of the one before on the same line."""
        return browser.driver.execute_script("""
            const node = document.querySelector(arguments[0]).firstChild;
            const text = node.textContent, ending = arguments[1];
            if (!text.endsWith(ending)) return ["the text ends otherwise: " + text];
            const wrong = [];
            let before = -Infinity, line = -Infinity;
            for (let i = text.length - ending.length; i < text.length; i++) {
                const range = document.createRange();
                range.setStart(node, i);
                range.setEnd(node, i + 1);
                const box = range.getBoundingClientRect();
                if (box.top > line + box.height / 2) before = -Infinity;
                if (box.left <= before) wrong.push(text[i]);
                before = box.left;
                line = box.top;
            }
            return wrong;""", selector, ending)

    def assertOnlyTheFile(self, browser):
        for url in browser.requests():
            self.assertTrue(url == browser.url or url.startswith("data:"), url)

    def assertNoConsoleErrors(self, browser):
        errors = [e for e in browser.driver.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(errors, [])

    def test_the_picture_is_the_png_pixel_for_pixel(self):
        browser = self.browser()
        for scale in ["1", "2"]:
            run("render", "--scale", scale, "map.html")
            run("render", "--scale", scale, "map.png")
            with open("map.png", "rb") as file:
                png = file.read()
            with open("map.html", encoding="utf-8") as file:
                self.assertIn("data:image/png;base64,", file.read())
            browser.open("map.html")
            # The page carries the very file that render writes.
            carried = browser.driver.execute_script(
                "return document.getElementById('picture').src")
            import base64

            self.assertEqual(base64.b64decode(carried.split(",", 1)[1]), png, scale)
            shot = decode_png(self.picture(browser).screenshot_as_png)
            expected = decode_png(png)
            self.assertEqual(len(shot), 750 * int(scale), scale)
            self.assertEqual(len(shot[0]), 750 * int(scale), scale)
            for y, (got, want) in enumerate(zip(shot, expected)):
                if got != want:
                    x = next(x for x in range(len(got)) if got[x] != want[x])
                    self.fail(f"scale {scale}: pixel {x},{y} is {got[x]}, not {want[x]}")
            self.assertOnlyTheFile(browser)
            self.assertNoConsoleErrors(browser)

    def cases(self):
        """Cells to point at: the corners, the pond, a trunk, a leaf and an id no mod defines,
        each with the text the page must show for it."""
        cells = read_map()
        nodes = registry()

        def first(id):
            return next((x, y) for x in range(50) for y in range(50) if cells[x][y] == str(id))

        names = {name: id for id, (name, _) in nodes.items()}
        chosen = [(0, 0), (49, 0), (0, 49), (49, 49), first(names["tessaloam:water"]),
                  first(names["tessaloam:wood"]), first(names["tessaloam:leaves"])]
        # An id that no mod defines, in the sky where it cannot hide among others, the id one
        # past the last defined one, an entry too long to be an id, whose first digits name a
        # defined one, and cells that the world file does not reach, below a column cut short.
        cells[20][3] = "57"
        cells[21][3] = "12345"
        cells[22][3] = str(max(nodes) + 1)
        cells[30] = cells[30][:40]
        write_map(cells)
        chosen += [(20, 3), (21, 3), (22, 3), (30, 45)]
        unknown = nodes[names["tessaloam:unknown"]]
        expected = []
        for x, y in chosen:
            id = int(cells[x][y]) if y < len(cells[x]) else None
            if id is not None and len(cells[x][y]) > 4:
                text = f"x {x}, y {y}: an entry longer than any id, drawn as {drawn(unknown)}"
            elif id is None:
                text = f"x {x}, y {y}: no id in world/map, drawn as {drawn(unknown)}"
            elif id in nodes:
                text = f"x {x}, y {y}: id {id}, {drawn(nodes[id])}"
            else:
                text = f"x {x}, y {y}: id {id}, which no mod defines, drawn as {drawn(unknown)}"
            expected.append((x, y, text))
        return expected

    def assertPointed(self, browser, x, y, text):
        self.assertEqual(self.info(browser), text)
        driver = browser.driver
        cell = driver.find_element("id", "cell")
        self.assertEqual((cell.get_attribute("x"), cell.get_attribute("y")), (str(x), str(y)))
        self.assertEqual(driver.find_element("id", "cursor").get_attribute("visibility"),
                         "visible")

    def test_pointing_at_a_cell_tells_what_it_is_by_mouse_and_by_keyboard(self):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys

        cases = self.cases()
        run("render", "map.html")
        browser = self.browser()
        browser.open("map.html")
        driver = browser.driver
        picture = self.picture(browser)
        self.assertEqual(driver.find_element("id", "info").get_attribute("aria-live"), "polite")
        elements = driver.execute_script("return document.getElementsByTagName('*').length")
        for x, y, text in cases:
            # From the picture's centre to the centre of the cell.
            ActionChains(driver).move_to_element_with_offset(
                picture, x * 15 + 7 - 375, y * 15 + 7 - 375).perform()
            self.assertPointed(browser, x, y, text)
        # Pointing builds nothing: the same elements, one outline moved.
        self.assertEqual(driver.execute_script(
            "return document.getElementsByTagName('*').length"), elements)

        ActionChains(driver).move_to_element_with_offset(picture, 0, 500).perform()
        for x, y, text in cases:
            # Past the top left corner first, then to the cell: each run of keys in one call.
            picture.send_keys(Keys.HOME, *([Keys.UP] * 50), *([Keys.DOWN] * y), *([Keys.RIGHT] * x))
            self.assertPointed(browser, x, y, text)
        for key, x in [(Keys.END, 49), (Keys.HOME, 0)]:
            picture.send_keys(key)
            self.assertTrue(self.info(browser).startswith(f"x {x}, y {cases[-1][1]}:"), key)
        # The keys stop at the edges: past the last column, and past the last row.
        corners = {(x, y): text for x, y, text in cases}
        picture.send_keys(Keys.HOME, *([Keys.UP] * 50), *([Keys.RIGHT] * 60))
        self.assertPointed(browser, 49, 0, corners[(49, 0)])
        picture.send_keys(*([Keys.DOWN] * 60))
        self.assertPointed(browser, 49, 49, corners[(49, 49)])
        picture.send_keys(Keys.HOME, Keys.END)
        self.assertPointed(browser, 49, 49, corners[(49, 49)])
        # The keys move the pointed cell, not the page.
        self.assertEqual(driver.execute_script("return window.scrollY"), 0)
        self.assertOnlyTheFile(browser)
        self.assertNoConsoleErrors(browser)

    def test_a_page_of_changes_names_each_cells_from_and_to(self):
        from selenium.webdriver.common.action_chains import ActionChains

        cells = read_map()
        cells[12][1] = "3"
        cells[30][2] = "4"
        write_map(cells)
        result = run("diff", "-o", "changes.html", check=False)
        self.assertEqual(result.returncode, 1, result.stderr)
        browser = self.browser()
        browser.open("changes.html")
        driver = browser.driver
        picture = self.picture(browser)
        for x, y, change in [(12, 1, "tessaloam:air\u2069 to \u2068tessaloam:stone"),
                             (30, 2, "tessaloam:air\u2069 to \u2068tessaloam:water"),
                             (13, 1, None)]:
            ActionChains(driver).move_to_element_with_offset(
                picture, x * 15 + 7 - 375, y * 15 + 7 - 375).perform()
            info = self.info(browser)
            self.assertTrue(info.startswith(f"x {x}, y {y}: "), info)
            if change is None:
                self.assertNotIn("changed", info)
            else:
                self.assertTrue(info.endswith(f"; changed from \u2068{change}\u2069"), info)
        # The table a screen reader walks: its caption, its column headers, a row a cell.
        table = driver.find_element("id", "changes")
        self.assertEqual(table.find_element("tag name", "caption").text, "Cells that differ")
        self.assertEqual([th.get_attribute("scope") for th in table.find_elements("tag name", "th")],
                         ["col"] * 4)
        rows = [[td.text for td in row.find_elements("tag name", "td")]
                for row in table.find_elements("css selector", "tbody tr")]
        self.assertEqual(rows, [["12", "1", "tessaloam:air", "tessaloam:stone"],
                                ["30", "2", "tessaloam:air", "tessaloam:water"]])
        self.assertOnlyTheFile(browser)
        self.assertNoConsoleErrors(browser)

    def test_the_legend_counts_the_map_and_outlines_a_node(self):
        from selenium.webdriver.common.action_chains import ActionChains

        cells = read_map()
        cells[1][1] = "57"
        cells[2][1] = "1000"
        write_map(cells)
        nodes = registry()
        run("render", "map.html")
        browser = self.browser()
        browser.open("map.html")
        driver = browser.driver
        self.assertEqual(driver.title, f"Tessaloam {SEED}")
        header = driver.find_element("tag name", "header").text
        self.assertIn(f"Seed {SEED}", header)
        self.assertIn("Mods: tessaloam", header)

        counts = {}
        for column in cells:
            for id in column:
                key = int(id) if int(id) in nodes else "undefined"
                counts[key] = counts.get(key, 0) + 1
        rows = driver.find_elements("css selector", "#legend tbody tr")
        # Each swatch in the colour that its row names.
        swatches = driver.execute_script(
            "return Array.from(document.querySelectorAll('#legend tbody tr'), row =>"
            " getComputedStyle(row.cells[0].firstElementChild).backgroundColor)")
        seen = []
        for row, swatch in zip(rows, swatches):
            texts = [cell.text for cell in row.find_elements("tag name", "td")]
            ids, name, colour, count = texts[1:]
            red, green, blue = (int(colour[i:i + 2], 16) for i in (1, 3, 5))
            self.assertEqual(swatch, f"rgb({red}, {green}, {blue})", ids)
            if ids.endswith("(undefined)"):
                self.assertEqual(ids, "57, 1000 (undefined)")
                self.assertEqual((name, colour), nodes[9])
                seen.append(("undefined", int(count)))
            else:
                self.assertEqual((name, colour), nodes[int(ids)])
                seen.append((int(ids), int(count)))
        self.assertEqual(seen, [(id, counts[id]) for id in sorted(k for k in counts
                                                                  if k != "undefined")]
                         + [("undefined", 2)])

        for row, (id, _) in zip(rows, seen):
            ActionChains(driver).move_to_element(row).perform()
            self.assertEqual(driver.find_element("id", "marks").get_attribute("visibility"),
                             "visible")
            path = driver.find_element("id", "marked").get_attribute("d")
            outlined = set()
            for x, top, height in re.findall(r"M(\d+) (\d+)h1v(\d+)h-1z", path):
                outlined |= {(int(x), int(top) + i) for i in range(int(height))}
            wanted = {(x, y) for x in range(50) for y in range(50)
                      if (int(cells[x][y]) if int(cells[x][y]) in nodes else "undefined") == id}
            self.assertEqual(outlined, wanted, id)
        self.assertNoConsoleErrors(browser)

    def test_names_that_hold_markup_are_text_and_nothing_runs(self):
        from selenium.common.exceptions import NoAlertPresentException
        from selenium.webdriver.common.action_chains import ActionChains

        mod = "<svg onload=alert(1)>&amp;"
        names = [
            ("<img/src=x/onerror=alert(2)>", "<img/src=x/onerror=alert(2)>"),
            ("</script><script>alert(3)</script>", "</script><script>alert(3)</script>"),
            ("\"'&lt;&", "\"'&lt;&"),
            ("bad\xff\xfeutf8", "bad\\xff\\xfeutf8"),
            ("Gr\xc3\xbc\xc3\x9fe\\", "Grüße\\x5c"),
            ("tab\x01", "tab\\x01"),
            # A right-to-left override, as UTF-8.
            ("\xe2\x80\xaeexe.png", "\u202eexe.png"),
        ]
        # A mod of that name too, before the other, with no definitions.
        turning = "\u202eevil"
        with open(os.path.join("mods", turning), "wb"):
            pass
        with open("game/mods", "ab") as file:
            file.write(turning.encode() + b"\n" + mod.encode() + b"\n")
        with open(os.path.join("mods", mod), "wb") as file:
            for i, (name, _) in enumerate(names):
                file.write(name.encode("latin-1") + b" #%06x\n" % (0x102030 + i))
        cells = read_map()
        for i in range(len(names)):
            cells[i][0] = str(10 + i)
        write_map(cells)
        run("render", "map.html")
        browser = self.browser()
        browser.open("map.html")
        driver = browser.driver
        shown = {row.find_elements("tag name", "td")[1].text:
                 row.find_elements("tag name", "td")[2].text
                 for row in driver.find_elements("css selector", "#legend tbody tr")}
        for i, (_, text) in enumerate(names):
            self.assertEqual(shown[str(10 + i)], f"{mod}:{text}")
            ActionChains(driver).move_to_element_with_offset(
                self.picture(browser), i * 15 + 7 - 375, 7 - 375).perform()
            colour = f"#{0x102030 + i:06x}"
            self.assertEqual(self.info(browser),
                             f"x {i}, y 0: id {10 + i}, {drawn((f'{mod}:{text}', colour))}")
            # What follows the name runs left to right, as it was written.
            self.assertEqual(self.leftToRight(browser, "#info", ", " + colour), [], text)
        self.assertIn(mod, driver.find_element("id", "mods").text)
        # The mod named with the override does not turn the one after it.
        self.assertEqual(self.leftToRight(browser, "#mods > :last-child", mod), [])
        self.assertEqual(driver.execute_script(
            "return [document.images.length, document.scripts.length,"
            " document.querySelectorAll('svg').length, document.querySelectorAll('[onload],"
            " [onerror]').length]"), [1, 2, 1, 0])
        with self.assertRaises(NoAlertPresentException):
            driver.switch_to.alert.text
        self.assertOnlyTheFile(browser)
        self.assertNoConsoleErrors(browser)

    def test_a_focused_legend_row_is_marked_at_3_to_1_and_named(self):
        """The focus mark of a row stands out from the page and from the row (3:1 at least),
        in light and dark, and every row has a name of its own for those who hear it."""
        from selenium.webdriver.common.keys import Keys

        run("render", "map.html")
        browser = self.browser()
        driver = browser.driver

        def luminance(rgb):
            def channel(value):
                value /= 255
                return value / 12.92 if value <= 0.04045 else ((value + 0.055) / 1.055) ** 2.4
            r, g, b = (channel(v) for v in rgb)
            return 0.2126 * r + 0.7152 * g + 0.0722 * b

        def contrast(a, b):
            high, low = sorted((luminance(a), luminance(b)), reverse=True)
            return (high + 0.05) / (low + 0.05)

        for scheme in ("light", "dark"):
            driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                "features": [{"name": "prefers-color-scheme", "value": scheme}]})
            browser.open("map.html")
            rows = driver.find_elements("css selector", "#legend tbody tr")
            for row in rows:
                self.assertTrue(row.get_attribute("aria-label").startswith(
                    row.find_elements("tag name", "td")[2].text + ", #"), scheme)
            row = rows[1]
            box = driver.execute_script("return arguments[0].getBoundingClientRect().toJSON()",
                                        row)
            x, y = int(box["left"] + 1), int(box["top"] + box["height"] / 2)
            inside = int(box["left"] + box["width"] / 2), int(box["top"] + 4)
            plain = decode_png(driver.get_screenshot_as_png())
            before = plain[y][x], plain[inside[1]][inside[0]]
            driver.execute_script("arguments[0].focus()", row)
            page_shot = decode_png(driver.get_screenshot_as_png())
            mark = page_shot[y][x]
            self.assertGreaterEqual(contrast(mark, before[0]), 3, (scheme, mark, before))
            self.assertGreaterEqual(contrast(mark, before[1]), 3, (scheme, mark, before))

    def test_the_page_is_laid_out_once(self):
        """Where the picture, the line about the pointed cell and the legend stand is settled
        when the page opens: pointing at a cell or a row of the legend moves none of them."""
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys

        run("render", "map.html")
        browser = self.browser()
        driver = browser.driver
        boxes = ("return ['picture', 'info', 'legend'].map(id => {"
                 " const box = document.getElementById(id).getBoundingClientRect();"
                 " return [box.left, box.top, box.width, box.height]; })")
        for width in (1280, 1200):
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": width, "height": 900, "deviceScaleFactor": 1, "mobile": False})
            browser.open("map.html")
            picture = self.picture(browser)
            # The picture has its size before it is decoded.
            self.assertEqual(driver.execute_script(
                "const p = document.getElementById('picture');"
                " return [p.getAttribute('width'), p.getAttribute('height'), p.naturalWidth,"
                " p.naturalHeight]"), ["750", "750", 750, 750])
            first = driver.execute_script(boxes)
            right = first[0][0] + first[0][2]
            self.assertGreaterEqual(first[1][0], right, width)
            self.assertGreaterEqual(first[2][0], right, width)
            ActionChains(driver).move_to_element_with_offset(picture, 7 - 375, 7 - 375).perform()
            self.assertTrue(self.info(browser).startswith("x 0, y 0:"))
            self.assertEqual(driver.execute_script(boxes), first, width)
            picture.send_keys(Keys.END)
            self.assertEqual(driver.execute_script(boxes), first, width)
            row = driver.find_element("css selector", "#legend tbody tr")
            ActionChains(driver).move_to_element(row).perform()
            self.assertEqual(driver.execute_script(boxes), first, width)
        # The outlines keep their width however the picture is scaled, by the SVG attribute.
        self.assertEqual(driver.execute_script(
            "return ['cell', 'marked'].map(id =>"
            " getComputedStyle(document.getElementById(id)).vectorEffect)"),
            ["non-scaling-stroke"] * 2)
        # The column of swatches has a name for those who hear the table.
        self.assertEqual(driver.find_element("css selector", "#legend th").accessible_name,
                         "swatch")
        self.assertNoConsoleErrors(browser)

    def test_with_scripting_off_the_picture_still_shows(self):
        run("render", "map.html")
        run("render", "map.png")
        browser = self.browser(scripting=False)
        browser.open("map.html")
        # The script would have changed this text on focus; nothing ran.
        self.picture(browser).click()
        self.assertTrue(self.info(browser).startswith("Point at a cell"))
        with open("map.png", "rb") as file:
            self.assertEqual(decode_png(self.picture(browser).screenshot_as_png),
                             decode_png(file.read()))
        self.assertOnlyTheFile(browser)
        self.assertNoConsoleErrors(browser)


def screenshot(out):
    """The README's picture: a page with a cell pointed at."""
    from selenium.webdriver.common.action_chains import ActionChains

    test = PageTest()
    test.setUp()
    try:
        run("render", "map.html")
        browser = test.browser(width=1180, height=1000)
        browser.open("map.html")
        cells = read_map()
        x, y = next((x, y) for x in range(50) for y in range(50) if cells[x][y] == "5")
        ActionChains(browser.driver).move_to_element_with_offset(
            test.picture(browser), x * 15 + 7 - 375, y * 15 + 7 - 375).perform()
        browser.driver.save_screenshot(os.path.abspath(os.path.join(test.previous, out)))
    finally:
        test.tearDown()


def main():
    global TESSALOAM, SOURCE
    if sys.argv[1:] == ["--list"]:
        for name in unittest.TestLoader().getTestCaseNames(PageTest):
            print(f"PageTest.{name}")
        return 0
    shooting = len(sys.argv) == 5 and sys.argv[3] == "--screenshot"
    if len(sys.argv) < 3 or (not shooting and any(a.startswith("-") for a in sys.argv[3:])):
        print(__doc__, file=sys.stderr)
        return 2
    TESSALOAM, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    try:
        import selenium  # noqa: F401
    except ImportError:
        print("page_test: skipped: python3-selenium is not installed "
              "(scripts/install-deps test installs it)")
        return SKIPPED
    profile = tempfile.mkdtemp(prefix="page_test.")
    try:
        Browser(profile).close()
    except Exception as error:  # whatever keeps Chromium or its driver from starting
        print(f"page_test: skipped: Chromium cannot start: {error}".splitlines()[0])
        return SKIPPED
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    if shooting:
        screenshot(sys.argv[4])
        return 0
    program = unittest.main(argv=sys.argv[:1] + sys.argv[3:], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
