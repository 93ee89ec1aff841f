// An operator's whole visit in a real browser: an empty home page, a form that
// refuses a short name, a capture made against the game-server stand-in, its
// card, its score table and its chart of running totals filling in by
// themselves, and its deletion; beside it, captures written into the database
// before start-up show the chart of a long league night, of one map and of
// none. Every page is served under a strict Content-Security-Policy, checked
// at a phone's width (360 px) for sideways scrolling, and photographed at
// 360 px and 1280 px for a person to look at.
//
//   node capture_flow.test.mjs --scorekeeper BIN --standin BIN --source DIR --screenshots DIR

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";

import {
  browserRun,
  browserTestOptions,
  chromiumArgs,
  findChromium,
  makeScratchDir,
  startScorekeeper,
  startStandin,
} from "./harness.mjs";

const options = browserTestOptions();

let chromium;
try {
  ({ chromium } = await import("playwright-core"));
} catch (error) {
  throw new Error(`playwright-core is not installed in tests/browser (run scripts/setup): ${error.message}`);
}

const CAPTURE_NAME = "Friday Night Scrim";
// Two of the stand-in's players: one with every colour code, one whose name
// shows 40 characters.
const COLOURED_NAME = "^1Red^2Grn^3Ylw^4Blu^5Cyn^6Pnk^7Wht^8Gry^9Brn^0Blk";
const COLOURED_RUNS = ["Red", "Grn", "Ylw", "Blu", "Cyn", "Pnk", "Wht", "Gry", "Brn", "Blk"];
const LONG_NAME = "^4Lieutenant ^7Colonel Longname of TaskForce";
const LONG_SHOWN = "Lieutenant Colonel Longname of TaskForce";
// WCAG AA for normal text.
const MIN_CONTRAST = 4.5;
const PHONE = { width: 360, height: 740 };
const DESKTOP = { width: 1280, height: 800 };
// The scanner's first tick comes 10 s after start-up and the page refreshes
// its table every 10 s, so the players show within 20 s plus a slow query.
const PLAYERS_WITHIN_MS = 25_000;
// The stand-in's maps last 15 s and its scores grow every 10 s of a map: the
// first scan (10 s after start-up) finds the first map with points scored, the
// second (20 s) finds the next map, which gives the table a second map column.
const MAP_SECONDS = 15;
// A third map follows about 10 s after the second.
const THIRD_MAP_WITHIN_MS = 45_000;
// What the pages must live with: nothing inline, nothing from elsewhere.
const CSP = "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'";
// Graphical objects against their background (WCAG AA).
const MIN_LINE_CONTRAST = 3;

// Captures written into the database before start-up, ended so that the
// scanner leaves them alone and the home page lists them below the active ones. The league night has twelve
// maps and ten players; its scores follow a fixed pattern in which Big Bob
// ends on top with 384, and only the first eight players are drawn at first.
const LEAGUE_MAPS = [
  "mp_crash", "mp_backlot", "mp_strike", "mp_crossfire", "mp_district", "mp_bog",
  "mp_vacant", "mp_overgrown", "mp_citystreets", "mp_showdown", "mp_convoy", "mp_pipeline",
];
const LEAGUE_PLAYERS = [
  "^3Big ^7Bob", "^1Red^7Baron", "Soap", "Price", "Gaz", "Ghost", "^5Roach", "Griggs", "Sandman", "Nikolai",
];
const LEAGUE_SUMMARY = "Big Bob leads with 384 after 12 maps.";
const SEEDED = [
  {
    name: "League Night",
    maps: LEAGUE_MAPS.map((map, k) => ({
      map,
      start: `2026-12-19 ${20 + Math.floor(k / 3)}:${String((k % 3) * 20).padStart(2, "0")}:00+00:00`,
      scores: LEAGUE_PLAYERS.map((name, p) => [
        name,
        ((p * 7 + k * 13) % 9) * 5 + (p === 0 ? 12 : 0) + (p === 1 && k > 6 ? 20 : 0),
        40 + p,
      ]),
    })),
  },
  {
    name: "One Map Only",
    maps: [
      {
        map: "mp_crash",
        start: "2026-12-19 20:00:00+00:00",
        scores: [["Ann", 10, 30], ["Bea", 30, 30], ["Cy", 20, 30]],
      },
    ],
  },
  { name: "Nothing Played Yet", maps: [] },
].map((capture, k) => ({
  host: "127.0.0.1",
  port: "1",
  active: false,
  start: "2026-12-19 19:55:00+00:00",
  ended: `2026-12-20 0${3 - k}:00:00+00:00`, // the league night ended last
  ...capture,
}));
// The home page lists them as ended, most recently ended first.
const ENDED_ORDER = [["League Night", "12 maps"], ["One Map Only", "1 map"], ["Nothing Played Yet", "0 maps"]];

let scratch;
let standin;
let scorekeeper;
let browser;
let page;
let seededIds; // the SEEDED captures' ids, in order
const testRun = browserRun();
const { step } = testRun;
const problems = []; // script errors, failed requests and requests elsewhere

