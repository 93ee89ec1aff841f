// scorekeeper's page script. Every page works without it; it only adds what a
// plain page cannot do: ending, resuming and deleting a capture, saying that the server is being
// checked, keeping the score table fresh, tying error messages to fields,
// linking the score exports and showing player names in their colours.
"use strict";

// The capture an operator control acts on: its card's capture on the home
// page, the page's own on a capture page.
function capturePathOf(element) {
  const link = element.closest(".card")?.querySelector(".card-link");
  if (link) return link.getAttribute("href");
  return window.location.pathname.replace(/\/+$/, "");
}

// Sends the request of a control and follows the page the server names. The
// server answers 303 with Hx-Redirect and no Location, so fetch hands us that
// answer instead of following it. A failure is said on the button, whose
// label never grows however often it fails.
async function sendFromButton(button, method, path, busyLabel, follow) {
  button.dataset.idleLabel ??= button.textContent;
  button.disabled = true;
  button.textContent = busyLabel;
  try {
    const response = await fetch(path, { method, headers: { "HX-Request": "true" } });
    const target = response.headers.get("Hx-Redirect");
    if (target) {
      follow(target);
      return;
    }
    if (response.status === 401) {
      showSignedOut(button);
      return;
    }
  } catch {
    // Reported below, like an answer without a target.
  }
  button.disabled = false;
  button.textContent = `${button.dataset.idleLabel} failed, retry`;
}

// The operator's controls on a page where sign-in is on: End, Resume,
// Delete, Leave out and Count again, New capture (in the navigation and the
// empty state) and Sign out.
const operatorControls =
  '[data-delete-path], [data-capture-action], .map-toggle, a[href="/new/capture"], form[action="/sign-out"]';

// The operator's session ended elsewhere (signed out, or the password
// changed): the controls go, and the place of the one used says so, with the
// way back.
function showSignedOut(button) {
  const note = document.createElement("p");
  note.className = "signed-out";
  note.setAttribute("role", "alert");
  const link = Object.assign(document.createElement("a"), {
    href: `/sign-in?next=${encodeURIComponent(window.location.pathname)}`,
    textContent: "sign in again",
  });
  note.append("Signed out: ", link);
  button.replaceWith(note);
  for (const control of document.querySelectorAll(operatorControls)) control.remove();
}

function deleteCapture(button) {
  const title = button.closest(".card")?.querySelector(".card-title");
  const name = title ? title.textContent.trim() : "this capture";
  if (!window.confirm(`Delete the capture “${name}”? This cannot be undone.`)) return;
  const path = button.dataset.deletePath || capturePathOf(button);
  sendFromButton(button, "DELETE", path, "Deleting…", (target) => window.location.assign(target));
}

// End and resume keep the table; on the home page the card moves between the
// lists, so the home page is shown again rather than the capture's.
function endOrResumeCapture(button) {
  const action = button.dataset.captureAction;
  const onCard = button.closest(".card") !== null;
  sendFromButton(
    button,
    "POST",
    `${capturePathOf(button)}/${action}`,
    action === "end" ? "Ending…" : "Resuming…",
    (target) => (onCard ? window.location.reload() : window.location.assign(target)),
  );
}

// The operator's controls (End, Resume, Delete) need this script, so they
// stay hidden without it. A capture page offers End or Resume as its capture
// runs or has ended.
function showOperatorControls(root = document) {
  const ended = document.querySelector("[data-ended]") !== null;
  for (const button of root.querySelectorAll("[data-delete-path]")) button.hidden = false;
  for (const button of root.querySelectorAll("[data-capture-action]")) {
    const onCard = button.closest(".card") !== null;
    const wanted = button.dataset.captureAction === "end" ? !ended : ended;
    button.hidden = !(onCard || wanted);
  }
}

function enableOperatorControls() {
  showOperatorControls();
  document.addEventListener("click", (event) => {
    const button = event.target.closest?.("button[data-delete-path], button[data-capture-action]");
    if (!button || button.disabled) return;
    if (button.matches("[data-delete-path]")) deleteCapture(button);
    else endOrResumeCapture(button);
  });
}

