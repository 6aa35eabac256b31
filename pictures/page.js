// Reads the cells and the swatches' colours from the data block, and the names and colours
// from the legend's text, so that names reach the script as text only.
"use strict";
(() => {
  const N = 50;
  const picture = document.getElementById("picture");
  const info = document.getElementById("info");
  const cell = document.getElementById("cell");
  const cursor = document.getElementById("cursor");
  const marked = document.getElementById("marked");
  const marks = document.getElementById("marks");
  const kinds = new Uint16Array(N * N);
  let data, rows;
  let x = -1, y = -1;

  function point(toX, toY) {
    x = Math.min(N - 1, Math.max(0, toX));
    y = Math.min(N - 1, Math.max(0, toY));
    const kind = kinds[x * N + y];
    const id = data.ids[kind];
    const row = rows[data.rows[kind]];
    // The name isolated, so that one which runs right to left cannot turn the text after it.
    const drawn = "\u2068" + row.cells[2].textContent + "\u2069, " + row.cells[3].textContent;
    let what;
    if (id === null) what = "no id in world/map, drawn as " + drawn;
    else if (id === "long") what = "an entry longer than any id, drawn as " + drawn;
    else if (data.rows[kind] === data.undefinedRow)
      what = "id " + id + ", which no mod defines, drawn as " + drawn;
    else what = "id " + id + ", " + drawn;
    info.textContent = "x " + x + ", y " + y + ": " + what;
    cell.setAttribute("x", x);
    cell.setAttribute("y", y);
    cursor.setAttribute("visibility", "visible");
  }

  function pointAt(event) {
    const box = picture.getBoundingClientRect();
    point(Math.floor(((event.clientX - box.left) * N) / box.width),
          Math.floor(((event.clientY - box.top) * N) / box.height));
  }
  picture.addEventListener("pointermove", pointAt);
  picture.addEventListener("pointerdown", pointAt);
  picture.addEventListener("focus", () => { if (x < 0) point(0, 0); });
  const steps = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
  picture.addEventListener("keydown", (event) => {
    if (x < 0) point(0, 0);
    if (event.key in steps) point(x + steps[event.key][0], y + steps[event.key][1]);
    else if (event.key === "Home") point(0, y);
    else if (event.key === "End") point(N - 1, y);
    else return;
    event.preventDefault();
  });

  // One path of a rectangle for each run of the row's cells down a column.
  function mark(index) {
    let path = "";
    for (let column = 0; column < N && index >= 0; column++) {
      for (let top = 0; top < N; ) {
        let bottom = top;
        while (bottom < N && data.rows[kinds[column * N + bottom]] === index) bottom++;
        if (bottom > top) path += "M" + column + " " + top + "h1v" + (bottom - top) + "h-1z";
        top = Math.max(bottom, top + 1);
      }
    }
    marked.setAttribute("d", path);
    marks.setAttribute("visibility", index >= 0 ? "visible" : "hidden");
  }

  // The cells and the legend as the page holds them now; a live page puts in another world's
  // and says so with the event "tessaloam:world".
  function read() {
    data = JSON.parse(document.getElementById("cells").textContent);
    rows = document.getElementById("legend").tBodies[0].rows;
    for (let i = 0, at = 0; i < data.runs.length; i += 2)
      kinds.fill(data.runs[i], at, (at += data.runs[i + 1]));
    for (let index = 0; index < rows.length; index++) {
      const row = rows[index];
      row.cells[0].firstElementChild.style.background = data.colours[index];
      row.addEventListener("pointerenter", () => mark(index));
      row.addEventListener("pointerleave", () => mark(-1));
      row.addEventListener("focus", () => mark(index));
      row.addEventListener("blur", () => mark(-1));
    }
  }
  read();
  document.addEventListener("tessaloam:world", () => {
    read();
    mark(-1);
    if (x >= 0) point(x, y);
  });
})();