before(async () => {
  try {
    mkdirSync(options.screenshots, { recursive: true });
    for (const file of readdirSync(options.screenshots)) {
      if (file.endsWith(".png")) rmSync(join(options.screenshots, file));
    }
    scratch = makeScratchDir();
    standin = await startStandin(options.standin, scratch.dir, [
      "--map-seconds",
      String(MAP_SECONDS),
      "--player-name",
      COLOURED_NAME,
      "--player-name",
      LONG_NAME,
    ]);
    seededIds = execFileSync(
      "python3",
      [fileURLToPath(new URL("seed_captures.py", import.meta.url)), join(scratch.dir, "local.db")],
      { input: JSON.stringify(SEEDED) },
    )
      .toString()
      .trim()
      .split("\n");
    scorekeeper = await startScorekeeper(options.scorekeeper, options.source, scratch.dir);
    browser = await chromium.launch({ executablePath: findChromium(), headless: true, args: chromiumArgs });
  } catch (error) {
    testRun.fail();
    throw error;
  }
  const context = await browser.newContext({ viewport: DESKTOP });
  // Whatever the pages' Content-Security-Policy blocks shows as a console error.
  await context.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (event) =>
      console.error(`policy violation: ${event.violatedDirective} ${event.blockedURI}`),
    );
  });
  page = await context.newPage();
  page.setDefaultTimeout(20_000);
  // Each page arrives with the policy, and a breach of it is a console error.
  await page.route(`${scorekeeper.baseUrl}/**`, async (route) => {
    const request = route.request();
    if (request.method() !== "GET" || request.resourceType() !== "document") return route.continue();
    const response = await route.fetch({ maxRedirects: 0 });
    return route.fulfill({ response, headers: { ...response.headers(), "content-security-policy": CSP } });
  });
  await page.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (event) => {
      console.error(`CSP violation: ${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  page.on("pageerror", (error) => problems.push(`script error: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(`console error: ${message.text()}`);
  });
  page.on("request", (request) => {
    const url = request.url();
    if (!url.startsWith(scorekeeper.baseUrl) && !url.startsWith("data:")) {
      problems.push(`request outside the server: ${url}`);
    }
  });
  page.on("response", (response) => {
    if (response.status() >= 400) problems.push(`${response.status()} for ${response.url()}`);
  });
});

// Ends everything this file started, also after a failure.
after(() => testRun.finish({ browser, children: [scorekeeper?.child, standin?.child], scratch }));

async function horizontalOverflow() {
  return page.evaluate(() => {
    const root = document.documentElement;
    return root.scrollWidth - root.clientWidth;
  });
}

// Photographs the page at both widths and checks that at 360 px the page
// itself does not scroll sideways (a wide table scrolls inside its own box).
async function photographBothWidths(name) {
  await page.setViewportSize(PHONE);
  const overflow = await horizontalOverflow();
  assert.ok(overflow <= 0, `${name} scrolls sideways at 360 px by ${overflow} px`);
  await page.screenshot({ path: join(options.screenshots, `${name}-360.png`), fullPage: true });
  await page.setViewportSize(DESKTOP);
  await page.screenshot({ path: join(options.screenshots, `${name}-1280.png`), fullPage: true });
}

// Photographs the page at both widths in both colour schemes.
async function photographBothSchemes(name) {
  for (const colorScheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme });
    await photographBothWidths(`${name}-${colorScheme}`);
  }
  await page.emulateMedia({ colorScheme: "light" });
}

// The cards of active captures; the ended ones stand in their own list.
const activeCards = () => page.locator("main > .card");

step("the home page without active captures says so above the ended ones", async () => {
  const response = await page.goto(`${scorekeeper.baseUrl}/`);
  assert.match(response.headers()["content-security-policy"] ?? "", /script-src 'self'/);
  assert.equal(await activeCards().count(), 0);
  await page.getByRole("heading", { name: "No active captures" }).waitFor();
  const ended = page.locator(".ended-list .card");
  assert.deepEqual(
    (await ended.locator(".card-title").allTextContents()).map((title) => title.trim()),
    ENDED_ORDER.map(([name]) => name),
  );
  for (const [k, [, maps]] of ENDED_ORDER.entries()) {
    assert.match(await ended.nth(k).locator(".card-meta").textContent(), new RegExp(`Started .+, ended .+ · ${maps}$`));
  }
  const heading = await page.getByRole("heading", { name: "No active captures" }).boundingBox();
  const list = await page.locator(".ended-list").boundingBox();
  assert.ok(heading.y < list.y, "the empty state stands above the ended captures");
  assert.ok(await ended.first().getByRole("button", { name: "Resume" }).isVisible());
  await photographBothSchemes("home-ended-only");
});

step("the form refuses a short name and says why under the name field", async () => {
  await page.getByRole("link", { name: "New capture" }).first().click();
  await page.waitForURL(`${scorekeeper.baseUrl}/new/capture`);
  const form = page.locator("form[data-check-server]");
  await form.waitFor();
  for (const id of ["field-name", "field-host", "field-port", "field-end_after_maps"]) {
    assert.equal(await page.locator(`#${id}`).evaluate((input) => input.labels.length), 1, `#${id} has a label`);
  }
  for (const id of ["field-port", "field-end_after_maps"]) {
    assert.equal(await page.locator(`#${id}`).getAttribute("inputmode"), "numeric", `#${id} brings up a number pad`);
  }
  await photographBothWidths("form-empty");

  // The page script relabels the button on submit; a listener added after
  // it sees the busy state before the page goes away.
  const busyLabel = page.waitForEvent("console", (message) => message.text().startsWith("busy:"));
  await page.evaluate(() => {
    const form = document.querySelector("form[data-check-server]");
    const button = form.querySelector('button[type="submit"]');
    form.addEventListener("submit", () => console.log(`busy:${button.disabled}:${button.textContent}`));
  });
  await page.fill("#field-name", "Scri");
  await page.fill("#field-host", standin.host);
  await page.fill("#field-port", standin.port);
  await page.getByRole("button", { name: "Create capture" }).click();
  assert.equal((await busyLabel).text(), "busy:true:Checking server…");

  const error = page.locator(".field-error");
  await error.waitFor();
  assert.equal(await error.count(), 1, "only the name field has an error");
  assert.equal((await error.textContent()).trim(), "Name needs to be between 5 and 50 characters long");
  const nameField = page.locator(".field", { has: page.locator("#field-name") });
  assert.equal(await nameField.locator(".field-error").count(), 1, "the error belongs to the name field");
  const inputBox = await page.locator("#field-name").boundingBox();
  const errorBox = await error.boundingBox();
  assert.ok(errorBox.y >= inputBox.y + inputBox.height, "the error stands under its field");
  assert.equal(await page.inputValue("#field-name"), "Scri", "the typed name is kept");
  assert.equal(await page.inputValue("#field-host"), standin.host);
  assert.equal(await page.inputValue("#field-port"), standin.port);
  assert.equal(await page.locator("#field-name").getAttribute("aria-invalid"), "true");
  await photographBothWidths("form-errors");
});