// The capture form waits about a second while the server is probed: say so,
// and keep the form from being sent twice.
function guardServerCheck(form) {
  const button = form.querySelector('button[type="submit"]');
  const status = form.querySelector("[data-form-status]");
  const idleLabel = button.textContent;

  form.addEventListener("submit", (event) => {
    if (form.getAttribute("aria-busy") === "true") {
      event.preventDefault();
      return;
    }
    form.setAttribute("aria-busy", "true");
    button.disabled = true;
    button.textContent = button.dataset.busyLabel;
    if (status) status.textContent = "Checking that the game server answers…";
  });

  // A page restored from the back/forward cache must not keep a dead button.
  window.addEventListener("pageshow", () => {
    form.removeAttribute("aria-busy");
    button.disabled = false;
    button.textContent = idleLabel;
    if (status) status.textContent = "";
  });
}

// Each error message names its field's problem: make assistive technology
// read it with the field, and put the cursor on the first field to fix.
function linkFieldErrors() {
  let first = null;
  for (const error of document.querySelectorAll(".field-error")) {
    const input = error.closest(".field")?.querySelector("input");
    if (!input) continue;
    error.id = `${input.id}-error`;
    input.setAttribute("aria-invalid", "true");
    input.setAttribute("aria-describedby", error.id);
    first ??= input;
  }
  first?.focus();
}

// A player name as the game shows it: each caret and digit ("^1") starts a
// run in that colour (class cc-1) and is itself hidden. The raw name stays in
// the cell's title, for hovering and copying. A name that would show nothing
// but codes, or has none, keeps its text. Either way the name is isolated
// (<bdi>), so that a direction override in it turns nothing around it.
function colourName(cell) {
  const raw = cell.textContent;
  cell.title = raw;
  const parts = raw.split(/\^([0-9])/); // text, digit, text, digit, text…
  const runs = parts[0] ? [document.createTextNode(parts[0])] : [];
  for (let i = 1; i < parts.length; i += 2) {
    if (!parts[i + 1]) continue;
    const run = document.createElement("span");
    run.className = `cc cc-${parts[i]}`;
    run.textContent = parts[i + 1];
    runs.push(run);
  }
  const isolated = document.createElement("bdi");
  if (parts.length > 1 && runs.length) isolated.append(...runs);
  else isolated.textContent = raw;
  cell.replaceChildren(isolated);
}

// Long names are cut with an ellipsis; a tap on one shows it whole until the
// next tap, also across table refreshes.
const expandedNames = new Set();

function decorateScores(root) {
  for (const cell of root.querySelectorAll(".scores tbody .player")) {
    colourName(cell);
    cell.classList.toggle("is-expanded", expandedNames.has(cell.title));
  }
}

function expandNamesOnTap(container) {
  container.addEventListener("click", (event) => {
    const cell = event.target.closest?.("tbody .player");
    if (!cell) return;
    if (expandedNames.has(cell.title)) expandedNames.delete(cell.title);
    else expandedNames.add(cell.title);
    cell.classList.toggle("is-expanded", expandedNames.has(cell.title));
  });
}

// The score table follows the match: Rank, Name and Total stay side by side
// however wide the names are, and the newest map's column is in view. The
// names start after the rank (--rank-width), the totals after both
// (--name-width).
function fitStickyColumns(scroller) {
  const [rankCell, nameCell] = scroller.querySelectorAll(".scores thead th");
  if (!nameCell) return;
  const rank = rankCell.getBoundingClientRect().width;
  scroller.style.setProperty("--rank-width", `${rank}px`);
  scroller.style.setProperty("--name-width", `${rank + nameCell.getBoundingClientRect().width}px`);
}

// The name column changes width with the box (a phone turned, a window
// resized) and with its names (a refresh, a tapped long name).
const columnWatch = new ResizeObserver((entries) => {
  for (const entry of entries) {
    const scroller = entry.target.closest(".table-scroll");
    if (scroller) fitStickyColumns(scroller);
  }
});

function watchColumns(scroller) {
  columnWatch.disconnect();
  columnWatch.observe(scroller);
  for (const cell of [...scroller.querySelectorAll(".scores thead th")].slice(0, 2)) columnWatch.observe(cell);
}

