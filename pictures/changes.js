// For a page of what changed between two worlds: adds to the line about the pointed cell what it
// held and what it holds, read from the table of changes, so that names reach the script as text
// only. It follows the line as the page's own script writes it.
"use strict";
(() => {
  const N = 50;
  const info = document.getElementById("info");
  const cell = document.getElementById("cell");
  const rows = document.getElementById("changes").tBodies[0].rows;
  const changed = new Map();
  JSON.parse(document.getElementById("changed").textContent)
    .forEach((at, row) => changed.set(at, rows[row]));
  new MutationObserver(() => {
    const row = changed.get(Number(cell.getAttribute("x")) * N + Number(cell.getAttribute("y")));
    if (!row) return;
    const said = "; changed from \u2068" + row.cells[2].textContent + "\u2069 to \u2068" +
      row.cells[3].textContent + "\u2069";
    if (!info.textContent.endsWith(said)) info.textContent += said;
  }).observe(info, { childList: true, characterData: true, subtree: true });
})();
