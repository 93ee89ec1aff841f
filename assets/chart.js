// The capture page's race chart: each player's running total over the
// capture's maps, drawn as inline SVG above the score table from the same
// live.json document as the table (the latest at load, then each
// "live-scores" event), and redrawn in place whenever that document changes.
// It asks the server for nothing itself. The table stays the full record:
// without this script the page is the table alone, and a capture without
// maps (or players) shows no chart.
//
// Loaded by app.js on the capture page only; uses its colourName() and
// window.scorekeeper.liveScores().
"use strict";

(() => {
  const SVG_NS = "http://www.w3.org/2000/svg";
  // The leaders drawn until the legend says otherwise; the table lists players
  // by total, highest first, and so does its document.
  const DRAWN_BY_DEFAULT = 8;
  // Line colours are the classes series-1 to series-8 (style.css, per theme);
  // lines beyond the eighth repeat a colour with a dash pattern.
  const COLOURS = 8;
  const DASHES = ["", "7 4", "2 3"];
  const LABEL_GAP = 10; // px between two map names under the axis
  const LONGEST_LABEL = 16; // map names beyond this many characters are cut
  // Closer than this (px between two maps), the points of a line would run
  // into a blob: only the points of the map in the readout are drawn, and the
  // rest stay as invisible targets that still show their values on hover.
  const DISTINCT_POINTS = 12;

  const scores = document.getElementById("live-scores");
  const scoresPanel = scores?.closest("section");
  if (!scoresPanel) return;

  const startFormat = new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeStyle: "short" });

  const choices = new Map(); // player name -> drawn, as the legend's buttons set it
  const slots = new Map(); // drawn player's name -> line slot (colour and dash)
  const buttons = new Map(); // player name -> legend button
  let race = null; // the last data drawn: { maps, players }
  let pinnedMap = null; // the map index a tap chose for the readout
  let geometry = null; // the last drawing's maps, players drawn and x positions
  let drawnWidth = 0; // the width it was drawn for
  // The frame's width and the font's measure as the last resize gave them, so
  // that a refresh draws without asking the browser for a layout.
  let frameWidth = 0;
  let textWidth = null;
  // The last drawing's parts, each under a key of everything it shows, so that
  // a redraw makes only the parts whose content changed and keeps the rest.
  let parts = new Map();

  // The markup, all made here so that a page without script has none of it.
  const panel = element("section", { class: "panel chart-panel", "aria-labelledby": "race-title" });
  panel.hidden = true;
  const head = element("div", { class: "panel-head" });
  const heading = element("h2", { id: "race-title" });
  heading.textContent = "Running totals";
  const summary = element("p", { class: "chart-summary", id: "race-summary" });
  head.append(heading, summary);
  const body = element("div", { class: "chart-body" });
  const svg = svgElement("svg", {
    class: "chart",
    role: "img",
    tabindex: "0",
    "aria-labelledby": "race-svg-title",
    "aria-describedby": "race-summary",
    "aria-keyshortcuts": "ArrowLeft ArrowRight Home End Escape",
  });
  const frame = element("div", { class: "chart-frame" }); // the drawing's width
  frame.append(svg);
  // The chosen map and the drawn players' totals after it; the arrow keys
  // step through the maps, and each step is read out.
  const readout = element("p", { class: "chart-readout", id: "race-readout", "aria-live": "polite" });
  const readoutMap = element("span", { class: "chart-readout-map" });
  const readoutValues = element("span", { class: "chart-readout-values" });
  readout.append(readoutMap, readoutValues);
  const legend = element("div", { class: "chart-legend", role: "group", "aria-label": "Players on the chart" });
  const leaders = element("div", { class: "chart-legend-row" });
  const more = element("details", { class: "chart-more" });
  const moreSummary = element("summary");
  const moreList = element("div", { class: "chart-legend-row" });
  more.append(moreSummary, moreList);
  legend.append(leaders, more);
  body.append(frame, readout, legend);
  panel.append(head, body);
  scoresPanel.before(panel);

  function element(name, attributes = {}) {
    const node = document.createElement(name);
    for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, value);
    return node;
  }

  function svgElement(name, attributes = {}) {
    const node = document.createElementNS(SVG_NS, name);
    for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, String(value));
    return node;
  }

  function svgTitle(text) {
    const title = svgElement("title");
    title.textContent = text;
    return title;
  }

  // A name without its colour codes, as it reads in a sentence; a name of
  // codes only keeps them, as in the table.
  function plainName(raw) {
    return raw.replace(/\^[0-9]/g, "") || raw;
  }

  function startText(map) {
    const start = new Date(map.start);
    return Number.isNaN(start.getTime()) ? map.start : startFormat.format(start);
  }

  function mapsText(count) {
    return `${count} ${count === 1 ? "map" : "maps"}`;
  }

  // A map as the chart names it: its name and, where the server sent one,
  // its game type (a map may be played as one type, then another).
  function mapTitle(map) {
    return map.gametype ? `${map.map} ${map.gametype}` : map.map;
  }

  function shortMapName(name) {
    return name.length > LONGEST_LABEL ? `${name.slice(0, LONGEST_LABEL - 1)}…` : name;
  }

  // A map's number under the axis and in the readout: its place among all the
  // capture's maps, as in the exports, so that a map played twice in a
  // rotation is told apart from its first game.
  function numberedTitle(map) {
    return `${map.number} ${shortMapName(mapTitle(map))}`;
  }

  // The page's live.json as the chart needs it: per player the running total
  // after each map that counts (a map the operator left out counts in no
  // total), in the table's order; `scores[k]` is the score on `maps[k]`.
  function raceOf(live) {
    const counted = [];
    live.maps.forEach((map, k) => map.excluded || counted.push(k));
    const maps = counted.map((k) => ({ ...live.maps[k], number: k + 1 }));
    const players = live.players.map((player, rank) => {
      let sum = 0;
      const running = counted.map((k) => (sum += player.scores[k] ?? 0));
      return { name: player.name, total: player.total, rank, running };
    });
    return { maps, players };
  }

  function isDrawn(player) {
    return choices.get(player.name) ?? player.rank < DRAWN_BY_DEFAULT;
  }

  // Keeps each drawn player's line slot from one refresh to the next, so that
  // colours do not swap while the leaders change places.
  function assignSlots(drawn) {
    const names = new Set(drawn.map((player) => player.name));
    for (const name of slots.keys()) if (!names.has(name)) slots.delete(name);
    const taken = new Set(slots.values());
    let free = 0;
    for (const player of drawn) {
      if (slots.has(player.name)) continue;
      while (taken.has(free)) free += 1;
      slots.set(player.name, free);
      taken.add(free);
    }
  }

  function seriesClass(slot) {
    return `series-${(slot % COLOURS) + 1}`;
  }

  function dashOf(slot) {
    return DASHES[Math.floor(slot / COLOURS) % DASHES.length];
  }

  // About `count` round steps covering min to max.
  function ticksFor(min, max, count) {
    const top = max > min ? max : min + 10;
    const raw = (top - min) / count;
    const magnitude = 10 ** Math.floor(Math.log10(raw));
    const step = Math.max(1, [1, 2, 5, 10].map((m) => m * magnitude).find((s) => s >= raw));
    const ticks = [Math.floor(min / step) * step];
    while (ticks[ticks.length - 1] < top) ticks.push(ticks[ticks.length - 1] + step);
    return ticks;
  }

  // A function giving the width of a text in the chart's font (style.css).
  function textMeasure() {
    const context = document.createElement("canvas").getContext("2d");
    const style = getComputedStyle(svg);
    context.font = `${style.fontSize} ${style.fontFamily}`;
    return (text) => context.measureText(text).width;
  }

  // Which map names fit under the axis: every step-th counted back from the
  // latest map, with the smallest step whose names do not touch. Each name is
  // centred under its point and kept inside the drawing.
  function placeLabels(xs, names, width, textWidth) {
    const boxes = names.map((name, k) => {
      const w = textWidth(name);
      const centre = Math.min(Math.max(xs[k], w / 2), width - w / 2);
      return { centre, left: centre - w / 2, right: centre + w / 2 };
    });
    for (let step = 1; ; step += 1) {
      const shown = [];
      for (let k = names.length - 1; k >= 0; k -= step) shown.unshift(k);
      const fits = shown.every((k, i) => i === 0 || boxes[shown[i - 1]].right + LABEL_GAP <= boxes[k].left);
      if (fits || shown.length === 1) return shown.map((k) => ({ index: k, x: boxes[k].centre }));
    }
  }

  // Where things go in a drawing `width` px wide: the y scale from the ticks,
  // room for their labels on the left and the map names below, and one x per
  // map (a lone map in the middle). Null when the box is too narrow to plot.
  function layoutFor(width, maps, players, textWidth) {
    const height = width < 480 ? 220 : 280;
    const values = players.flatMap((player) => player.running);
    const ticks = ticksFor(Math.min(0, ...values), Math.max(0, ...values), height < 250 ? 4 : 5);
    const [low, high] = [ticks[0], ticks[ticks.length - 1]];
    const left = Math.ceil(Math.max(...ticks.map((tick) => textWidth(String(tick))))) + 10;
    const [top, right, bottom] = [10, 8, 28];
    const plotWidth = width - left - right;
    if (plotWidth < 40) return null;
    const plotHeight = height - top - bottom;
    const inset = Math.min(16, plotWidth / 8);
    const xs = maps.map((_, k) =>
      maps.length === 1 ? left + plotWidth / 2 : left + inset + (k * (plotWidth - 2 * inset)) / (maps.length - 1),
    );
    const y = (value) => top + plotHeight - ((value - low) / (high - low)) * plotHeight;
    return { width, height, left, right: width - right, top, bottom: top + plotHeight, ticks, xs, y };
  }

  // The value lines across, each labelled on the left.
  function gridOf(layout) {
    const grid = svgElement("g", { class: "chart-grid" });
    for (const tick of layout.ticks) {
      const at = Math.round(layout.y(tick)) + 0.5; // on the pixel grid, so a line stays sharp
      grid.append(svgElement("line", { x1: layout.left, x2: layout.right, y1: at, y2: at }));
      const label = svgElement("text", {
        x: layout.left - 6,
        y: at,
        "text-anchor": "end",
        "dominant-baseline": "middle",
      });
      label.textContent = String(tick);
      grid.append(label);
    }
    return grid;
  }

  // The axis line and the map names under it, as many as fit.
  function axisOf(layout, maps, textWidth) {
    const axis = svgElement("g", { class: "chart-axis" });
    const at = Math.round(layout.bottom) + 0.5;
    axis.append(svgElement("line", { x1: layout.left, x2: layout.right, y1: at, y2: at }));
    const names = maps.map(numberedTitle);
    for (const { index, x } of placeLabels(layout.xs, names, layout.width, textWidth)) {
      const label = svgElement("text", { x, y: layout.height - 8, "text-anchor": "middle", "data-map": index });
      label.textContent = names[index];
      label.append(svgTitle(columnTitle(maps[index])));
      axis.append(label);
    }
    return axis;
  }

  function columnTitle(map) {
    return `Map ${map.number}: ${mapTitle(map)}, started ${startText(map)}`;
  }

  // One column per map under the lines: hovering one names its map and start
  // time, a tap shows them in the readout below.
  function columnsOf(layout, maps) {
    const { xs } = layout;
    const columns = svgElement("g", { class: "chart-columns" });
    maps.forEach((map, k) => {
      const from = k === 0 ? layout.left : (xs[k - 1] + xs[k]) / 2;
      const to = k === maps.length - 1 ? layout.right : (xs[k] + xs[k + 1]) / 2;
      const column = svgElement("rect", {
        x: from,
        y: layout.top,
        width: to - from,
        height: layout.bottom - layout.top,
      });
      column.append(svgTitle(columnTitle(map)));
      columns.append(column);
    });
    return columns;
  }

  // A player's line through a point per map; a lone map gets the point only.
  function seriesOf(layout, maps, player) {
    const slot = slots.get(player.name);
    const group = svgElement("g", { class: `chart-series ${seriesClass(slot)}`, "data-player": player.name });
    const points = player.running.map((value, k) => [layout.xs[k].toFixed(1), layout.y(value).toFixed(1)]);
    if (maps.length > 1) {
      const line = svgElement("polyline", { points: points.map((xy) => xy.join(",")).join(" ") });
      if (dashOf(slot)) line.setAttribute("stroke-dasharray", dashOf(slot));
      group.append(line);
    }
    player.running.forEach((value, k) => {
      const [cx, cy] = points[k];
      const point = svgElement("circle", { cx, cy, r: maps.length > 1 ? 3 : 5, "data-map": k });
      point.append(svgTitle(`${plainName(player.name)}: ${value} after ${mapTitle(maps[k])}`));
      group.append(point);
    });
    return group;
  }

  // Redraws the picture inside the same <svg>, in one step, keeping the parts
  // that would come out the same. Reads no size from the page: it draws for
  // the width the frame had at its last resize, and before the first one (or
  // while too narrow) keeps the last drawing, if any, until the next resize
  // draws.
  function draw() {
    const { maps, players } = race;
    const layout = textWidth && layoutFor(frameWidth, maps, players, textWidth);
    if (!layout) return;
    drawnWidth = frameWidth;
    const drawn = players.filter(isDrawn);
    geometry = { maps, drawn, xs: layout.xs };
    const spacing = maps.length > 1 ? layout.xs[1] - layout.xs[0] : Infinity;
    svg.classList.toggle("is-dense", spacing < DISTINCT_POINTS);

    svg.setAttribute("width", layout.width);
    svg.setAttribute("height", layout.height);
    svg.setAttribute("viewBox", `0 0 ${layout.width} ${layout.height}`);
    const kept = new Map();
    const part = (key, make) => {
      const node = parts.get(key) ?? make();
      kept.set(key, node);
      return node;
    };
    const scale = JSON.stringify([
      layout.width,
      layout.height,
      layout.left,
      layout.ticks,
      maps.map((map) => [map.number, mapTitle(map), map.start]),
    ]);
    const titleText = `Running totals of ${drawn.length} of ${players.length} players over ${mapsText(maps.length)}`;
    const title = part(`title ${titleText}`, () => Object.assign(svgTitle(titleText), { id: "race-svg-title" }));
    const guide = part(`guide ${scale}`, () =>
      svgElement("line", { class: "chart-guide", y1: layout.top, y2: layout.bottom, x1: 0, x2: 0 }),
    );
    // The leader's line last, so that it lies on top.
    const lines = [...drawn]
      .reverse()
      .map((player) =>
        part(`series ${scale} ${JSON.stringify([player.name, slots.get(player.name), player.running])}`, () =>
          seriesOf(layout, maps, player),
        ),
      );
    const grid = part(`grid ${scale}`, () => gridOf(layout));
    const columns = part(`columns ${scale}`, () => columnsOf(layout, maps));
    const axis = part(`axis ${scale}`, () => axisOf(layout, maps, textWidth));
    arrange(svg, [title, grid, columns, axis, guide, ...lines]);
    parts = kept;
    showMap(pinnedMap);
  }

  // Sets a node's text unless it is that already, so that a live region
  // says nothing when a refresh redraws the same readout.
  function setText(node, text) {
    if (node.textContent !== text) node.textContent = text;
  }

  // The readout under the chart: the chosen map, else the latest one, with
  // each drawn player's total after it, highest first; that map's points are
  // marked on the lines.
  function showMap(index) {
    const { maps, drawn, xs } = geometry;
    const k = index !== null && index < maps.length ? index : maps.length - 1;
    const latest = k === maps.length - 1 && index === null ? "Latest map: " : "";
    setText(readoutMap, `${latest}${mapTitle(maps[k])}, started ${startText(maps[k])} (map ${maps[k].number}).`);
    const totals = drawn
      .map((player) => ({ name: plainName(player.name), value: player.running[k] }))
      .sort((a, b) => b.value - a.value)
      .map(({ name, value }) => `${name} ${value}`);
    setText(readoutValues, ` ${totals.join(", ")}`);
    const guide = svg.querySelector(".chart-guide");
    guide.setAttribute("x1", xs[k]);
    guide.setAttribute("x2", xs[k]);
    guide.classList.toggle("is-shown", index !== null);
    for (const point of svg.querySelectorAll(".chart-series circle.is-marked")) point.classList.remove("is-marked");
    for (const point of svg.querySelectorAll(`.chart-series circle[data-map="${k}"]`)) point.classList.add("is-marked");
  }

  function mapAt(event) {
    const box = svg.getBoundingClientRect();
    const x = event.clientX - box.left;
    let nearest = 0;
    geometry.xs.forEach((candidate, k) => {
      if (Math.abs(candidate - x) < Math.abs(geometry.xs[nearest] - x)) nearest = k;
    });
    return nearest;
  }

  svg.addEventListener("pointermove", (event) => {
    if (geometry && event.pointerType === "mouse") showMap(mapAt(event));
  });
  svg.addEventListener("pointerleave", () => {
    if (geometry) showMap(pinnedMap);
  });
  svg.addEventListener("click", (event) => {
    if (!geometry) return;
    const k = mapAt(event);
    pinnedMap = pinnedMap === k ? null : k;
    showMap(pinnedMap);
  });

  // The keyboard's way through the maps: the arrows step, Home and End jump,
  // Escape goes back to the latest map.
  svg.addEventListener("keydown", (event) => {
    if (!geometry) return;
    const last = geometry.maps.length - 1;
    const current = pinnedMap ?? last;
    const next = {
      ArrowLeft: Math.max(0, current - 1),
      ArrowRight: Math.min(last, current + 1),
      Home: 0,
      End: last,
      Escape: null,
    }[event.key];
    if (next === undefined) return;
    event.preventDefault();
    pinnedMap = next;
    showMap(pinnedMap);
  });

  function legendButton(player) {
    const button = element("button", { type: "button", class: "chart-toggle" });
    const swatch = svgElement("svg", { class: "chart-swatch", viewBox: "0 0 20 10", "aria-hidden": "true" });
    swatch.append(svgElement("line", { x1: 1, y1: 5, x2: 19, y2: 5 }));
    const name = element("span", { class: "chart-name" });
    name.textContent = player.name;
    colourName(name);
    const total = element("span", { class: "chart-total" });
    button.append(swatch, name, total);
    button.addEventListener("click", () => {
      const current = race.players.find((candidate) => candidate.name === button.dataset.player);
      if (!current) return;
      choices.set(current.name, !isDrawn(current));
      update();
    });
    button.dataset.player = player.name;
    return button;
  }

  // Puts `wanted` into `parent` in order unless it is so already, and keeps
  // the keyboard focus on the child that had it.
  function arrange(parent, wanted) {
    const current = [...parent.children];
    if (current.length === wanted.length && current.every((node, i) => node === wanted[i])) return;
    const focused = document.activeElement;
    parent.replaceChildren(...wanted);
    if (wanted.includes(focused)) focused.focus({ preventScroll: true });
  }

  // One toggle per player in the table's order, the leaders first and the
  // rest folded away; kept across refreshes so that focus and choices stay.
  function drawLegend() {
    const { players } = race;
    const seen = new Set();
    const rows = [[], []];
    for (const player of players) {
      seen.add(player.name);
      let button = buttons.get(player.name);
      if (!button) {
        button = legendButton(player);
        buttons.set(player.name, button);
      }
      const drawn = isDrawn(player);
      button.setAttribute("aria-pressed", String(drawn));
      const swatch = button.querySelector(".chart-swatch");
      swatch.setAttribute("class", `chart-swatch ${drawn ? seriesClass(slots.get(player.name)) : "is-off"}`);
      // A line as drawn, or a dot where one map gives points only.
      const sample = swatch.firstChild;
      const dash = drawn ? dashOf(slots.get(player.name)) : "";
      if (dash) sample.setAttribute("stroke-dasharray", dash);
      else sample.removeAttribute("stroke-dasharray");
      sample.setAttribute("x1", race.maps.length > 1 ? 1 : 10);
      sample.setAttribute("x2", race.maps.length > 1 ? 19 : 10);
      sample.classList.toggle("is-dot", race.maps.length === 1);
      setText(button.querySelector(".chart-total"), String(player.total));
      rows[player.rank < DRAWN_BY_DEFAULT ? 0 : 1].push(button);
    }
    for (const name of buttons.keys()) if (!seen.has(name)) buttons.delete(name);
    arrange(leaders, rows[0]);
    arrange(moreList, rows[1]);
    more.hidden = rows[1].length === 0;
    moreSummary.textContent = `${rows[1].length} more ${rows[1].length === 1 ? "player" : "players"}`;
  }

  // The text beside the heading, for everyone and as the chart's description:
  // who leads, with what, after how many maps.
  function summarize() {
    const { maps, players } = race;
    const best = players[0].total;
    // Each name is isolated (<bdi>), so that a direction override in it
    // turns nothing of the sentence around it.
    const names = players
      .filter((player) => player.total === best)
      .map((player) => {
        const isolated = element("bdi");
        isolated.textContent = plainName(player.name);
        return isolated;
      });
    const after = `${best} after ${mapsText(maps.length)}.`;
    if (names.length === 1) {
      summary.replaceChildren(names[0], ` leads with ${after}`);
    } else {
      const joined = names.slice(0, -1).flatMap((name, i) => (i === 0 ? [name] : [", ", name]));
      summary.replaceChildren(...joined, " and ", names[names.length - 1], ` share the lead with ${after}`);
    }
  }

  function update() {
    const shown = race.maps.length > 0 && race.players.length > 0;
    panel.hidden = !shown;
    if (!shown) return;
    assignSlots(race.players.filter(isDrawn));
    draw();
    drawLegend();
    summarize();
  }

  // A changed document whose maps and players are those drawn (its status
  // alone changed) leaves the chart as it is.
  let shownData = null;
  function show(live) {
    const data = JSON.stringify([live.maps, live.players]);
    if (data === shownData) return;
    performance.mark("chart-update-start");
    shownData = data;
    race = raceOf(live);
    update();
    performance.measure("chart-update", "chart-update-start");
  }

  // The one place that reads sizes: after the browser's layout, where they
  // cost nothing, and where a new width (or a first one) redraws.
  new ResizeObserver(([entry]) => {
    frameWidth = Math.floor(entry.contentRect.width);
    textWidth = textMeasure();
    if (race && !panel.hidden && frameWidth !== drawnWidth) draw();
  }).observe(frame);

  scores.addEventListener("live-scores", (event) => show(event.detail));
  const latest = window.scorekeeper?.liveScores();
  if (latest) show(latest);
})();