function showNewestMaps(scroller) {
  scroller.scrollLeft = scroller.scrollWidth;
}

// The table's columns: Rank, Name, Total, then one per map.
const firstMapColumn = 3;

// Marks the column of the map being played now: the newest one, while the
// server answers.
function markCurrentMap(root, live) {
  const headers = root.querySelectorAll(".scores thead th");
  for (const cell of root.querySelectorAll(".scores .is-current")) cell.classList.remove("is-current");
  for (const badge of root.querySelectorAll(".scores .now-playing")) badge.remove();
  if (!live || headers.length <= firstMapColumn) return;
  const last = headers[headers.length - 1];
  last.classList.add("is-current");
  last.append(Object.assign(document.createElement("span"), { className: "now-playing", textContent: "Playing now" }));
  for (const row of root.querySelectorAll(".scores tbody tr")) row.lastElementChild?.classList.add("is-current");
}

let captureLive = false; // the capture page's last known status was "live"

// Whether the reader is selecting text in `container`: a refresh then waits,
// so that the selection stays.
function selecting(container) {
  const selection = window.getSelection();
  return selection && !selection.isCollapsed && selection.rangeCount > 0 &&
    container.contains(selection.getRangeAt(0).commonAncestorContainer);
}

// The English relative time of the server's pages ("3 minutes ago", "in an
// hour"), with the same steps.
const relativeSteps = [
  [44, "a few seconds", 0],
  [89, "a minute", 0],
  [44 * 60, "minutes", 60],
  [89 * 60, "an hour", 0],
  [21 * 3600, "hours", 3600],
  [35 * 3600, "a day", 0],
  [25 * 86400, "days", 86400],
  [45 * 86400, "a month", 0],
  [300 * 86400, "months", 30 * 86400],
  [510 * 86400, "a year", 0],
  [Infinity, "years", 360 * 86400],
];

function relativeText(iso, now = Date.now()) {
  const difference = (now - Date.parse(iso)) / 1000;
  const [, words, unit] = relativeSteps.find(([limit]) => Math.abs(difference) <= limit);
  const text = unit ? `${Math.round(Math.abs(difference) / unit)} ${words}` : words;
  return difference < 0 ? `in ${text}` : `${text} ago`;
}

const DAY_MS = 86_400_000;
const dateAndTime = new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeStyle: "short" });
const dateOnly = new Intl.DateTimeFormat(undefined, { dateStyle: "medium" });

// Whether the time `iso` lies a day or more before `now`: it then reads as
// a date rather than as how long ago.
const pastADay = (iso, now = Date.now()) => now - Date.parse(iso) >= DAY_MS;

// A time of the match on the reader's clock: the time alone today, with its
// date on any other day.
function clockText(iso) {
  const date = new Date(iso);
  return date.toDateString() === new Date().toDateString() ? clockTime.format(date) : dateAndTime.format(date);
}

// A map's start under its name: "21:04 · 12 minutes ago" within a day,
// "3 Jan 2027, 21:04" after. Written only when it reads differently.
function showMapStart(sub, iso) {
  const text = pastADay(iso) ? clockText(iso) : `${clockText(iso)} · ${relativeText(iso)}`;
  if (sub.textContent === text) return;
  const time = Object.assign(document.createElement("time"), { dateTime: iso, textContent: clockText(iso) });
  const ago = text.slice(time.textContent.length);
  sub.replaceChildren(time, ...(ago ? [span("th-ago", ago)] : []));
}

// Map columns as the page's table writes them, for the maps the refresh
// brings: title, game type, start, the left-out note and, for the operator,
// the toggle.
function mapHeaderCell(map, capturePath, forOperator) {
  const cell = document.createElement("th");
  cell.scope = "col";
  if (map.excluded) cell.className = "left-out";
  cell.append(span("th-title", map.map));
  if (map.gametype) cell.append(span("th-type", map.gametype));
  const sub = span("th-sub", "");
  showMapStart(sub, map.start);
  cell.append(sub);
  if (map.excluded) cell.append(span("th-note", "Left out of the totals"));
  if (forOperator && map.id) {
    const form = Object.assign(document.createElement("form"), {
      className: "map-toggle",
      method: "post",
      action: `${capturePath}/maps/${map.id}/${map.excluded ? "include" : "exclude"}`,
    });
    const button = Object.assign(document.createElement("button"), {
      type: "submit",
      className: "map-toggle-button",
      title: map.excluded ? "Count this map in the totals again" : "Leave this map out of every total",
      textContent: map.excluded ? "Count again" : "Leave out",
    });
    form.append(button);
    cell.append(form);
  }
  return cell;
}