step("a probe failure shows once, at its field, in words beside the technical text", async () => {
  // Nothing listens on UDP port 9 of loopback: the query hears "refused".
  await page.fill("#field-name", CAPTURE_NAME);
  await page.fill("#field-port", "9");
  await page.getByRole("button", { name: "Create capture" }).click();
  const error = page.locator(".field-error");
  await error.waitFor();
  assert.equal(await error.count(), 1, "one message, not one under host and port each");
  const portField = page.locator(".field", { has: page.locator("#field-port") });
  assert.match(await portField.locator(".field-error").textContent(), /^(The port is closed|No answer within 1 second) \((no data received from|could not connect to) server: .+\)$/);
  assert.equal(await page.evaluate(() => document.activeElement?.id), "field-port", "the cursor is on the port");
  await photographBothSchemes("form-probe-error");
  await page.fill("#field-port", standin.port);
});

step("a valid form creates the capture and its card shows on the home page", async () => {
  await page.fill("#field-name", `  ${CAPTURE_NAME} `); // the blanks around it do not count
  await page.getByRole("button", { name: "Create capture" }).click();
  await page.waitForURL(`${scorekeeper.baseUrl}/`);
  const card = activeCards();
  await card.waitFor();
  assert.equal(await card.count(), 1);
  assert.equal((await card.locator(".card-title a").textContent()).trim(), CAPTURE_NAME);
  assert.match(await card.textContent(), /Started (a few seconds|\d+ seconds?) ago/);
  assert.ok(await card.locator("button[data-delete-path]").isVisible(), "the delete button is shown");
  assert.ok(await card.getByRole("button", { name: "End capture" }).isVisible(), "the end button is shown");
  await card.locator("[data-capture-status]").waitFor();
  assert.match(await card.locator("[data-capture-status]").textContent(), /^(Waiting|Live)/);
  await photographBothWidths("home-card");
});

step("the capture page fills its score table by itself, without a reload", async () => {
  await page.locator(".card-title a", { hasText: CAPTURE_NAME }).click();
  await page.waitForURL(/\/captures\/\d+$/);
  await page.getByRole("heading", { name: CAPTURE_NAME }).waitFor();
  assert.match(await page.locator(".address").textContent(), new RegExp(`^${standin.host}:${standin.port}$`));

  // A mark on this document survives the table refresh but not a reload.
  await page.evaluate(() => {
    window.sameDocument = true;
  });
  const columnsAtLoad = await page.locator("#live-scores thead th").count();
  await page.waitForSelector("#live-scores tbody tr", { timeout: PLAYERS_WITHIN_MS });
  // The next scan brings a second map.
  await page.waitForFunction(
    (atLoad) => {
      const columns = document.querySelectorAll("#live-scores thead th").length;
      return columns > atLoad && columns >= 5;
    },
    columnsAtLoad,
    { timeout: PLAYERS_WITHIN_MS },
  );
  assert.equal(await page.evaluate(() => window.sameDocument), true, "the page was not reloaded");

  const headers = await page.locator("#live-scores thead th").allTextContents();
  assert.deepEqual(headers.slice(0, 3).map((header) => header.trim()), ["Rank", "Name", "Total"]);
  const firstRowCells = await page.locator("#live-scores tbody tr").first().locator("td, th").count();
  assert.equal(firstRowCells, headers.length, "each row has a cell under every column");
  assert.ok(await page.locator("#live-scores .table-empty").isHidden(), "no 'no scores' note beside players");
  await page.setViewportSize(PHONE);
  // Rank, Name, Total and two maps fit a phone; the page itself never scrolls sideways.
  const overflow = await page.locator("#live-scores .table-scroll").evaluate((box) => ({
    table: box.scrollWidth - box.clientWidth,
    page: document.documentElement.scrollWidth - document.documentElement.clientWidth,
  }));
  assert.deepEqual(overflow, { table: 0, page: 0 }, "at 360 px two map columns fit beside Rank, Name and Total");
  await photographBothWidths("capture-players");
});

// The table's box, its header row and its Name and Total columns as placed now.
function tablePlaces() {
  return page.evaluate(() => {
    const box = document.querySelector("#live-scores .table-scroll");
    const place = (element) => element.getBoundingClientRect();
    return {
      box: place(box),
      header: place(box.querySelector("thead th:nth-child(4)")),
      name: place(box.querySelector("tbody th.player")),
      total: place(box.querySelector("tbody td.total")),
      nameWidth: place(box.querySelector("thead th:nth-child(2)")).width,
      atNewest: box.scrollLeft + box.clientWidth >= box.scrollWidth - 2,
      current: [...box.querySelectorAll("thead th")].findIndex((th) => th.classList.contains("is-current")),
      columns: box.querySelectorAll("thead th").length,
    };
  });
}

