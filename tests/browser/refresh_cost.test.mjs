// What an open capture page costs the reader's machine per refresh, with 64
// players over 90 maps and the CPU slowed four times (Chrome DevTools
// Protocol): the bytes on the wire, the main thread's task time and the long
// tasks of a refresh in which nothing changed, of one in which two players
// scored, and of one after a map was left out (every total and the order of
// the rows change). Prints the figures, the main thread's time split into
// scripts, style, layout and the rest (paint, compositing, garbage
// collection); it asserts only that the refreshes happened and asked for
// live.json alone, the chart's script included.
//
//   node refresh_cost.test.mjs --scorekeeper BIN --standin BIN --source DIR --screenshots DIR

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { after, before } from "node:test";

import {
  browserRun,
  browserTestOptions,
  chromiumArgs,
  findChromium,
  freeTcpPort,
  makeScratchDir,
  startScorekeeper,
} from "./harness.mjs";

const options = browserTestOptions();
const { chromium } = await import("playwright-core");

const PLAYERS = 64;
const MAPS = 90;
const REFRESH_TIMEOUT_MS = 30_000;
// A refresh has settled once no request has been in flight for this long.
const SETTLE_MS = 1500;

let scratch;
let scorekeeper;
let browser;
let page;
let cdp;
let context;
let captureId;
const testRun = browserRun();
const { step } = testRun;

// One capture of PLAYERS x MAPS, active and following a port where nothing
// answers, so that between two refreshes nothing changes by itself.
function seed(database, port) {
  const start = Date.UTC(2027, 0, 1, 18, 0, 0);
  const utc = (ms) => new Date(ms).toISOString().replace("T", " ").replace(/\.\d+Z$/, "+00:00");
  const maps = [];
  for (let m = 0; m < MAPS; m++) {
    const scores = [];
    for (let p = 0; p < PLAYERS; p++) scores.push([`Player ${p}`, (p * 7 + m * 13) % 50, 40 + p]);
    maps.push({ map: `mp_map${m}`, start: utc(start + m * 600_000), scores });
  }
  const capture = { name: "Refresh Cost", host: "127.0.0.1", port: String(port), active: true, start: utc(start), maps };
  const out = execFileSync("python3", [join(options.source, "tests/browser/seed_captures.py"), database], {
    input: JSON.stringify([capture]),
  });
  return Number(out.toString().trim());
}

before(async () => {
  try {
    scratch = makeScratchDir();
    captureId = seed(join(scratch.dir, "local.db"), await freeTcpPort());
    scorekeeper = await startScorekeeper(options.scorekeeper, options.source, scratch.dir);
    browser = await chromium.launch({ executablePath: findChromium(), headless: true, args: chromiumArgs });
    context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  } catch (error) {
    testRun.fail();
    throw error;
  }
});

after(() => testRun.finish({ browser, children: [scorekeeper?.child], scratch }));

// The main thread's time so far in tasks, and in scripts, style and layout
// among them, in seconds.
const METRICS = ["TaskDuration", "ScriptDuration", "RecalcStyleDuration", "LayoutDuration"];
async function mainThreadSeconds() {
  const { metrics } = await cdp.send("Performance.getMetrics");
  return METRICS.map((name) => metrics.find((metric) => metric.name === name).value);
}

// The next refresh of the page, from its first request until the network has
// been quiet for SETTLE_MS: the bytes received (headers included), the main
// thread's task time and the long tasks meanwhile, and what was asked.
function nextRefresh() {
  return new Promise((resolve, reject) => {
    const inFlight = new Map();
    const urls = [];
    let startTasks = null;
    // The page's clock and long tasks as the window opens, while it is idle:
    // asked later, the page could answer only after the refresh's own work.
    const opened = page.evaluate(() => [window.longTasks.length, performance.now()]);
    let quiet = null;
    const timeout = setTimeout(() => finish(new Error("no refresh came")), REFRESH_TIMEOUT_MS);
    const sent = ({ requestId, request }) => {
      clearTimeout(quiet);
      inFlight.set(requestId, request.url);
      if (startTasks === null) startTasks = mainThreadSeconds();
    };
    const done = ({ requestId }) => {
      if (!inFlight.has(requestId)) return;
      urls.push(new URL(inFlight.get(requestId)).pathname);
      inFlight.delete(requestId);
      if (inFlight.size === 0) quiet = setTimeout(() => finish(null), SETTLE_MS);
    };
    cdp.on("Network.requestWillBeSent", sent);
    cdp.on("Network.loadingFinished", done);
    cdp.on("Network.loadingFailed", done);
    async function finish(error) {
      clearTimeout(timeout);
      cdp.off("Network.requestWillBeSent", sent);
      cdp.off("Network.loadingFinished", done);
      cdp.off("Network.loadingFailed", done);
      if (error) return reject(error);
      const [end, start] = [await mainThreadSeconds(), await startTasks];
      const [taskMs, scriptMs, styleMs, layoutMs] = end.map((value, k) => (value - start[k]) * 1000);
      const [startLong, startClock] = await opened;
      const longTasks = (await page.evaluate(() => window.longTasks)).slice(startLong);
      // Resource timing's transfer size: the response's header block and its
      // body as it came over the wire.
      const { bytes, patchMs, chartMs } = await page.evaluate((since) => {
        const after = (entry) => entry.startTime >= since;
        const resources = performance.getEntriesByType("resource").filter(after);
        const took = (name) =>
          performance
            .getEntriesByName(name)
            .filter(after)
            .reduce((sum, entry) => sum + entry.duration, 0);
        return {
          bytes: resources.reduce((sum, entry) => sum + entry.transferSize, 0),
          patchMs: took("scores-patch"),
          chartMs: took("chart-update"),
        };
      }, startClock);
      resolve({ bytes, taskMs, scriptMs, styleMs, layoutMs, patchMs, chartMs, longTasks, urls });
    }
  });
}