function numberCell(value, leftOut) {
  const cell = document.createElement("td");
  cell.className = leftOut ? "num left-out" : "num";
  cell.textContent = value;
  return cell;
}

// The rows of `order` that already stand in that order among themselves, as
// many as there can be: the longest increasing run of their places in `body`
// (rows not yet in it have none and are never among them).
function rowsInPlace(body, order) {
  const place = new Map([...body.children].map((row, k) => [row, k]));
  const tails = []; // tails[n]: index in `order` of the smallest last place of a run of n + 1
  const previous = new Array(order.length).fill(-1);
  order.forEach((row, i) => {
    const at = place.get(row);
    if (at === undefined) return;
    let low = 0;
    let high = tails.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (place.get(order[tails[middle]]) < at) low = middle + 1;
      else high = middle;
    }
    if (low > 0) previous[i] = tails[low - 1];
    tails[low] = i;
  });
  const kept = new Set();
  for (let i = tails.at(-1) ?? -1; i >= 0; i = previous[i]) kept.add(order[i]);
  return kept;
}

// Puts the rows of `body` in the order of `order`, moving only those whose
// place among the others changed: a moved row loses its layout and costs the
// browser a new one, which for a wide table is most of a refresh.
function placeRows(body, order) {
  const kept = rowsInPlace(body, order);
  let next = null;
  for (let i = order.length - 1; i >= 0; i--) {
    if (!kept.has(order[i])) body.insertBefore(order[i], next);
    next = order[i];
  }
}

// A player as the table tells players apart: the name without colour codes.
const playerKey = (name) => name.replace(/\^[0-9]/g, "");

