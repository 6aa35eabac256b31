"use strict";
// The page of tessaloam serve: the world as it changes on disk, and painting it. The page's own
// script still tells the pointed cell; this one puts each new world into the page, tells the
// page with the event "tessaloam:world", and sends strokes.
(() => {
  const N = 50;
  const live = JSON.parse(document.getElementById("live").textContent);
  let serial = live.serial;
  let seed = live.seed;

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
  const tools = element("p", { id: "tools" });
  const brushText = element("span", { id: "brush" }, "No brush: choose a node in the legend.");
  const undoButton = element("button", { id: "undo", type: "button", disabled: "" }, "Undo");
  const redoButton = element("button", { id: "redo", type: "button", disabled: "" }, "Redo");
  const willText = element("span", { id: "will" });
  tools.append(brushText, " ", undoButton, " ", redoButton, " ", willText);
  const findings = element("pre", { id: "findings", "aria-label": "What tessaloam check says" });
  header.append(status, tools);
  document.querySelector("main").after(findings);

  // The cells changed by the last update, outlined for a while.
  const svgNS = "http://www.w3.org/2000/svg";
  const changes = document.createElementNS(svgNS, "svg");
  changes.setAttribute("viewBox", "0 0 50 50");
  changes.setAttribute("aria-hidden", "true");
  const changed = document.createElementNS(svgNS, "path");
  changed.setAttribute("id", "changed");
  changed.setAttribute("fill", "#ffeb3b");
  changed.setAttribute("fill-opacity", "0.7");
  changed.setAttribute("stroke", "#000");
  changed.setAttribute("stroke-width", "0.1");
  changes.append(changed);
  world.append(changes);
  let unmark = 0;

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


  function mark(indices) {
    let path = "";
    for (const i of indices) path += "M" + Math.floor(i / N) + " " + (i % N) + "h1v1h-1z";
    changed.setAttribute("d", path);
    clearTimeout(unmark);
    unmark = setTimeout(() => changed.setAttribute("d", ""), 2000);
  }

  let brush = null;
  function choose(row) {
    const data = JSON.parse(document.getElementById("cells").textContent);
    const rows = document.getElementById("legend").tBodies[0].rows;
    if (row.sectionRowIndex === data.undefinedRow) return;
    brush = row.cells[2].textContent;
    for (const other of rows) other.removeAttribute("aria-selected");
    row.setAttribute("aria-selected", "true");
    brushText.textContent = "Brush: \u2068" + brush + "\u2069.";
    will();
  }
  function bindLegend() {
    for (const row of document.getElementById("legend").tBodies[0].rows) {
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

  // The cell under the page's cursor, as its script placed it.
  function cursorCell() {
    const cursor = document.getElementById("cursor");
    if (cursor.getAttribute("visibility") !== "visible") return null;
    const cell = document.getElementById("cell");
    return [Number(cell.getAttribute("x")), Number(cell.getAttribute("y"))];
  }
  function will() {
    const at = cursorCell();
    if (brush === null || at === null) {
      willText.textContent = "";
      return;
    }
    const before = cells[at[0] * N + at[1]].name;
    willText.textContent = before === brush
      ? "x " + at[0] + ", y " + at[1] + " is \u2068" + brush + "\u2069 already."
      : "Painting x " + at[0] + ", y " + at[1] + " makes it \u2068" + brush + "\u2069.";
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
  // A stroke is in the history as soon as it is made, so that Ctrl+Z undoes the last one made
  // even while it is being saved; the requests go one after the other, in that order, and one
  // that fails is taken out of the history again.
  let sending = Promise.resolve();
  function send(strokeCells, failed) {
    const body = JSON.stringify({ seed: seed, cells: strokeCells, page: pageName });
    const refused = (reason) => {
      status.textContent = "Not saved: " + reason;
      failed();
      buttons();
    };
    sending = sending.then(() =>
      fetch("/stroke", { method: "POST", body: body, cache: "no-store",
                         headers: { "Content-Type": "application/json", "X-Tessaloam": "1" } })
        .then(async (response) => {
          if (!response.ok) refused((await response.text()).trim());
        })
        .catch(() => refused("the server cannot be reached.")));
  }
  function without(list, stroke) {
    const at = list.lastIndexOf(stroke);
    if (at >= 0) list.splice(at, 1);
  }
  function paint(indices) {
    if (brush === null) {
      status.textContent = "Choose a node in the legend first: it becomes the brush.";
      return;
    }
    const stroke = { seed: seed, cells: [] };
    for (const i of indices) {
      const before = cells[i].name;
      if (before !== brush) stroke.cells.push([Math.floor(i / N), i % N, before, brush]);
    }
    if (stroke.cells.length === 0) return;
    done.push(stroke);
    undone = [];
    buttons();
    send(stroke.cells.map((c) => [c[0], c[1], c[3]]), () => without(done, stroke));
  }
  // Undo and redo are the server's, from the world's history, so that they outlive a reload
  // and a restart: the page names itself by a name its tab keeps.
  function historyChange(path, moved, back) {
    sending = sending.then(() =>
      fetch(path, { method: "POST", body: JSON.stringify({ page: pageName }), cache: "no-store",
                    headers: { "Content-Type": "application/json", "X-Tessaloam": "1" } })
        .then(async (response) => {
          const text = (await response.text()).trim();
          status.textContent = response.ok ? text + "." : "Not done: " + text;
          if (!response.ok) back();
          buttons();
        })
        .catch(() => {
          status.textContent = "Not done: the server cannot be reached.";
          back();
          buttons();
        }));
    moved();
    buttons();
  }
  function undo() {
    historyChange("/undo", () => { const s = done.pop(); if (s) undone.push(s); },
                  () => { const s = undone.pop(); if (s) done.push(s); });
  }
  function redo() {
    historyChange("/redo", () => { const s = undone.pop(); if (s) done.push(s); },
                  () => { const s = done.pop(); if (s) undone.push(s); });
  }
  undoButton.addEventListener("click", undo);
  redoButton.addEventListener("click", redo);
  document.addEventListener("keydown", (event) => {
    if (!(event.ctrlKey || event.metaKey)) return;
    const key = event.key.toLowerCase();
    if (key === "z" && !event.shiftKey) undo();
    else if ((key === "z" && event.shiftKey) || key === "y") redo();
    else return;
    event.preventDefault();
  });

  function cellAt(event) {
    const box = picture.getBoundingClientRect();
    const x = Math.floor(((event.clientX - box.left) * N) / box.width);
    const y = Math.floor(((event.clientY - box.top) * N) / box.height);
    return x >= 0 && x < N && y >= 0 && y < N ? x * N + y : -1;
  }
  let stroke = null;
  picture.addEventListener("pointerdown", (event) => {
    if (event.button !== 0) return;
    stroke = new Set();
    const at = cellAt(event);
    if (at >= 0) stroke.add(at);
    picture.setPointerCapture(event.pointerId);
    event.preventDefault();
  });
  picture.addEventListener("pointermove", (event) => {
    will();
    if (stroke === null) return;
    const at = cellAt(event);
    if (at >= 0) stroke.add(at);
  });
  const finish = () => {
    if (stroke === null) return;
    const painted = stroke;
    stroke = null;
    paint(painted);
  };
  picture.addEventListener("pointerup", finish);
  picture.addEventListener("pointercancel", () => { stroke = null; });
  picture.addEventListener("keydown", (event) => {
    if (event.key === " " || event.key === "Enter") {
      const at = cursorCell();
      if (at !== null) paint([at[0] * N + at[1]]);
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
      const before = cells;
      cells = shown();
      const differ = [];
      for (let i = 0; i < N * N; i++)
        if (before[i].look !== cells[i].look) differ.push(i);
      mark(differ);
      if (what) status.textContent = what;
      if (brush !== null && !cells.length) brush = null;
      will();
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