// Adds `points` to the scores of `players` on the capture's newest map, in
// the database under the running server, as a poll would.
function addToNewestMap(players, points) {
  const script = `import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executemany(
    "UPDATE scores SET score = score + ? WHERE name = ? AND mapscore_id = (SELECT max(id) FROM map_scores)",
    [(int(sys.argv[2]), name) for name in sys.argv[3:]])
db.commit()`;
  execFileSync("python3", ["-c", script, join(scratch.dir, "local.db"), String(points), ...players]);
}

// A fresh tab on the capture's page, slowed four times, with an observer of
// long tasks; without the chart's script when `chart` is false.
async function openPage({ chart }) {
  page = await context.newPage();
  if (!chart) await page.route("**/assets/chart.js", (route) => route.abort());
  await page.addInitScript(() => {
    // Room for every request of the run, however long the page stays open.
    performance.setResourceTimingBufferSize(100_000);
    window.longTasks = [];
    new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((e) => e.duration))).observe({
      type: "longtask",
      buffered: true,
    });
  });
  cdp = await context.newCDPSession(page);
  await cdp.send("Network.enable");
  await cdp.send("Performance.enable");
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
  await page.goto(`${scorekeeper.baseUrl}/captures/${captureId}`);
  await page.locator(".scores tbody tr").nth(PLAYERS - 1).waitFor();
}

// Prints a refresh's figures and checks that it asked for nothing but the
// capture's live.json.
function report(label, refresh) {
  print(label, refresh);
  assert.deepEqual([...new Set(refresh.urls)], [`/captures/${captureId}/live.json`], `${label}: what was asked`);
}

function print(label, { bytes, taskMs, scriptMs, styleMs, layoutMs, patchMs, chartMs, longTasks, urls }) {
  const longest = longTasks.length ? `, longest ${Math.round(Math.max(...longTasks))} ms` : "";
  console.log(
    `refresh cost (${PLAYERS} players x ${MAPS} maps, 4x CPU throttle), ${label}: ` +
      `${bytes.toLocaleString("en")} bytes received, main thread ${taskMs.toFixed(1)} ms ` +
      `(scripts ${scriptMs.toFixed(1)}, of which the table's patch ${patchMs.toFixed(1)} and the chart's update ${chartMs.toFixed(1)}; ` +
      `style ${styleMs.toFixed(1)}; layout ${layoutMs.toFixed(1)}; ` +
      `paint, compositing and garbage collection ${(taskMs - scriptMs - styleMs - layoutMs).toFixed(1)}), ` +
      `${longTasks.length} long tasks${longest}; asked ${[...new Set(urls)].sort().join(" ")}`,
  );
}

for (const chart of [true, false]) {
  const which = chart ? "with the chart" : "without the chart's script";
  step(`the open page, ${which}, is measured across an unchanged and a changed refresh`, async () => {
    await openPage({ chart });
    // The first refresh may still find the first poll's news.
    await nextRefresh();
    report(`${which}, unchanged`, await nextRefresh());

    // As a poll of the match brings it: two players scored on the newest map.
    const scored = nextRefresh();
    addToNewestMap(["Player 3", "Player 9"], 9);
    report(`${which}, two players scored`, await scored);

    // The worst case: every total changes and the rows change places.
    const leftOut = nextRefresh();
    // The table's first map column is left out, or counted again.
    const toggle = page.locator(".map-toggle").first();
    const action = await toggle.getAttribute("action");
    const sent = await fetch(`${scorekeeper.baseUrl}${action}`, { method: "POST", redirect: "manual" });
    assert.equal(sent.status, 303);
    report(`${which}, a map left out or counted again`, await leftOut);
    assert.notEqual(await toggle.getAttribute("action"), action, "the refresh showed the change");
    await page.close();
  });
}