step("the table follows the match: status live, newest map in view and marked, header and names stay", async () => {
  await page.setViewportSize(PHONE);
  await page.reload();
  const status = page.locator(".page-header [data-capture-status]");
  await page.waitForFunction(() => document.querySelector(".page-header [data-capture-status]")?.dataset.state === "live");
  assert.match(await status.textContent(), /^Live.*mp_\w+ \(war\).*\d+ of \d+ players.*Stand-in CoD4 Server.*server answered \d+ s ago$/);
  // The time since the answer changes with every ask: it is kept out of the
  // region that announces the status.
  assert.equal(await status.locator("[aria-live] .status-ago").count(), 0);
  assert.equal(await status.locator("[aria-live]").count(), 1);
  assert.equal(await status.locator(".status-host .cc-1").textContent(), "Stand-in ", "the server's name in its colours");
  assert.ok(await page.locator("[data-live-note]").isVisible(), "the live note shows while the server answers");

  let places = await tablePlaces();
  assert.ok(places.atNewest, "on load the newest maps are in view");
  assert.equal(places.current, places.columns - 1, "the newest map is marked as being played");
  assert.ok(Math.abs(places.total.left - (places.name.left + places.nameWidth)) <= 1, "Total stands beside the names");

  // Scrolled back to the first maps and down: the names, totals and header stay.
  await page.locator("#live-scores .table-scroll").evaluate((box) => {
    box.scrollLeft = 0;
    box.style.maxHeight = "8rem"; // short enough to scroll the six players
    box.scrollTop = box.scrollHeight;
  });
  const scrolledToStart = await tablePlaces();
  await page.locator("#live-scores .table-scroll").evaluate((box) => {
    box.scrollLeft = box.scrollWidth;
  });
  places = await tablePlaces();
  assert.ok(Math.abs(places.header.top - places.box.top) <= 1, "the header row stays at the top of the box");
  assert.equal(places.name.left, scrolledToStart.name.left, "the names stay in view");
  assert.equal(places.total.left, scrolledToStart.total.left, "the totals stay in view");
  await photographBothSchemes("capture-follows");
  await page.locator("#live-scores .table-scroll").evaluate((box) => box.style.removeProperty("max-height"));
});

step("a refresh keeps focus, selection and scroll position", async () => {
  await page.setViewportSize(PHONE);
  const box = page.locator("#live-scores .table-scroll");
  await box.focus();
  await box.evaluate((element) => {
    // Narrow enough to scroll sideways, which a phone's width no longer needs.
    element.style.maxWidth = "240px";
    element.scrollLeft = 40;
    element.sameBox = true;
    const cell = element.querySelector("tbody td.total");
    window.getSelection().selectAllChildren(cell);
    window.selectedText = window.getSelection().toString();
  });
  // Holding a selection holds the refresh back; let it go after one tick.
  const refreshed = page.evaluate(
    () => new Promise((resolve) => document.getElementById("live-scores").addEventListener("live-scores", resolve, { once: true })),
  );
  await page.waitForTimeout(11_000);
  assert.equal(await page.evaluate(() => window.getSelection().toString()), await page.evaluate(() => window.selectedText), "the selection stays");
  await page.evaluate(() => window.getSelection().removeAllRanges());
  await refreshed;
  const after = await box.evaluate((element) => ({
    same: element.sameBox === true,
    focused: document.activeElement === element,
    left: element.scrollLeft,
  }));
  assert.ok(after.same, "the scroll box was not replaced");
  assert.ok(after.focused, "the focus stayed on the table");
  assert.equal(after.left, 40, "the scroll position stayed");
  await box.evaluate((element) => element.style.removeProperty("max-width"));
});

// Main-thread time (ms) that the page spends over `ms` while nothing changes:
// taken right after a refresh, so no fetch falls into the window.
async function idleMainThreadMs(ms) {
  const session = await page.context().newCDPSession(page);
  await session.send("Performance.enable");
  await page.evaluate(
    () => new Promise((resolve) => document.getElementById("live-scores").addEventListener("live-scores", resolve, { once: true })),
  );
  const taskTime = async () =>
    (await session.send("Performance.getMetrics")).metrics.find((metric) => metric.name === "TaskDuration").value;
  const before = await taskTime();
  await page.waitForTimeout(ms);
  const spent = (await taskTime()) - before;
  await session.detach();
  return spent * 1000;
}

step("the live mark costs no measurable main-thread time while idle", async () => {
  await page.setViewportSize(DESKTOP);
  assert.ok(await page.locator(".live-dot").isVisible());
  const moving = await idleMainThreadMs(5000);
  await page.emulateMedia({ reducedMotion: "reduce" });
  const still = await idleMainThreadMs(5000);
  await page.emulateMedia({ reducedMotion: "no-preference" });
  console.log(`main-thread time over 5 idle seconds: ${moving.toFixed(1)} ms with the live mark, ${still.toFixed(1)} ms with reduced motion`);
  // The figure is printed for the note; a bound far above noise catches a
  // mark that repaints the page again (it cost seconds).
  assert.ok(moving < 250, `the live mark cost ${moving.toFixed(1)} ms of main-thread time in 5 s`);
});


// The colour runs of the name cell whose raw name (its title) is `raw`, each
// with its class, text and contrast against the cell's background.
async function colourRuns(raw) {
  return page.locator("#live-scores th.player", { has: page.locator(".cc") }).evaluateAll(
    (cells, raw) => {
      const channels = (colour) => colour.match(/[\d.]+/g).slice(0, 3).map(Number);
      const luminance = (colour) => {
        const [r, g, b] = channels(colour).map((c) => {
          const s = c / 255;
          return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
        });
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
      };
      const cell = cells.find((candidate) => candidate.title === raw);
      if (!cell) return null;
      const background = luminance(getComputedStyle(cell).backgroundColor);
      return {
        text: cell.textContent,
        runs: [...cell.querySelectorAll(".cc")].map((run) => {
          const [light, dark] = [luminance(getComputedStyle(run).color), background].sort((a, b) => b - a);
          return { className: run.className, text: run.textContent, contrast: (light + 0.05) / (dark + 0.05) };
        }),
      };
    },
    raw,
  );
}