// The score table of the page, kept as the last live.json said it: each
// refresh touches only the cells whose value changed, adds new rows and map
// columns, and moves rows whose place changed. The table the page came with
// is taken over at the first document.
function liveTable(container, capturePath) {
  const forOperator = document.querySelector("[data-capture-action]") !== null;
  let columns = []; // per map column: the JSON of its map, or null when not yet known
  let rows = new Map(); // player key -> { row, raw, cells, values }

  function adoptPage() {
    columns = [...container.querySelectorAll(".scores thead th")].slice(firstMapColumn).map(() => null);
    rows = new Map();
    for (const row of container.querySelectorAll(".scores tbody tr")) {
      const [rankCell, nameCell, ...cells] = row.children;
      const raw = nameCell.title || nameCell.textContent;
      const values = cells.map((cell) => Number(cell.textContent));
      rows.set(playerKey(raw), { row, raw, rankCell, rank: Number(rankCell.textContent), cells, values });
    }
  }

  function newRow(player, shownMaps) {
    const row = document.createElement("tr");
    const rankCell = numberCell("", false);
    rankCell.classList.add("rank");
    const nameCell = Object.assign(document.createElement("th"), {
      scope: "row",
      className: "player",
      textContent: player.name,
    });
    colourName(nameCell);
    const cells = [numberCell(player.total, false), ...shownMaps.map((map) => numberCell(0, map.excluded))];
    cells[0].classList.add("total");
    row.append(rankCell, nameCell, ...cells);
    return { row, raw: player.name, rankCell, rank: 0, cells, values: [player.total, ...shownMaps.map(() => 0)] };
  }

  // Makes the map columns those of `shownMaps`: the columns kept in place
  // when the new list continues the old one (older maps dropped at the front,
  // new ones added at the end), else all made again. Returns whether any
  // column came or went.
  function fitColumns(shownMaps, headerRow) {
    const ids = shownMaps.map((map) => map.id);
    const known = columns.map((json) => (json ? JSON.parse(json).id : undefined));
    let dropped = known.findIndex((_, k) => known.slice(k).every((id, i) => id === undefined || id === ids[i]));
    if (dropped < 0) dropped = known.length;
    const kept = known.length - dropped;
    if (dropped === 0 && kept === ids.length) return false;
    for (let k = 0; k < dropped; k++) headerRow.children[firstMapColumn].remove();
    for (const entry of rows.values()) {
      for (const cell of entry.cells.splice(1, dropped)) cell.remove();
      entry.values.splice(1, dropped);
      const added = shownMaps.slice(kept).map((map) => numberCell(0, map.excluded));
      entry.row.append(...added);
      entry.cells.push(...added);
      entry.values.push(...added.map(() => 0));
    }
    const addedColumns = shownMaps.slice(kept);
    headerRow.append(...addedColumns.map(() => document.createElement("th")));
    columns = [...columns.slice(dropped), ...addedColumns.map(() => "")];
    return true;
  }

  function apply(doc) {
    const table = container.querySelector(".scores");
    if (!table) return;
    const headerRow = table.tHead.rows[0];
    const body = table.tBodies[0];
    const shownMaps = doc.maps.slice(-doc.table_maps);
    const first = doc.maps.length - shownMaps.length;
    const columnsChanged = fitColumns(shownMaps, headerRow);

    shownMaps.forEach((map, k) => {
      const json = JSON.stringify(map);
      if (columns[k] === json) return;
      const before = columns[k] ? JSON.parse(columns[k]) : null;
      headerRow.children[k + firstMapColumn].replaceWith(mapHeaderCell(map, capturePath, forOperator));
      columns[k] = json;
      if (!before || before.excluded === map.excluded) return;
      for (const entry of rows.values()) entry.cells[k + 1].classList.toggle("left-out", map.excluded);
    });

    const seen = new Set();
    const order = [];
    let rank = 0;
    doc.players.forEach((player, place) => {
      // Players of one total share the better rank: 1, 2, 2, 4.
      if (place === 0 || player.total !== doc.players[place - 1].total) rank = place + 1;
      const key = playerKey(player.name);
      seen.add(key);
      let entry = rows.get(key);
      if (!entry) {
        entry = newRow(player, shownMaps);
        rows.set(key, entry);
      }
      if (entry.raw !== player.name) {
        const nameCell = entry.row.querySelector(".player");
        nameCell.textContent = player.name;
        colourName(nameCell);
        entry.raw = player.name;
      }
      const values = [player.total, ...player.scores.slice(first)];
      values.forEach((value, k) => {
        if (entry.values[k] === value) return;
        entry.values[k] = value;
        entry.cells[k].textContent = value;
      });
      if (entry.rank !== rank) {
        entry.rank = rank;
        entry.rankCell.textContent = rank;
      }
      order.push(entry.row);
    });
    for (const [key, entry] of rows) {
      if (seen.has(key)) continue;
      entry.row.remove();
      rows.delete(key);
    }
    placeRows(body, order);
    showOlderMaps(container, first);
    return columnsChanged;
  }

  // Brings the maps' "minutes ago" up to date, as time goes by without a
  // change of the table.
  function showTimes(doc) {
    const headerRow = container.querySelector(".scores thead tr");
    if (!headerRow) return;
    doc.maps.slice(-doc.table_maps).forEach((map, k) => {
      const sub = headerRow.children[k + firstMapColumn]?.querySelector(".th-sub");
      if (sub) showMapStart(sub, map.start);
    });
  }

  adoptPage();
  return { apply, showTimes };
}

// The note above the table on the maps it leaves out, kept to their number.
function showOlderMaps(container, older) {
  let note = container.querySelector(".older-maps");
  const text = `The table shows the newest maps only; the ${older} older ones are in the exports, and every total counts them.`;
  if (older === 0) {
    note?.remove();
    return;
  }
  if (!note) {
    note = Object.assign(document.createElement("p"), { className: "older-maps" });
    container.querySelector(".table-scroll")?.before(note);
  }
  if (note.textContent !== text) note.textContent = text;
}

