// An operator's whole visit in a real browser: an empty home page, a form that
// refuses a short name, a capture made against the game-server stand-in, its
// card, its score table filling in by itself, and its deletion. Every page is
// also checked at a phone's width (360 px) for sideways scrolling, and
// photographed at 360 px and 1280 px for a person to look at.
//
//   node capture_flow.test.mjs --scorekeeper BIN --standin BIN --source DIR --screenshots DIR

import assert from "node:assert/strict";
import { mkdirSync, readdirSync, rmSync } from "node:fs";
import { join, resolve } from "node:path";
import { after, before, test } from "node:test";
import { parseArgs } from "node:util";

import {
  chromiumArgs,
  findChromium,
  lastLines,
  makeScratchDir,
  startScorekeeper,
  startStandin,
  stopAll,
} from "./harness.mjs";

const { values: options } = parseArgs({
  options: {
    scorekeeper: { type: "string" },
    standin: { type: "string" },
    source: { type: "string" },
    screenshots: { type: "string" },
  },
});
for (const name of ["scorekeeper", "standin", "source", "screenshots"]) {
  if (!options[name]) throw new Error(`--${name} is required`);
  options[name] = resolve(options[name]); // the processes run in a scratch directory
}

let chromium;
try {
  ({ chromium } = await import("playwright-core"));
} catch (error) {
  throw new Error(`playwright-core is not installed in tests/browser (run scripts/setup): ${error.message}`);
}

const CAPTURE_NAME = "Friday Night Scrim";
const PHONE = { width: 360, height: 740 };
const DESKTOP = { width: 1280, height: 800 };
// The scanner's first tick comes 10 s after start-up and the page refreshes
// its table every 10 s, so the players show within 20 s plus a slow query.
const PLAYERS_WITHIN_MS = 25_000;
// The stand-in's maps last 15 s and its scores grow every 10 s of a map: the
// first scan (10 s after start-up) finds the first map with points scored, the
// second (20 s) finds the next map, which gives the table a second map column.
const MAP_SECONDS = 15;

let scratch;
let standin;
let scorekeeper;
let browser;
let page;
let failed = false;
const problems = []; // script errors, failed requests and requests elsewhere

before(async () => {
  try {
    mkdirSync(options.screenshots, { recursive: true });
    for (const file of readdirSync(options.screenshots)) {
      if (file.endsWith(".png")) rmSync(join(options.screenshots, file));
    }
    scratch = makeScratchDir();
    standin = await startStandin(options.standin, scratch.dir, ["--map-seconds", String(MAP_SECONDS)]);
    scorekeeper = await startScorekeeper(options.scorekeeper, options.source, scratch.dir);
    browser = await chromium.launch({ executablePath: findChromium(), headless: true, args: chromiumArgs });
  } catch (error) {
    failed = true;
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

// Ends everything this file started, also after a failure; a failed run keeps
// its scratch directory (database and logs) and prints the logs' last lines.
after(async () => {
  await browser?.close();
  await stopAll();
  if (failed) {
    for (const child of [scorekeeper?.child, standin?.child].filter(Boolean)) {
      console.log(`--- last lines of ${child.logPath}\n${lastLines(child.logPath)}`);
    }
  } else {
    scratch?.remove();
  }
});

// A test whose failure keeps the scratch directory and prints the logs.
function step(name, body) {
  test(name, async () => {
    try {
      await body();
    } catch (error) {
      failed = true;
      throw error;
    }
  });
}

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

step("the home page without captures shows the empty state", async () => {
  const response = await page.goto(`${scorekeeper.baseUrl}/`);
  assert.match(response.headers()["content-security-policy"] ?? "", /script-src 'self'/);
  assert.equal(await page.locator(".card").count(), 0);
  await page.getByRole("heading", { name: "No active captures" }).waitFor();
  await photographBothWidths("home-empty");
});

step("the form refuses a short name and says why under the name field", async () => {
  await page.getByRole("link", { name: "New capture" }).first().click();
  await page.waitForURL(`${scorekeeper.baseUrl}/new/capture`);
  const form = page.locator("form[data-check-server]");
  await form.waitFor();
  for (const id of ["field-name", "field-host", "field-port"]) {
    assert.equal(await page.locator(`#${id}`).evaluate((input) => input.labels.length), 1, `#${id} has a label`);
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

step("a valid form creates the capture and its card shows on the home page", async () => {
  await page.fill("#field-name", CAPTURE_NAME);
  await page.getByRole("button", { name: "Create capture" }).click();
  await page.waitForURL(`${scorekeeper.baseUrl}/`);
  const card = page.locator(".card");
  await card.waitFor();
  assert.equal(await card.count(), 1);
  assert.equal((await card.locator(".card-title a").textContent()).trim(), CAPTURE_NAME);
  assert.match(await card.textContent(), /Started (a few seconds|\d+ seconds?) ago/);
  assert.ok(await card.locator("button[data-delete-path]").isVisible(), "the delete button is shown");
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
  // The next scan brings a second map, which makes the table wider than a phone.
  await page.waitForFunction(
    (atLoad) => {
      const columns = document.querySelectorAll("#live-scores thead th").length;
      return columns > atLoad && columns >= 4;
    },
    columnsAtLoad,
    { timeout: PLAYERS_WITHIN_MS },
  );
  assert.equal(await page.evaluate(() => window.sameDocument), true, "the page was not reloaded");

  const headers = await page.locator("#live-scores thead th").allTextContents();
  assert.equal(headers[0].trim(), "Name");
  assert.equal(headers[1].trim(), "Total");
  const firstRowCells = await page.locator("#live-scores tbody tr").first().locator("td").count();
  assert.equal(firstRowCells, headers.length, "each row has a cell under every column");
  assert.ok(await page.locator("#live-scores .table-empty").isHidden(), "no 'no scores' note beside players");
  await page.setViewportSize(PHONE);
  const tableOverflow = await page
    .locator("#live-scores .table-scroll")
    .evaluate((box) => box.scrollWidth - box.clientWidth);
  assert.ok(tableOverflow > 0, "at 360 px the table is wider than its box, which scrolls instead of the page");
  await photographBothWidths("capture-players");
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
  assert.equal(await page.locator(".card").count(), 0);
});

step("the visit raised no script error or policy violation, loaded nothing from elsewhere and kept the server up", async () => {
  assert.deepEqual(problems, []);
  const { exitCode, signalCode } = scorekeeper.child;
  assert.ok(exitCode === null && signalCode === null, `scorekeeper ended (${exitCode ?? signalCode})`);
});