step("player names show in the game's colours, readable on the light and the dark theme", async () => {
  await page.setViewportSize(DESKTOP);
  await page.mouse.move(0, 0); // no row hovered
  for (const colorScheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme });
    const shown = await colourRuns(COLOURED_NAME);
    assert.ok(shown, `a cell titled ${COLOURED_NAME}`);
    assert.equal(shown.text, COLOURED_RUNS.join(""), "the codes are hidden");
    assert.deepEqual(
      shown.runs.map((run) => [run.className, run.text]),
      COLOURED_RUNS.map((text, i) => [`cc cc-${(i + 1) % 10}`, text]),
    );
    for (const run of shown.runs) {
      assert.ok(run.contrast >= MIN_CONTRAST, `${run.className} on ${colorScheme}: contrast ${run.contrast.toFixed(2)}`);
    }
    await page.screenshot({ path: join(options.screenshots, `capture-colours-${colorScheme}-1280.png`), fullPage: true });
  }
  await page.emulateMedia({ colorScheme: "light" });
});

step("at 360 px a 40-character name takes at most 40 % of the table and its total stays in view", async () => {
  await page.setViewportSize(PHONE);
  const row = page.locator("#live-scores tbody tr", { has: page.locator(`th.player[title="${LONG_NAME}"]`) });
  const cell = row.locator("th.player");
  assert.equal(await cell.textContent(), LONG_SHOWN);
  assert.equal(LONG_SHOWN.length, 40);
  const measure = () =>
    row.evaluate((tr) => {
      const box = tr.closest(".table-scroll");
      box.scrollLeft = 0;
      const [name, total] = [tr.querySelector(".player"), tr.querySelector(".total")];
      const boxRect = box.getBoundingClientRect();
      const totalRect = total.getBoundingClientRect();
      return {
        share: name.getBoundingClientRect().width / boxRect.width,
        cut: name.scrollWidth > name.clientWidth,
        totalInView: totalRect.left >= boxRect.left && totalRect.right <= boxRect.right,
      };
    });
  const phone = await measure();
  assert.ok(phone.share <= 0.41, `the name column takes ${(phone.share * 100).toFixed(1)} % of the box`);
  assert.ok(phone.cut, "the long name is cut with an ellipsis");
  assert.ok(phone.totalInView, "the total beside the long name is in view");
  await page.screenshot({ path: join(options.screenshots, "capture-long-name-360.png"), fullPage: true });

  await cell.click(); // a tap shows the whole name
  assert.equal((await measure()).cut, false, "a tapped name shows whole");
  await page.screenshot({ path: join(options.screenshots, "capture-long-name-tapped-360.png"), fullPage: true });
  await cell.click();
  assert.equal((await measure()).cut, true, "a second tap cuts it again");
  await page.setViewportSize(DESKTOP);
});

step("the capture page links its score table as CSV and JSON", async () => {
  const pagePath = new URL(page.url()).pathname;
  for (const [file, type] of [
    ["scores.csv", "text/csv; charset=utf-8"],
    ["scores.json", "application/json"],
  ]) {
    const link = page.locator(`a[data-export="${file}"]`);
    assert.ok(await link.isVisible(), `the ${file} link is shown`);
    const href = await link.getAttribute("href");
    assert.equal(href, `${pagePath}/${file}`);
    const response = await page.request.get(new URL(href, page.url()).href);
    assert.equal(response.status(), 200);
    assert.equal(response.headers()["content-type"], type);
    assert.ok((await response.text()).includes(file.endsWith(".csv") ? LONG_NAME : JSON.stringify(LONG_NAME)));
  }
});

// The score table as the page shows it: its map names, and per row the raw
// name (the name cell's title), the total and the map values.
function readTable() {
  return page.evaluate(() => ({
    // A map as the chart names it: the column's title, then its game type if any.
    maps: [...document.querySelectorAll("#live-scores thead th")]
      .slice(3)
      .map((th) => [th.querySelector(".th-title"), th.querySelector(".th-type")].filter(Boolean).map((part) => part.textContent).join(" ")),
    rows: [...document.querySelectorAll("#live-scores tbody tr")].map((tr) => {
      const [, name, total, ...values] = tr.children;
      return {
        raw: name.title,
        html: name.innerHTML,
        total: Number(total.textContent),
        values: values.map((td) => Number(td.textContent)),
      };
    }),
  }));
}