// An ended capture's page carries the note that says so; a page left open
// while the capture ended fetches it once.
async function showEndedNote(container) {
  if (document.querySelector("[data-ended]")) return;
  try {
    const response = await fetch(window.location.href, { cache: "no-store", headers: { Accept: "text/html" } });
    const page = new DOMParser().parseFromString(await response.text(), "text/html");
    const note = page.querySelector("#live-scores [data-ended]");
    if (note && !document.querySelector("[data-ended]")) container.prepend(note);
    showEndDate();
    showOperatorControls();
  } catch {
    // The status line says it has ended all the same.
  }
}

// The match's date beside the server's address: the day its first map began.
function showMatchDate(doc) {
  const sub = document.querySelector(".page-header .page-sub");
  const first = doc.maps[0]?.start;
  if (!sub || !first) return;
  let time = sub.querySelector("time.match-date");
  if (!time) {
    time = Object.assign(document.createElement("time"), { className: "match-date" });
    sub.append(" · ", time);
  }
  const text = dateOnly.format(new Date(first));
  if (time.textContent !== text) Object.assign(time, { dateTime: first, textContent: text });
}

// An end more than a day ago reads as its date ("Ended on 3 Jan 2027,
// 21:04") rather than in hours.
function showEndDate() {
  for (const time of document.querySelectorAll("[data-ended] time[datetime]")) {
    const iso = time.dateTime.replace(" ", "T");
    const text = `on ${dateAndTime.format(new Date(iso))}`;
    if (pastADay(iso) && time.textContent !== text) time.textContent = text;
  }
}

// The data of the latest live.json, for the chart and anything else on the
// page: each changed document also comes as a "live-scores" event on
// #live-scores (its detail the document) right after the table shows it.
let latestLiveScores = null;
window.scorekeeper = { liveScores: () => latestLiveScores };

// Keeps the capture page's table, status line and live note fresh from one
// request every few seconds: live.json, asked with the ETag of the last
// answer, so that an unchanged capture costs a 304 without a body. A hidden
// tab asks nothing and asks at once when shown again; an ended or deleted
// capture is no longer asked for. After two asks in a row that scorekeeper
// did not answer, the status says so, since the first, until one comes.
function followLiveScores(container, statusTarget) {
  const seconds = Number(container.dataset.refreshSeconds) || 10;
  const capturePath = window.location.pathname.replace(/\/+$/, "");
  const table = liveTable(container, capturePath);
  const note = document.querySelector("[data-live-note]");
  let etag = null;
  let doc = null;
  let pending = null; // a changed document held back while the reader selects text
  let timer = null;
  let asking = false;
  let stopped = false;
  let failures = 0;
  let failedSince = null;
  let firstShown = true; // the first document rewrites every map's header

  function showTable() {
    if (!pending || selecting(container)) return;
    const scroller = container.querySelector(".table-scroll");
    const atNewest = scroller && scroller.scrollLeft + scroller.clientWidth >= scroller.scrollWidth - 2;
    performance.mark("scores-patch-start");
    const columnsChanged = table.apply(pending);
    markCurrentMap(container, captureLive);
    // The name column's width follows through its ResizeObserver, so the
    // patch itself never waits for a layout.
    if (scroller && (columnsChanged || firstShown)) {
      watchColumns(scroller);
      if (atNewest) showNewestMaps(scroller);
    }
    firstShown = false;
    performance.measure("scores-patch", "scores-patch-start");
    latestLiveScores = pending;
    container.dispatchEvent(new CustomEvent("live-scores", { detail: pending }));
    pending = null;
  }

  function showLive(status, lastAnswer) {
    const live = status.state === "live";
    if (live !== captureLive) {
      captureLive = live;
      if (note) note.hidden = !live;
      markCurrentMap(container, live);
    }
    showStatus(statusTarget, { ...status, last_answer: lastAnswer });
  }

  async function ask() {
    timer = null;
    asking = true;
    const asked = new Date();
    try {
      const response = await fetch(`${capturePath}/live.json`, {
        cache: "no-store",
        headers: etag ? { "If-None-Match": etag } : {},
      });
      if (response.status === 404) {
        stopped = true;
        captureLive = false;
        if (note) note.hidden = true;
        markCurrentMap(container, false);
        showStatus(statusTarget, { state: "gone" });
        return;
      }
      if (response.status !== 304 && !response.ok) throw new Error(`status ${response.status}`);
      if (response.status !== 304 || !doc) {
        doc = await response.json();
        etag = response.headers.get("ETag");
        pending = doc;
      }
      failures = 0;
      failedSince = null;
      showLive(doc.status, response.headers.get("Last-Answer"));
      showTable();
      table.showTimes(doc);
      showMatchDate(doc);
      showEndDate();
      if (!doc.active) {
        stopped = true;
        showEndedNote(container);
      }
    } catch {
      failedSince ??= asked;
      if (++failures >= 2) {
        captureLive = false;
        if (note) note.hidden = true;
        markCurrentMap(container, false);
        showStatus(statusTarget, { state: "unreachable", since: failedSince.toISOString() });
      }
    } finally {
      asking = false;
      schedule();
    }
  }

  function schedule() {
    if (stopped || document.hidden || asking || timer !== null) return;
    timer = window.setTimeout(ask, pending ? 1000 : seconds * 1000);
  }

  document.addEventListener("visibilitychange", () => {
    if (document.hidden) {
      window.clearTimeout(timer);
      timer = null;
    } else if (!stopped && !asking) {
      window.clearTimeout(timer);
      ask();
    }
  });
  const scroller = container.querySelector(".table-scroll");
  if (scroller) {
    fitStickyColumns(scroller);
    watchColumns(scroller);
    showNewestMaps(scroller);
  }
  ask();
}

