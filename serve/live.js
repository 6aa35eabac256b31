"use strict";
// The page of tessaloam serve: the world as it changes on disk, and painting it. The page's own
// script still tells the pointed cell; this one puts each new world into the page, tells the
// page with the event "tessaloam:world", and sends strokes.
(() => {
  const N = 50;
  const live = JSON.parse(document.getElementById("live").textContent);
  let serial = live.serial;
  let seed = live.seed;
  // The cells that differ from the seed's world, as the server found them at this world's load.
  let changes = live.changes;

  const header = document.querySelector("header");
  const picture = document.getElementById("picture");
  const world = document.getElementById("world");

  function element(name, attributes, text) {
    const made = document.createElement(name);
    for (const [key, value] of Object.entries(attributes || {})) made.setAttribute(key, value);
    if (text !== undefined) made.textContent = text;
    return made;
  }
  const status = element("p", { id: "status", role: "status", "aria-live": "polite" },
                         "Live: the page follows the world on disk.");
  // A landmark of its own, as it stands between the header and the main part.
  const bar = element("section", { id: "toolbar", "aria-label": "Editing" });
  const tools = element("div", { id: "tools", role: "group", "aria-label": "Tools" });
  // Each tool with the key that pixel editors give it.
  const TOOLS = [
    { id: "pencil", name: "Pencil", key: "B" },
    { id: "line", name: "Line", key: "L" },
    { id: "rectangle", name: "Rectangle", key: "U" },
    { id: "filled", name: "Filled rectangle", key: "Shift+U" },
    { id: "fill", name: "Fill", key: "G" },
    { id: "pick", name: "Pick", key: "I" },
  ];
  const toolButtons = {};
  for (const tool of TOOLS) {
    const button = element("button", { type: "button", id: "tool-" + tool.id,
                                       "aria-pressed": String(tool.id === "pencil"),
                                       "aria-keyshortcuts": tool.key,
                                       title: tool.name + " (" + tool.key + ")" }, tool.name);
    button.addEventListener("click", () => use(tool.id));
    toolButtons[tool.id] = button;
    tools.append(button, " ");
  }
  const brushText = element("span", { id: "brush" }, "No brush: choose a node in the legend.");
  const undoButton = element("button", { id: "undo", type: "button", disabled: "",
                                         "aria-keyshortcuts": "Control+Z" }, "Undo");
  const redoButton = element("button", { id: "redo", type: "button", disabled: "",
                                         "aria-keyshortcuts": "Control+Y" }, "Redo");
  const zoomOut = element("button", { id: "zoom-out", type: "button", "aria-label": "Zoom out",
                                      "aria-keyshortcuts": "-" }, "\u2212");
  const zoomText = element("span", { id: "zoom" }, "1\u00d7");
  const zoomIn = element("button", { id: "zoom-in", type: "button", "aria-label": "Zoom in",
                                     "aria-keyshortcuts": "+" }, "+");
  const gridButton = element("button", { id: "grid", type: "button", "aria-pressed": "false",
                                         "aria-keyshortcuts": "#" }, "Grid");
  const changesButton = element("button", { id: "changes", type: "button",
                                            "aria-pressed": "false", "aria-keyshortcuts": "C",
                                            title: "Outline the cells that differ from the " +
                                                   "seed's world (C)" }, "Changes");
  const keysButton = element("button", { id: "keys", type: "button", "aria-keyshortcuts": "?",
                                         "aria-haspopup": "dialog" }, "Keys");
  const willText = element("p", { id: "will" });
  const actions = element("div", { id: "actions" });
  actions.append(brushText, " ", undoButton, " ", redoButton, " ", zoomOut, " ", zoomText, " ",
                 zoomIn, " ", gridButton, " ", changesButton, " ", keysButton);
  bar.append(tools, actions, status, willText);
  header.after(bar);
  const checking = element("section", { id: "checking", "aria-labelledby": "checking-title" });
  const findings = element("pre", { id: "findings" });
  checking.append(element("h2", { id: "checking-title" }, "What tessaloam check says"), findings);
  document.querySelector("main").append(checking);

  // "Find a world": the server's search from this world's seed on, each match a small picture
  // and a button that makes it the world on disk.
  const finder = element("section", { id: "finder", "aria-labelledby": "finder-title" });
  const whereLabel = element("label", { for: "where" }, "Condition, as find --where takes it: ");
  const whereField = element("input", { id: "where", type: "text", size: "40", spellcheck: "false",
                                        autocomplete: "off", "aria-describedby": "where-error",
                                        placeholder: "pond in 20..30 and abs(tree - pond) <= 3" });
  const findButton = element("button", { id: "find", type: "button" }, "Find");
  const whereError = element("pre", { id: "where-error", role: "alert" });
  const findStatus = element("p", { id: "find-status", role: "status", "aria-live": "polite" });
  const matchList = element("ol", { id: "matches" });
  finder.append(element("h2", { id: "finder-title" }, "Find a world"), whereLabel, whereField,
                " ", findButton, whereError, findStatus, matchList);
  checking.before(finder);

  const KEYS = [
    ["B, L, U, Shift+U, G, I", "Pencil, Line, Rectangle, Filled rectangle, Fill, Pick"],
    ["Alt+click", "pick the cell's node with any tool"],
    ["1 to 9", "the first nine rows of the legend as the brush"],
    ["Arrows, Home, End", "move the cursor over the picture"],
    ["Space or Enter", "paint with the tool at the cursor; a line or rectangle: its first " +
                       "cell, then its last"],
    ["Escape", "drop a line or rectangle begun; leave the history's preview"],
    ["Up and Down, Home, End", "move through the history's entries"],
    ["Ctrl+Z; Ctrl+Y or Ctrl+Shift+Z", "undo; redo"],
    ["+ and \u2212, Ctrl+wheel", "zoom in and out, 1\u00d7 to 8\u00d7"],
    ["#", "the grid on or off"],
    ["C", "the cells that differ from the seed's world outlined, or not"],
    ["?", "this list"],
  ];
  const help = element("dialog", { id: "help", "aria-labelledby": "help-title" });
  const list = element("dl");
  for (const [keys, what] of KEYS) list.append(element("dt", {}, keys), element("dd", {}, what));
  const close = element("button", { type: "button" }, "Close");
  close.addEventListener("click", () => help.close());
  help.append(element("h2", { id: "help-title" }, "Keys"), list, close);
  document.body.append(help);
  keysButton.addEventListener("click", () => help.showModal());

  // Text with names in it, each name isolated and cut to a line where it is long.
  function say(target, ...parts) {
    target.replaceChildren(...parts.map((part) => typeof part === "string" ? part
      : element("bdi", { class: "name", title: part.name }, part.name)));
  }

  // Over the picture, in cells: the cells changed by the last update, outlined for a while so
  // that their new colour shows; the grid; what a tool is about to paint.
  const svgNS = "http://www.w3.org/2000/svg";
  const overlay = document.createElementNS(svgNS, "svg");
  overlay.setAttribute("viewBox", "0 0 50 50");
  overlay.setAttribute("aria-hidden", "true");
  function layer(id) {
    const path = document.createElementNS(svgNS, "path");
    path.setAttribute("id", id);
    path.setAttribute("vector-effect", "non-scaling-stroke");
    overlay.append(path);
    return path;
  }
  const grid = layer("gridlines");
  let lines = "";
  for (let i = 1; i < N; i++) lines += "M" + i + " 0v50M0 " + i + "h50";
  grid.setAttribute("d", lines);
  grid.setAttribute("visibility", "hidden");
  const preview = layer("preview");
  const differs = layer("differs");
  const changedUnder = layer("changed-under");
  const changed = layer("changed");
  world.append(overlay);
  let unmark = 0;

  // The picture in a window of its own size, inside which it grows when zoomed.
  const viewport = element("div", { id: "viewport" });
  world.before(viewport);
  viewport.append(world);
  const base = Number(picture.getAttribute("width"));
  viewport.style.width = base + "px";
  viewport.style.maxHeight = base + "px";
  let zoom = 1;

  // What each cell shows: the legend row's name and colour, as the page tells them.
  function shown() {
    const data = JSON.parse(document.getElementById("cells").textContent);
    const rows = document.getElementById("legend").tBodies[0].rows;
    const cells = [];
    for (let i = 0; i < data.runs.length; i += 2) {
      const row = data.rows[data.runs[i]];
      const name = rows[row].cells[2].textContent;
      const key = row === data.undefinedRow ? "" : name;
      for (let k = 0; k < data.runs[i + 1]; k++)
        cells.push({ name: key, look: name + " " + rows[row].cells[3].textContent });
    }
    return cells;
  }
  let cells = shown();

  function outline(indices) {
    let path = "";
    for (const i of indices) path += "M" + Math.floor(i / N) + " " + (i % N) + "h1v1h-1z";
    return path;
  }
  function mark(indices) {
    const path = outline(indices);
    changed.setAttribute("d", path);
    changedUnder.setAttribute("d", path);
    clearTimeout(unmark);
    unmark = setTimeout(() => {
      changed.setAttribute("d", "");
      changedUnder.setAttribute("d", "");
    }, 2000);
  }

  let brush = null, brushColour = "";
  function legendRows() {
    return document.getElementById("legend").tBodies[0].rows;
  }
  function choose(row) {
    const data = JSON.parse(document.getElementById("cells").textContent);
    if (row.sectionRowIndex === data.undefinedRow) return;
    brush = row.cells[2].textContent;
    brushColour = row.cells[3].textContent;
    for (const other of legendRows()) other.removeAttribute("aria-selected");
    row.setAttribute("aria-selected", "true");
    say(brushText, "Brush: ", { name: brush }, ".");
    say(status, "The brush is ", { name: brush }, ".");
    will();
  }
  function chooseName(name) {
    for (const row of legendRows())
      if (row.cells[2].textContent === name) return choose(row);
  }
  function bindLegend() {
    for (const row of legendRows()) {
      row.addEventListener("click", () => choose(row));
      row.addEventListener("keydown", (event) => {
        if (event.key !== "Enter" && event.key !== " ") return;
        choose(row);
        event.preventDefault();
      });
      if (brush !== null && row.cells[2].textContent === brush)
        row.setAttribute("aria-selected", "true");
    }
  }
  bindLegend();

  let tool = "pencil";
  function use(chosen) {
    tool = chosen;
    anchor = null;
    for (const [id, button] of Object.entries(toolButtons))
      button.setAttribute("aria-pressed", String(id === tool));
    const named = TOOLS.find((each) => each.id === tool).name;
    status.textContent = "Tool: " + named + ".";
    will();
  }

  // The cells of each tool's stroke, by index x * N + y: Bresenham's line between two cells, a
  // rectangle's outline or its whole, and the 4-connected cells of one node from a cell.
  function lineCells(from, to) {
    let x = Math.floor(from / N), y = from % N;
    const x1 = Math.floor(to / N), y1 = to % N;
    const dx = Math.abs(x1 - x), dy = -Math.abs(y1 - y);
    const sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
    const out = [];
    for (let error = dx + dy;;) {
      out.push(x * N + y);
      if (x === x1 && y === y1) return out;
      const twice = 2 * error;
      if (twice >= dy) {
        error += dy;
        x += sx;
      }
      if (twice <= dx) {
        error += dx;
        y += sy;
      }
    }
  }
  function rectangleCells(from, to, filled) {
    const left = Math.min(Math.floor(from / N), Math.floor(to / N));
    const right = Math.max(Math.floor(from / N), Math.floor(to / N));
    const top = Math.min(from % N, to % N), bottom = Math.max(from % N, to % N);
    const out = [];
    for (let x = left; x <= right; x++)
      for (let y = top; y <= bottom; y++)
        if (filled || x === left || x === right || y === top || y === bottom) out.push(x * N + y);
    return out;
  }
  function fillCells(from) {
    const name = cells[from].name;
    const seen = new Uint8Array(N * N);
    const out = [], todo = [from];
    seen[from] = 1;
    while (todo.length) {
      const i = todo.pop();
      out.push(i);
      const x = Math.floor(i / N), y = i % N;
      for (const [nx, ny] of [[x - 1, y], [x + 1, y], [x, y - 1], [x, y + 1]]) {
        const next = nx * N + ny;
        if (nx >= 0 && nx < N && ny >= 0 && ny < N && !seen[next] && cells[next].name === name) {
          seen[next] = 1;
          todo.push(next);
        }
      }
    }
    return out;
  }
  // The line or rectangle begun, at its first cell, and the cells of a pencil's drag.
  let anchor = null, dragged = null, last = -1;
  function planned(at) {
    if (tool === "line") return lineCells(anchor === null ? at : anchor, at);
    if (tool === "rectangle" || tool === "filled")
      return rectangleCells(anchor === null ? at : anchor, at, tool === "filled");
    if (tool === "fill") return fillCells(at);
    return dragged !== null ? [...dragged] : [at];
  }

  // The cell under the page's cursor, as its script placed it.
  function cursorCell() {
    const cursor = document.getElementById("cursor");
    if (cursor.getAttribute("visibility") !== "visible") return -1;
    const cell = document.getElementById("cell");
    return Number(cell.getAttribute("x")) * N + Number(cell.getAttribute("y"));
  }
  const count = (n) => n + (n === 1 ? " cell" : " cells");
  // What the tool will do, said before it is done, and drawn where it is a line or rectangle.
  function will() {
    const at = cursorCell();
    preview.setAttribute("d", "");
    if (at < 0) {
      willText.textContent = "";
      return;
    }
    const x = Math.floor(at / N), y = at % N;
    const where = "x " + x + ", y " + y;
    if (tool === "pick") {
      if (cells[at].name === "") willText.textContent = where + " holds no node to pick.";
      else say(willText, "Picking " + where + " makes ", { name: cells[at].name }, " the brush.");
      return;
    }
    if (brush === null) {
      willText.textContent = "";
      return;
    }
    const painted = planned(at);
    const shape = { pencil: "a stroke", line: "a line", rectangle: "a rectangle",
                    filled: "a filled rectangle", fill: "a fill" }[tool];
    const begun = anchor !== null || dragged !== null || tool === "pencil" || tool === "fill";
    if (!begun) {
      say(willText, "Pressing at " + where + " begins " + shape + " of ", { name: brush },
          "; release, or press Space again, at its last cell.");
      return;
    }
    if (tool !== "pencil" && tool !== "fill") {
      preview.setAttribute("d", outline(painted));
      preview.style.fill = brushColour;
    }
    if (tool === "pencil" && dragged === null) {
      const before = cells[at].name;
      if (before === brush) say(willText, where + " is ", { name: brush }, " already.");
      else say(willText, "Painting " + where + " makes it ", { name: brush }, ".");
      return;
    }
    say(willText, shape[0].toUpperCase() + shape.slice(1) + " of " + count(painted.length) +
        " of ", { name: brush }, ".");
  }

  const pageName = (() => {
    let name = "";
    try { name = sessionStorage.getItem("tessaloam-page") || ""; } catch (e) { /* no storage */ }
    if (!/^[0-9a-z]{1,32}$/.test(name)) {
      const bytes = new Uint8Array(8);
      crypto.getRandomValues(bytes);
      name = Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
      try { sessionStorage.setItem("tessaloam-page", name); } catch (e) { /* no storage */ }
    }
    return name;
  })();
  // Strokes of this page, to undo and redo; each cell with the name before and after.
  let done = [], undone = [];
  function buttons() {
    // The history is the server's: after a reload there is still something to undo.
    undoButton.disabled = false;
    redoButton.disabled = false;
  }
  // What the page says of its own strokes once they are saved. The answer names the serial of
  // the first page that shows the stroke, and the event stream may bring that page before or
  // after the answer: what is said waits for it, and is said instead of the count of changed
  // cells. A page that is already past it has later news to tell, which stands. parts is null
  // where a later refusal is what the status line must go on saying.
  let toSay = [];
  // Why there is no world to paint, as the last update said.
  let worldNote = "";
  function announce(parts, shownIn) {
    if (shownIn === serial) say(status, ...parts);
    else if (shownIn > serial) toSay.push({ serial: shownIn, parts: parts });
  }
  // What the update to a page of that serial says instead of its own news, if anything.
  function takeSaid(shown) {
    let said;
    while (toSay.length && toSay[0].serial <= shown) {
      const next = toSay.shift();
      if (next.serial === shown) said = next;
    }
    return said;
  }
  // A stroke is in the history as soon as it is made, so that Ctrl+Z undoes the last one made
  // even while it is being saved; the requests go one after the other, in that order, and one
  // that fails is taken out of the history again.
  let sending = Promise.resolve();
  function send(strokeCells, failed, saved) {
    const body = JSON.stringify({ seed: seed, cells: strokeCells, page: pageName });
    const refused = (reason) => {
      for (const waiting of toSay) waiting.parts = null;
      status.textContent = "Not saved: " + reason;
      failed();
      buttons();
    };
    sending = sending.then(() =>
      fetch("/stroke", { method: "POST", body: body, cache: "no-store",
                         headers: { "Content-Type": "application/json", "X-Tessaloam": "1" } })
        .then(async (response) => {
          if (!response.ok) refused((await response.text()).trim());
          else announce(saved, (await response.json()).serial);
        })
        .catch(() => refused("the server cannot be reached.")));
  }
  function without(list, stroke) {
    const at = list.lastIndexOf(stroke);
    if (at >= 0) list.splice(at, 1);
  }
  function described(stroke) {
    return [stroke.what + " of " + count(stroke.cells.length) + " of ", { name: stroke.brush }];
  }
  // Each tool's result is one stroke: one request, one entry to undo.
  function paint(indices, what) {
    if (seed === null) {
      status.textContent = "Not saved: " + (worldNote || "the world has no seed.");
      return;
    }
    if (brush === null) {
      status.textContent = "Choose a node in the legend first: it becomes the brush.";
      return;
    }
    const stroke = { seed: seed, cells: [], what: what, brush: brush };
    for (const i of new Set(indices)) {
      const before = cells[i].name;
      if (before !== brush) stroke.cells.push([Math.floor(i / N), i % N, before, brush]);
    }
    if (stroke.cells.length === 0) {
      say(status, "Nothing to paint: every cell is ", { name: brush }, " already.");
      return;
    }
    done.push(stroke);
    undone = [];
    buttons();
    send(stroke.cells.map((c) => [c[0], c[1], c[3]]), () => without(done, stroke),
         ["Painted: "].concat(described(stroke), "."));
  }
  // Undo and redo are the server's, from the world's history, so that they outlive a reload
  // and a restart: the page names itself by a name its tab keeps.
  // The page's own stroke is named when every cell of it went back ("Undone: a line of 5 cells
  // of stone."); the server's words say when some were painted since by another page, and
  // after a reload, when the page no longer knows the stroke.
  function historyChange(path, moved, back, verb) {
    const stroke = moved();
    sending = sending.then(() =>
      fetch(path, { method: "POST", body: JSON.stringify({ page: pageName }), cache: "no-store",
                    headers: { "Content-Type": "application/json", "X-Tessaloam": "1" } })
        .then(async (response) => {
          if (!response.ok) {
            status.textContent = "Not done: " + (await response.text()).trim();
            back();
          } else {
            const answer = await response.json();
            const text = answer.said || "";
            if (stroke && !/ of /.test(text))
              announce([verb + ": "].concat(described(stroke), "."), answer.serial);
            else announce([text + "."], answer.serial);
          }
          buttons();
        })
        .catch(() => {
          status.textContent = "Not done: the server cannot be reached.";
          back();
          buttons();
        }));
    buttons();
  }
  function undo() {
    historyChange("/undo", () => { const s = done.pop(); if (s) undone.push(s); return s; },
                  () => { const s = undone.pop(); if (s) done.push(s); }, "Undone");
  }
  function redo() {
    historyChange("/redo", () => { const s = undone.pop(); if (s) done.push(s); return s; },
                  () => { const s = done.pop(); if (s) undone.push(s); }, "Redone");
  }
  undoButton.addEventListener("click", undo);
  redoButton.addEventListener("click", redo);

  const NAMES = { pencil: "a stroke", line: "a line", rectangle: "a rectangle",
                  filled: "a filled rectangle", fill: "a fill" };
  // The tool's work at a cell: a pencil's or a fill's at once, a line's or rectangle's at its
  // second cell.
  function act(at, picking) {
    if (picking || tool === "pick") {
      if (cells[at].name !== "") chooseName(cells[at].name);
      return;
    }
    if ((tool === "line" || tool === "rectangle" || tool === "filled") && anchor === null) {
      anchor = at;
      will();
      return;
    }
    const painted = planned(at);
    anchor = null;
    dragged = null;
    paint(painted, NAMES[tool]);
    will();
  }

  function setZoom(level, clientX, clientY) {
    level = Math.min(8, Math.max(1, level));
    if (level === zoom) return;
    const box = picture.getBoundingClientRect();
    const fx = (clientX - box.left) / box.width, fy = (clientY - box.top) / box.height;
    zoom = level;
    world.style.width = base * zoom + "px";
    world.style.maxWidth = "none";
    picture.style.width = "100%";
    picture.style.maxWidth = "none";
    // The point under the pointer stays where it was.
    const after = picture.getBoundingClientRect();
    viewport.scrollLeft += after.left + fx * after.width - clientX;
    viewport.scrollTop += after.top + fy * after.height - clientY;
    zoomText.textContent = zoom + "\u00d7";
    status.textContent = "Zoom " + zoom + "\u00d7.";
  }
  // From the keys and buttons: about the cursor's cell when it is in view, else the middle.
  function zoomBy(step) {
    const box = viewport.getBoundingClientRect();
    let cx = box.left + box.width / 2, cy = box.top + box.height / 2;
    const at = cursorCell();
    if (at >= 0) {
      const p = picture.getBoundingClientRect();
      const px = p.left + ((Math.floor(at / N) + 0.5) * p.width) / N;
      const py = p.top + (((at % N) + 0.5) * p.height) / N;
      if (px >= box.left && px <= box.right && py >= box.top && py <= box.bottom) {
        cx = px;
        cy = py;
      }
    }
    setZoom(zoom + step, cx, cy);
  }
  zoomIn.addEventListener("click", () => zoomBy(1));
  zoomOut.addEventListener("click", () => zoomBy(-1));
  viewport.addEventListener("wheel", (event) => {
    if (!event.ctrlKey) return;
    event.preventDefault();
    setZoom(zoom + (event.deltaY < 0 ? 1 : -1), event.clientX, event.clientY);
  }, { passive: false });
  function toggleGrid() {
    const on = grid.getAttribute("visibility") === "hidden";
    grid.setAttribute("visibility", on ? "visible" : "hidden");
    gridButton.setAttribute("aria-pressed", String(on));
  }
  gridButton.addEventListener("click", toggleGrid);

  function showChanges() {
    const on = changesButton.getAttribute("aria-pressed") === "true";
    differs.setAttribute("d", on && changes ? outline(changes) : "");
  }
  function toggleChanges() {
    const on = changesButton.getAttribute("aria-pressed") !== "true";
    changesButton.setAttribute("aria-pressed", String(on));
    showChanges();
    if (!on) status.textContent = "Changes hidden.";
    else if (!changes) status.textContent = "No seed's world to compare with.";
    else status.textContent = count(changes.length) + " differ from the world of seed " + seed + ".";
  }
  changesButton.addEventListener("click", toggleChanges);

  // The page's name (pageName, above) goes with a search too, so that its next search stops
  // the one before.
  let asked = 0;
  async function post(path, body) {
    const response = await fetch(path, { method: "POST", body: JSON.stringify(body),
                                         cache: "no-store",
                                         headers: { "Content-Type": "application/json",
                                                    "X-Tessaloam": "1" } });
    return response;
  }
  function matchItem(match) {
    const item = element("li", { class: "match" });
    const picture = element("img", { width: "50", height: "50", alt: "The world of seed " +
                                     match.seed });
    if (match.picture) picture.src = match.picture;
    const text = element("span", {}, "Seed " + match.seed + ": pond " + match.pond + ", trees " +
                         match.trees.join(", ") + " ");
    const use = element("button", { type: "button", class: "use",
                                    "data-seed": String(match.seed) }, "Make it the world");
    use.addEventListener("click", async () => {
      findStatus.textContent = "Making the world of seed " + match.seed + "\u2026";
      try {
        // With the page's name, so that its Undo takes the world back as its own change.
        const response = await post("/generate", { seed: match.seed, page: pageName });
        findStatus.textContent = response.ok
          ? "The world of seed " + match.seed + " is the world on disk now."
          : "Not made: " + (await response.text()).trim();
      } catch (error) {
        findStatus.textContent = "Not made: the server cannot be reached.";
      }
    });
    item.append(picture, " ", text, use);
    return item;
  }
  async function findWorlds() {
    const mine = ++asked;
    whereError.textContent = "";
    findStatus.textContent = "Searching\u2026";
    try {
      const response = await post("/find", { page: pageName, where: whereField.value });
      const text = await response.text();
      // A later search took this one's place; its answer is the one shown.
      if (mine !== asked) return;
      if (response.status === 422) {
        whereError.textContent = text.replace(/\n$/, "");
        whereField.setAttribute("aria-invalid", "true");
        findStatus.textContent = "";
        return;
      }
      whereField.removeAttribute("aria-invalid");
      if (!response.ok) {
        findStatus.textContent = "Not searched: " + text.trim();
        return;
      }
      const matches = JSON.parse(text).matches;
      matchList.replaceChildren(...matches.map(matchItem));
      findStatus.textContent = matches.length === 0 ? "No world meets it."
        : count(matches.length).replace("cell", "world") + " from seed " + seed + " on.";
    } catch (error) {
      if (mine === asked) findStatus.textContent = "Not searched: the server cannot be reached.";
    }
  }
  findButton.addEventListener("click", findWorlds);
  whereField.addEventListener("keydown", (event) => {
    if (event.key === "Enter") findWorlds();
  });

  // The world's history as the server lists it, newest first: an entry's cells outlined over the
  // picture while it is pointed at or focused, the world after it shown over the picture on a
  // click or Enter, and a button that makes that world the world on disk again, as a new entry.
  const history = element("section", { id: "history", "aria-labelledby": "history-title" });
  const previewBar = element("div", { id: "history-preview", hidden: "" });
  const previewText = element("span", { id: "preview-text" });
  const goBack = element("button", { id: "go-back", type: "button" }, "Go back to this world");
  const leaveButton = element("button", { id: "leave-preview", type: "button",
                                          "aria-keyshortcuts": "Escape" }, "Leave the preview");
  previewBar.append(previewText, " ", goBack, " ", leaveButton);
  const historyStatus = element("p", { id: "history-status", role: "status",
                                       "aria-live": "polite" });
  const entryList = element("ol", { id: "entries", "aria-label": "Changes, newest first" });
  history.append(element("h2", { id: "history-title" }, "History"), previewBar, historyStatus,
                 entryList);
  checking.before(history);
  const entryCells = layer("entry-cells");
  const previewPicture = element("img", { id: "history-picture", alt: "", hidden: "" });
  world.insertBefore(previewPicture, overlay);

  // The time as tessaloam log shows it, in UTC.
  const shownTime = (seconds) => new Date(seconds * 1000).toISOString().slice(0, 19)
    .replace("T", " ");
  let entries = [], previewing = null, listed = 0;
  function markEntry(entry) {
    entryCells.setAttribute("d", entry ? outline(entry.cells.map((c) => c[0] * N + c[1])) : "");
  }
  function entryButtons() {
    return [...entryList.querySelectorAll("button")];
  }
  // One entry of the list is reached by Tab, the others by the arrows, as in a toolbar.
  function reachable(button) {
    for (const other of entryButtons()) other.tabIndex = other === button ? 0 : -1;
  }
  function entryItem(entry) {
    const item = element("li");
    const mine = entry.by === pageName ? " (this page)" : "";
    const button = element("button", { type: "button", class: "entry",
                                       "data-number": String(entry.number) },
                           entry.number + " \u00b7 " + shownTime(entry.time) + " \u00b7 " +
                           entry.what + mine + " \u00b7 " + count(entry.cells.length));
    if (previewing === entry.number) button.setAttribute("aria-current", "true");
    const marked = () => markEntry(entry);
    const unmarked = () => markEntry(entries.find((each) => each.number === previewing));
    button.addEventListener("mouseenter", marked);
    button.addEventListener("focus", () => {
      reachable(button);
      marked();
    });
    button.addEventListener("mouseleave", unmarked);
    button.addEventListener("blur", unmarked);
    button.addEventListener("click", () => showWorldAfter(entry));
    item.append(button);
    return item;
  }
  async function loadHistory() {
    const mine = ++listed;
    try {
      const response = await fetch("/history", { cache: "no-store" });
      const text = await response.text();
      if (mine !== listed) return;
      if (!response.ok) {
        historyStatus.textContent = "The history cannot be listed: " + text.trim();
        return;
      }
      const focused = document.activeElement && document.activeElement.dataset
        ? document.activeElement.dataset.number : undefined;
      entries = JSON.parse(text).entries;
      entryList.replaceChildren(...entries.map(entryItem));
      const buttons = entryButtons();
      const again = buttons.find((button) => button.dataset.number === focused);
      reachable(again || buttons[0]);
      if (again) again.focus();
      if (entries.length === 0) historyStatus.textContent = "No change of this world is kept.";
      else if (historyStatus.textContent.startsWith("No change")) historyStatus.textContent = "";
    } catch (error) {
      if (mine === listed) historyStatus.textContent = "The history cannot be listed: the " +
                                                       "server cannot be reached.";
    }
  }
  function leave() {
    previewing = null;
    previewPicture.hidden = true;
    previewPicture.removeAttribute("src");
    previewBar.hidden = true;
    markEntry(null);
    for (const button of entryButtons()) button.removeAttribute("aria-current");
    historyStatus.textContent = "The picture shows the world on disk again.";
  }
  async function showWorldAfter(entry) {
    try {
      const response = await post("/history/world", { at: entry.number });
      if (!response.ok) {
        historyStatus.textContent = "No preview: " + (await response.text()).trim();
        return;
      }
      previewing = entry.number;
      previewPicture.src = (await response.json()).picture;
      previewPicture.alt = "The world after entry " + entry.number;
      previewPicture.hidden = false;
      previewText.textContent = "The picture shows the world after entry " + entry.number +
                                " (" + entry.what + "), not the world on disk.";
      previewBar.hidden = false;
      for (const button of entryButtons())
        if (button.dataset.number === String(entry.number)) button.setAttribute("aria-current", "true");
        else button.removeAttribute("aria-current");
      markEntry(entry);
      historyStatus.textContent = "Previewing the world after entry " + entry.number + ".";
    } catch (error) {
      historyStatus.textContent = "No preview: the server cannot be reached.";
    }
  }
  goBack.addEventListener("click", async () => {
    const at = previewing;
    if (at === null) return;
    try {
      const response = await post("/at", { at: at, page: pageName });
      if (!response.ok) {
        historyStatus.textContent = "Not gone back: " + (await response.text()).trim();
        return;
      }
      leave();
      historyStatus.textContent = "The world after entry " + at + " is the world on disk " +
                                  "again, as a new entry; Undo takes it back.";
      buttons();
    } catch (error) {
      historyStatus.textContent = "Not gone back: the server cannot be reached.";
    }
  });
  leaveButton.addEventListener("click", leave);
  entryList.addEventListener("keydown", (event) => {
    const buttons = entryButtons();
    const at = buttons.indexOf(document.activeElement);
    const to = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: buttons.length - 1 }[event.key];
    if (at < 0 || to === undefined) return;
    const next = buttons[Math.max(0, Math.min(buttons.length - 1, to))];
    if (next) next.focus();
    event.preventDefault();
    event.stopPropagation();
  });
  loadHistory();

  document.addEventListener("keydown", (event) => {
    // Typing is typing, not the keys of the tools.
    if (event.target instanceof HTMLInputElement) return;
    if (event.ctrlKey || event.metaKey) {
      const key = event.key.toLowerCase();
      if (key === "z" && !event.shiftKey) undo();
      else if ((key === "z" && event.shiftKey) || key === "y") redo();
      else return;
      event.preventDefault();
      return;
    }
    if (event.altKey || help.open) return;
    const tools = { b: "pencil", l: "line", u: event.shiftKey ? "filled" : "rectangle",
                    g: "fill", i: "pick" };
    const key = event.key.toLowerCase();
    if (key in tools) use(tools[key]);
    else if (event.key >= "1" && event.key <= "9") {
      const row = legendRows()[Number(event.key) - 1];
      if (row) choose(row);
    } else if (event.key === "+" || event.key === "=") zoomBy(1);
    else if (event.key === "-") zoomBy(-1);
    else if (event.key === "#") toggleGrid();
    else if (key === "c") toggleChanges();
    else if (event.key === "?") help.showModal();
    else if (event.key === "Escape" && anchor !== null) {
      anchor = null;
      status.textContent = "Dropped.";
      will();
    } else if (event.key === "Escape" && previewing !== null) leave();
    else return;
    event.preventDefault();
  });

  function cellAt(event) {
    const box = picture.getBoundingClientRect();
    const x = Math.floor(((event.clientX - box.left) * N) / box.width);
    const y = Math.floor(((event.clientY - box.top) * N) / box.height);
    return x >= 0 && x < N && y >= 0 && y < N ? x * N + y : -1;
  }
  let pressed = false;
  picture.addEventListener("pointerdown", (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const at = cellAt(event);
    if (at < 0) return;
    if (event.altKey || tool === "pick" || tool === "fill") {
      act(at, event.altKey);
      return;
    }
    pressed = true;
    picture.setPointerCapture(event.pointerId);
    if (tool === "pencil") dragged = new Set([at]);
    else anchor = at;
    last = at;
    will();
  });
  picture.addEventListener("pointermove", (event) => {
    const at = cellAt(event);
    // The cells between two events too, however fast the pointer went.
    if (pressed && dragged !== null && at >= 0) {
      for (const i of lineCells(last, at)) dragged.add(i);
      last = at;
    }
    will();
  });
  picture.addEventListener("pointerup", (event) => {
    if (!pressed) return;
    pressed = false;
    const at = cellAt(event);
    if (dragged !== null) {
      if (at >= 0) for (const i of lineCells(last, at)) dragged.add(i);
      const painted = [...dragged];
      dragged = null;
      paint(painted, NAMES.pencil);
    } else if (anchor !== null) {
      const painted = planned(at >= 0 ? at : last);
      anchor = null;
      paint(painted, NAMES[tool]);
    }
    will();
  });
  picture.addEventListener("pointercancel", () => {
    pressed = false;
    anchor = null;
    dragged = null;
    will();
  });
  picture.addEventListener("keydown", (event) => {
    if (event.key === " " || event.key === "Enter") {
      const at = cursorCell();
      if (at >= 0) act(at, false);
      event.preventDefault();
    }
    setTimeout(will);
  });

  // A new world: the page's parts that hold it are put in from the server's page.
  let fetching = false, again = null;
  async function update(what) {
    if (fetching) {
      again = what;
      return;
    }
    fetching = true;
    try {
      const response = await fetch("/", { cache: "no-store" });
      if (!response.ok) throw new Error(String(response.status));
      const fresh = new DOMParser().parseFromString(await response.text(), "text/html");
      const freshLive = JSON.parse(fresh.getElementById("live").textContent);
      document.title = fresh.title;
      header.querySelector("p").replaceWith(document.importNode(fresh.querySelector("header p"),
                                                                true));
      picture.src = fresh.getElementById("picture").getAttribute("src");
      document.getElementById("cells").textContent = fresh.getElementById("cells").textContent;
      const legend = document.getElementById("legend");
      legend.tBodies[0].replaceWith(document.importNode(fresh.getElementById("legend").tBodies[0],
                                                        true));
      bindLegend();
      document.dispatchEvent(new Event("tessaloam:world"));
      if (freshLive.seed !== seed) {
        done = [];
        undone = [];
        buttons();
      }
      serial = freshLive.serial;
      seed = freshLive.seed;
      changes = freshLive.changes;
      showChanges();
      worldNote = seed === null ? what : "";
      const before = cells;
      cells = shown();
      const differ = [];
      for (let i = 0; i < N * N; i++)
        if (before[i].look !== cells[i].look) differ.push(i);
      mark(differ);
      const said = takeSaid(serial);
      if (said !== undefined) {
        if (said.parts !== null) say(status, ...said.parts);
      } else if (what) status.textContent = what;
      if (brush !== null && !cells.length) brush = null;
      will();
      loadHistory();
    } catch (error) {
      status.textContent = "Could not load the new world: " + error.message;
    } finally {
      fetching = false;
      if (again !== null) {
        const next = again;
        again = null;
        update(next);
      }
    }
  }

  let events = null;
  function connect() {
    events = new EventSource("/events");
    events.addEventListener("world", (event) => {
      const news = JSON.parse(event.data);
      if (news.serial !== serial) update(news.what);
    });
    events.addEventListener("check", (event) => {
      findings.textContent = JSON.parse(event.data).text;
    });
    events.addEventListener("stopped", () => {
      status.textContent = "The server stopped: the page shows the world as it last was.";
      events.close();
      setTimeout(reconnect, 3000);
    });
    events.addEventListener("open", () => {
      if (status.textContent.startsWith("The server") || status.textContent.startsWith("Lost"))
        status.textContent = "Live again.";
    });
    events.addEventListener("error", () => {
      if (events.readyState === EventSource.CLOSED) setTimeout(reconnect, 3000);
      else if (!status.textContent.startsWith("The server"))
        status.textContent = "Lost the server; trying again.";
    });
  }
  // A server that came back under another token refuses this page: it must be opened anew.
  async function reconnect() {
    try {
      const response = await fetch("/events", { method: "HEAD", cache: "no-store" });
      if (response.status === 403) {
        status.textContent = "The server was started again: open the URL that it printed.";
        return;
      }
      connect();
    } catch (error) {
      setTimeout(reconnect, 3000);
    }
  }
  connect();
})();