// The chart as drawn: per line its player, whether it has a line, its points
// (centres and titles) and the line's own points; the legend's buttons; the
// summary; the map names under the axis with their boxes; and the widths.
function readChart() {
  return page.evaluate(() => {
    const svg = document.querySelector(".chart-panel:not([hidden]) svg.chart");
    if (!svg) return null;
    const body = svg.closest(".chart-body").getBoundingClientRect();
    return {
      role: svg.getAttribute("role"),
      title: svg.querySelector(":scope > title")?.textContent ?? "",
      series: [...svg.querySelectorAll(".chart-series")].map((group) => ({
        player: group.dataset.player,
        stroke: getComputedStyle(group).color,
        line:
          group
            .querySelector("polyline")
            ?.getAttribute("points")
            .split(" ")
            .map((xy) => xy.split(",").map(Number)) ?? null,
        points: [...group.querySelectorAll("circle")].map((circle) => ({
          x: Number(circle.getAttribute("cx")),
          y: Number(circle.getAttribute("cy")),
          title: circle.querySelector("title").textContent,
        })),
      })),
      legend: [...document.querySelectorAll(".chart-legend button")].map((button) => ({
        raw: button.querySelector(".chart-name").title,
        html: button.querySelector(".chart-name").innerHTML,
        pressed: button.getAttribute("aria-pressed"),
      })),
      summary: document.getElementById(svg.getAttribute("aria-describedby"))?.textContent ?? "",
      labels: [...svg.querySelectorAll(".chart-axis text")].map((text) => {
        const box = text.getBoundingClientRect();
        return { index: Number(text.dataset.map), left: box.left, right: box.right };
      }),
      background: getComputedStyle(svg.closest(".panel")).backgroundColor,
      bodyLeft: body.left,
      bodyRight: body.right,
      svgLeft: svg.getBoundingClientRect().left,
      svgRight: svg.getBoundingClientRect().right,
      drawnWidth: Number(svg.getAttribute("width")),
    };
  });
}

const plain = (raw) => raw.replace(/\^[0-9]/g, "");
const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