// "4 s ago", "3 min ago", "2 h ago": how long before `now` the time `iso` lies.
function agoText(iso, now = Date.now()) {
  const seconds = Math.max(0, Math.round((now - Date.parse(iso)) / 1000));
  if (seconds < 60) return `${seconds} s ago`;
  if (seconds < 3600) return `${Math.round(seconds / 60)} min ago`;
  return `${Math.round(seconds / 3600)} h ago`;
}

const clockTime = new Intl.DateTimeFormat(undefined, { timeStyle: "short" });

// The start of a state: its clock time, or its date and time past a day.
const sinceText = (iso) => (pastADay(iso) ? dateAndTime : clockTime).format(new Date(iso));

function span(className, text) {
  return Object.assign(document.createElement("span"), { className, textContent: text });
}

// Writes a status.json answer (or "gone" for a deleted capture) into `target`
// as a person reads it: what is happening first, then the details.
function showStatus(target, status) {
  if (!target) return;
  const parts = [];
  let ago = null; // how long ago the server answered, when it did
  switch (status.state) {
    case "live": {
      parts.push(span("status-state", "Live"));
      if (status.last_answer) ago = `server answered ${agoText(status.last_answer)}`;
      if (status.map) parts.push(span("status-detail", status.gametype ? `${status.map} (${status.gametype})` : status.map));
      if (status.players !== null) {
        const of = status.max_players !== null ? ` of ${status.max_players}` : "";
        parts.push(span("status-detail", `${status.players}${of} players`));
      }
      if (status.hostname) {
        const host = span("status-host", status.hostname);
        colourName(host);
        parts.push(host);
      }
      break;
    }
    case "not_answering":
      parts.push(
        span("status-state", "Not answering"),
        span("status-detail", `since ${sinceText(status.since)}: ${status.reason}`),
      );
      if (status.error) parts.push(span("status-error", status.error));
      break;
    case "ended":
      parts.push(span("status-state", "Ended"));
      if (status.since) {
        const when = pastADay(status.since)
          ? `on ${dateAndTime.format(new Date(status.since))}`
          : `${agoText(status.since)}, at ${clockTime.format(new Date(status.since))}`;
        parts.push(span("status-detail", when));
      }
      break;
    case "gone":
      parts.push(span("status-state", "Deleted"), span("status-detail", "this capture no longer exists; the table is no longer updated"));
      break;
    case "unreachable":
      parts.push(
        span("status-state", "Cannot reach scorekeeper"),
        span("status-detail", `since ${sinceText(status.since)}; the table may be out of date`),
      );
      break;
    default:
      parts.push(span("status-state", "Waiting"), span("status-detail", "for the first check of the server"));
  }
  // The server answered, but what it said could not be stored.
  if (status.storing === false) {
    parts.push(span("status-error", `not stored: ${status.store_error ?? "the store cannot write"}`));
  }
  target.dataset.state = status.state;
  // Only the status itself is announced, and only when it reads differently:
  // the time since the last answer changes with every ask, and stays out.
  let announced = target.querySelector(".status-announce");
  let since = target.querySelector(".status-ago");
  if (!announced) {
    target.removeAttribute("aria-live");
    announced = span("status-announce", "");
    announced.setAttribute("aria-live", "polite");
    since = span("status-ago", "");
    target.replaceChildren(announced, since);
  }
  const text = parts.map((part) => part.textContent).join("\n");
  if (announced.dataset.text !== text) {
    announced.dataset.text = text;
    announced.replaceChildren(...parts);
  }
  since.hidden = ago === null;
  if (ago !== null && since.textContent !== ago) since.textContent = ago;
  target.hidden = false;
}