// Runs `check` until it passes or `ms` have gone by: the live table and the
// chart are read one after the other, and a scan may come in between.
async function eventually(check, ms) {
  const end = Date.now() + ms;
  for (;;) {
    try {
      return await check();
    } catch (error) {
      if (Date.now() > end) throw error;
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
  }
}

// The chart tells the table's story: a line for each drawn player (the first
// eight rows unless `drawn` names others), each through its running totals in
// the table's map order, with the legend naming every row in table order as
// the table does.
function assertChartMatchesTable(chart, table, drawn = table.rows.slice(0, 8).map((row) => row.raw)) {
  assert.equal(chart.role, "img");
  assert.deepEqual(chart.legend.map((entry) => entry.raw), table.rows.map((row) => row.raw), "legend in table order");
  for (const [i, entry] of chart.legend.entries()) {
    assert.equal(entry.html, table.rows[i].html, `legend name ${entry.raw} rendered as in the table`);
    assert.equal(entry.pressed, String(drawn.includes(entry.raw)), `legend button of ${entry.raw}`);
  }
  assert.deepEqual(chart.series.map((line) => line.player).sort(), [...drawn].sort(), "one line per drawn player");
  for (const line of chart.series) {
    const row = table.rows.find((candidate) => candidate.raw === line.player);
    let sum = 0;
    const expected = row.values.map((value, k) => `${plain(row.raw)}: ${(sum += value)} after ${table.maps[k]}`);
    assert.deepEqual(line.points.map((point) => point.title), expected, `points of ${line.player} in map order`);
    assert.ok(line.points.every((point, k) => k === 0 || point.x > line.points[k - 1].x), "points run left to right");
    if (table.maps.length > 1) {
      assert.deepEqual(line.line, line.points.map((point) => [point.x, point.y]), `the line of ${line.player} joins its points`);
    } else {
      assert.equal(line.line, null, "one map: points without a line");
    }
  }
}

function luminance(colour) {
  const [r, g, b] = colour.match(/[\d.]+/g).slice(0, 3).map((c) => {
    const s = Number(c) / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

function contrast(a, b) {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

// At both widths and on both themes: no sideways scroll, the drawing inside
// its box, distinct lines readable on the panel, and map names under the axis
// that do not touch, the latest always named. Photographs each.
async function checkAndPhotographChart(name) {
  for (const colorScheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme });
    for (const viewport of [PHONE, DESKTOP]) {
      await page.setViewportSize(viewport);
      await page.waitForFunction(
        (width) => Number(document.querySelector("svg.chart")?.getAttribute("width")) <= width,
        viewport.width,
      );
      const where = `${name} at ${viewport.width} px on ${colorScheme}`;
      assert.ok((await horizontalOverflow()) <= 0, `${where} scrolls sideways`);
      const chart = await readChart();
      assert.ok(chart.svgLeft >= chart.bodyLeft - 0.5 && chart.svgRight <= chart.bodyRight + 0.5, `${where}: the chart fits its box`);
      const shown = chart.svgRight - chart.svgLeft;
      assert.ok(Math.abs(shown - chart.drawnWidth) <= 1, `${where}: drawn for ${chart.drawnWidth} px, shown at ${shown} px`);
      const colours = chart.series.map((line) => line.stroke);
      assert.equal(new Set(colours).size, colours.length, `${where}: each line has its own colour`);
      for (const colour of colours) {
        const ratio = contrast(colour, chart.background);
        assert.ok(ratio >= MIN_LINE_CONTRAST, `${where}: line ${colour} has contrast ${ratio.toFixed(2)}`);
      }
      const labels = chart.labels.sort((a, b) => a.left - b.left);
      const latest = chart.series[0].points.length - 1;
      assert.ok(labels.length > 0 && labels.at(-1).index === latest, `${where}: the latest map is named`);
      for (let i = 1; i < labels.length; i += 1) {
        assert.ok(labels[i - 1].right <= labels[i].left, `${where}: map names ${labels[i - 1].index} and ${labels[i].index} overlap`);
      }
      assert.ok(labels[0].left >= chart.svgLeft - 0.5 && labels.at(-1).right <= chart.svgRight + 0.5, `${where}: map names inside the chart`);
      await page.screenshot({ path: join(options.screenshots, `${name}-${colorScheme}-${viewport.width}.png`), fullPage: true });
    }
  }
  await page.emulateMedia({ colorScheme: "light" });
}

step("the chart follows the stand-in's match in place, one line per player", async () => {
  await page.setViewportSize(DESKTOP);
  await page.waitForSelector(".chart-series");
  await page.evaluate(() => {
    document.querySelector("svg.chart").sameChart = true;
    window.scrollTo(0, 200);
  });
  const before = await page.evaluate(() => ({
    y: window.scrollY,
    height: document.querySelector("svg.chart").getAttribute("height"),
  }));
  // Waits for a third map, drawn from the same data as the table shows.
  await page.waitForFunction(
    () => {
      const maps = [...document.querySelectorAll("#live-scores thead th")]
        .slice(3)
        .map((th) => [th.querySelector(".th-title"), th.querySelector(".th-type")].filter(Boolean).map((part) => part.textContent).join(" "));
      const points = [...(document.querySelector(".chart-series")?.querySelectorAll("circle title") ?? [])];
      const drawn = points.map((title) => title.textContent.split(" after ").at(-1));
      return maps.length >= 3 && drawn.join("\n") === maps.join("\n");
    },
    null,
    { timeout: THIRD_MAP_WITHIN_MS },
  );
  const after = await page.evaluate(() => ({
    same: document.querySelector("svg.chart").sameChart === true,
    y: window.scrollY,
    height: document.querySelector("svg.chart").getAttribute("height"),
  }));
  assert.ok(after.same, "the chart was updated in place, not replaced");
  assert.equal(after.y, before.y, "the page did not move");
  assert.equal(after.height, before.height, "the chart kept its height");

  await eventually(async () => {
    const [table, chart] = await Promise.all([readTable(), readChart()]);
    assert.equal(chart.series.length, table.rows.length, "the stand-in's six players are all drawn");
    assertChartMatchesTable(chart, table);
    const leader = table.rows[0];
    const lead = `( leads|(, .+)? and .+ share the lead) with ${leader.total} after ${table.maps.length} maps\\.`;
    assert.match(chart.summary, new RegExp(`^${escapeRegExp(plain(leader.raw))}${lead}$`));
  }, 25_000);
  await checkAndPhotographChart("chart-live");
});

step("ending the capture keeps its page, says when, and offers resume; resuming makes it live again", async () => {
  await page.setViewportSize(DESKTOP);
  const path = new URL(page.url()).pathname;
  await page.getByRole("button", { name: "End capture" }).click();
  await page.locator("[data-ended]").waitFor();
  assert.equal(new URL(page.url()).pathname, path, "the page stays the capture's");
  assert.match(await page.locator("[data-ended]").textContent(), /^Ended a few seconds ago\. This table is final/);
  await page.waitForFunction(() => document.querySelector(".page-header [data-capture-status]")?.dataset.state === "ended");
  assert.ok(await page.getByRole("button", { name: "Resume capture" }).isVisible());
  assert.ok(await page.getByRole("button", { name: "End capture" }).isHidden());
  assert.ok(await page.locator("[data-live-note]").isHidden(), "no live mark on an ended capture");
  assert.equal(await page.locator(".scores .is-current").count(), 0, "no map is being played");
  assert.ok((await page.locator("#live-scores tbody tr").count()) > 0, "the table stays");
  for (const name of ["scores.csv", "scores.json"]) {
    const response = await page.request.get(`${scorekeeper.baseUrl}${path}/${name}`);
    assert.equal(response.status(), 200, `${name} stays available`);
  }
  await photographBothSchemes("capture-ended");

  await page.goto(`${scorekeeper.baseUrl}/`);
  const first = page.locator(".ended-list .card").first();
  assert.equal((await first.locator(".card-title").textContent()).trim(), CAPTURE_NAME, "the most recently ended comes first");
  assert.match(await first.locator(".card-meta").textContent(), /ended a few seconds ago · \d+ maps$/);
  assert.equal(await activeCards().count(), 0);
  await photographBothSchemes("home-ended");

  await first.getByRole("button", { name: "Resume" }).click();
  await activeCards().first().waitFor();
  assert.equal((await activeCards().first().locator(".card-title").textContent()).trim(), CAPTURE_NAME);
});

step("a card says when its server stops answering, and why", async () => {
  await page.setViewportSize(DESKTOP);
  standin.child.kill("SIGTERM");
  const status = activeCards().first().locator("[data-capture-status]");
  await page.waitForFunction(
    () => document.querySelector("main > .card [data-capture-status]")?.dataset.state === "not_answering",
    null,
    { timeout: 30_000 },
  );
  assert.match(await status.textContent(), /^Not answering.*since .+: (the port is closed|no answer within 1 second)/);
  assert.match(await status.locator(".status-error").textContent(), /^(could not connect|no data received)/);
  await photographBothSchemes("home-not-answering");
});

step("a league night's chart draws the eight leaders, names every player and sums up the race", async () => {
  await page.goto(`${scorekeeper.baseUrl}/captures/${seededIds[0]}`);
  await page.waitForSelector(".chart-series");
  const [table, chart] = await Promise.all([readTable(), readChart()]);
  assert.deepEqual(table.maps, LEAGUE_MAPS);
  assert.equal(table.rows.length, LEAGUE_PLAYERS.length);
  assert.equal(table.rows[0].raw, "^3Big ^7Bob");
  assert.equal(chart.series.length, 8);
  assertChartMatchesTable(chart, table);
  assert.equal(chart.summary, LEAGUE_SUMMARY);
  assert.equal(await page.getByText(LEAGUE_SUMMARY).isVisible(), true, "the summary is on the page, not only for screen readers");
  assert.match(chart.title, /12 maps/);
  // A tap on a map's column names the map and its start below the chart; a
  // second tap goes back to the latest map.
  const readout = page.locator(".chart-readout");
  assert.match(await readout.textContent(), /^Latest map: mp_pipeline, started /);
  const firstMap = { position: { x: chart.series[0].points[0].x, y: 20 } };
  await page.locator("svg.chart").click(firstMap);
  assert.match(await readout.textContent(), /^mp_crash, started \w+/);
  await page.locator("svg.chart").click(firstMap);
  assert.match(await readout.textContent(), /^Latest map: mp_pipeline, started /);
  await page.setViewportSize(PHONE);
  assert.ok((await readChart()).labels.length < LEAGUE_MAPS.length, "at 360 px the map names are thinned out");
  await checkAndPhotographChart("chart-league");
});

step("the legend switches players on and off from the keyboard, and keeps that across refreshes", async () => {
  await page.setViewportSize(DESKTOP);
  const table = await readTable();
  const [leader, ninth] = [table.rows[0].raw, table.rows[8].raw];
  await page.locator(".chart-more summary").focus();
  await page.keyboard.press("Enter");
  await page.locator(`.chart-legend button:has(.chart-name[title="${ninth}"])`).focus();
  await page.keyboard.press("Space");
  await page.locator(`.chart-legend button:has(.chart-name[title="${leader}"])`).focus();
  await page.keyboard.press("Enter");
  const drawn = [...table.rows.slice(1, 9).map((row) => row.raw)];
  assertChartMatchesTable(await readChart(), table, drawn);
  await page.screenshot({ path: join(options.screenshots, "chart-league-toggled-1280.png"), fullPage: true });

  // The page's refresh documents, as its table's events bring them (an
  // unchanged capture sends none): one whose status alone changed redraws
  // nothing, one with changed scores redraws that line inside the same
  // element, keeping the legend's choices, and so does the next, the table's
  // own again.
  const second = table.rows[1].raw;
  const sent = await page.evaluate((player) => {
    const svg = document.querySelector("svg.chart");
    svg.sameChart = true;
    const latest = window.scorekeeper.liveScores();
    // Whether a document made any line anew.
    const redraws = (doc) => {
      for (const line of svg.querySelectorAll(".chart-series")) line.drawnBefore = true;
      document.getElementById("live-scores").dispatchEvent(new CustomEvent("live-scores", { detail: doc }));
      return [...svg.querySelectorAll(".chart-series")].some((line) => !line.drawnBefore);
    };
    const statusOnly = redraws({ ...latest, status: { ...latest.status, players: 99 } });
    const scored = structuredClone(latest);
    const row = scored.players.find((candidate) => candidate.name === player);
    const counted = scored.maps.findIndex((map) => !map.excluded); // its first point's map
    row.scores[counted] += 5;
    const scoredRedraws = redraws(scored);
    const firstPoint = svg.querySelector(`.chart-series[data-player="${CSS.escape(player)}"] circle title`).textContent;
    return { statusOnly, scoredRedraws, firstPoint, first: row.scores[counted], back: redraws(latest) };
  }, second);
  assert.equal(sent.statusOnly, false, "a change of status alone redraws nothing");
  assert.equal(sent.scoredRedraws, true, "changed scores redraw the chart");
  assert.match(sent.firstPoint, new RegExp(`: ${sent.first} after `), "the line follows the new scores");
  assert.equal(sent.back, true);
  assert.equal(await page.evaluate(() => document.querySelector("svg.chart").sameChart), true);
  assertChartMatchesTable(await readChart(), table, drawn);
  const focused = await page.evaluate(() => document.activeElement.querySelector(".chart-name")?.title);
  assert.equal(focused, leader, "the focus stayed on its button");
});

step("one map shows points without lines; a capture without maps shows no chart", async () => {
  await page.goto(`${scorekeeper.baseUrl}/captures/${seededIds[1]}`);
  await page.waitForSelector(".chart-series");
  const [table, chart] = await Promise.all([readTable(), readChart()]);
  assertChartMatchesTable(chart, table);
  assert.equal(chart.summary, "Bea leads with 30 after 1 map.");
  await checkAndPhotographChart("chart-one-map");

  const data = page.waitForResponse((response) => response.url().endsWith("/live.json"));
  await page.goto(`${scorekeeper.baseUrl}/captures/${seededIds[2]}`);
  await page.locator(".chart-panel").waitFor({ state: "attached" }); // the chart's script ran
  await data;
  await page.waitForTimeout(300); // time to draw, were there anything to draw
  assert.equal(await page.locator(".chart-panel:visible, svg.chart:visible").count(), 0, "no chart without maps");
});

step("deleting the capture through its card's button removes the card", async () => {
  await page.locator(".back-link").click();
  await page.waitForURL(`${scorekeeper.baseUrl}/`);
  const card = page.locator(".card", { hasText: CAPTURE_NAME });
  await card.waitFor();

  const dialog = page.waitForEvent("dialog").then(async (asked) => {
    assert.equal(asked.type(), "confirm");
    assert.match(asked.message(), new RegExp(CAPTURE_NAME));
    await asked.accept();
  });
  await card.locator("button[data-delete-path]").click();
  await dialog;
  await card.waitFor({ state: "detached" });
  await page.getByRole("heading", { name: "No active captures" }).waitFor();
  assert.equal(await activeCards().count(), 0);
});

step("the visit raised no script error or policy violation, loaded nothing from elsewhere and kept the server up", async () => {
  assert.deepEqual(problems, []);
  const { exitCode, signalCode } = scorekeeper.child;
  assert.ok(exitCode === null && signalCode === null, `scorekeeper ended (${exitCode ?? signalCode})`);
});