// Asks for the status of the capture at `path` every few seconds and shows it
// in `target`, as a home page card does. A capture that is gone stops it.
// After two asks in a row that scorekeeper did not answer (it is down or
// restarting), the status says so, with the time of the first, in place of
// whatever it said last, until an answer comes again.
function followStatus(path, target) {
  let failedSince = null; // when the asks began to fail
  let failures = 0;
  async function poll() {
    const asked = new Date();
    try {
      const response = await fetch(`${path}/status.json`, { cache: "no-store" });
      if (response.status === 404) {
        showStatus(target, { state: "gone" });
        return;
      }
      if (!response.ok) throw new Error(`status ${response.status}`);
      const status = await response.json();
      failures = 0;
      failedSince = null;
      showStatus(target, status);
    } catch {
      failedSince ??= asked;
      if (++failures >= 2) {
        showStatus(target, { state: "unreachable", since: failedSince.toISOString() });
      }
    }
    window.setTimeout(poll, 10_000);
  }
  poll();
}

// Each active card's status on the home page.
function followCardStatus() {
  for (const card of document.querySelectorAll(".card")) {
    const target = card.querySelector("[data-capture-status]");
    if (target) followStatus(capturePathOf(target), target);
  }
}

// The capture page names its exports relative to its own path
// (/captures/7 offers /captures/7/scores.csv); show them once they point there.
function enableExportLinks() {
  const page = window.location.pathname.replace(/\/+$/, "");
  for (const link of document.querySelectorAll("[data-export]")) {
    link.href = `${page}/${link.dataset.export}`;
  }
  for (const exports of document.querySelectorAll("[data-exports]")) exports.hidden = false;
}

// The port and the map limit are numbers: phones bring up a number pad.
function numberPads() {
  for (const input of document.querySelectorAll('input[name="port"], input[name="end_after_maps"]')) {
    input.inputMode = "numeric";
  }
}

function markCurrentLink() {
  for (const link of document.querySelectorAll(".nav-link")) {
    if (link.getAttribute("href") === window.location.pathname) {
      link.setAttribute("aria-current", "page");
    }
  }
}

function nameThePage() {
  const heading = document.querySelector("main h1");
  if (heading) document.title = `${heading.textContent.trim()} · scorekeeper`;
}

markCurrentLink();
nameThePage();
enableOperatorControls();
enableExportLinks();
numberPads();
linkFieldErrors();
for (const form of document.querySelectorAll("form[data-check-server]")) guardServerCheck(form);
decorateScores(document);
const liveScores = document.getElementById("live-scores");
if (liveScores) expandNamesOnTap(liveScores);
const pageStatus = document.querySelector(".page-header [data-capture-status]");
if (liveScores && pageStatus) followLiveScores(liveScores, pageStatus);
followCardStatus();
// The capture page's chart of running totals (chart.js) draws from the same
// live.json documents as the table, through liveScores() and "live-scores".
if (liveScores) document.body.append(Object.assign(document.createElement("script"), { src: "/assets/chart.js" }));
