// Every page checked by axe-core in both colour schemes at a phone's and a
// desktop's width, with the top bar checked for overlaps at each; the way an
// operator shares a capture just created; and the chart of a long match (a
// rotation played eight times over, 64 players) read by eye, by keyboard and
// by screen reader. Each state is photographed.
//
//   node accessibility.test.mjs --scorekeeper BIN --standin BIN --source DIR --screenshots DIR

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before } from "node:test";

import {
  browserRun,
  browserTestOptions,
  chromiumArgs,
  findChromium,
  makeScratchDir,
  restartScorekeeper,
  startScorekeeper,
  startStandin,
} from "./harness.mjs";

const options = browserTestOptions();

const { chromium } = await import("playwright-core");
const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

const PASSWORD = "the operator's password";
const CAPTURE_NAME = "Friday league";
const PHONE = { width: 360, height: 740 };
const DESKTOP = { width: 1280, height: 800 };
const FAILING_IMPACTS = new Set(["serious", "critical"]);
// Of lesser impact, but what a screen reader's user finds the page by.
const FAILING_RULES = new Set(["page-has-heading-one", "landmark-one-main", "landmark-unique"]);

// A long match: a rotation of twelve maps played until the 93rd, 64 players.
const ROTATION = [
  "mp_crash", "mp_backlot", "mp_strike", "mp_crossfire", "mp_district", "mp_bog",
  "mp_vacant", "mp_overgrown", "mp_citystreets", "mp_showdown", "mp_convoy", "mp_pipeline",
];
const LONG_MAPS = 93;
const LONG_PLAYERS = 64;
const latestMap = ROTATION[(LONG_MAPS - 1) % ROTATION.length];
const LONG_MATCH = {
  name: "Marathon weekend",
  host: "127.0.0.1",
  port: "1",
  active: false,
  start: "2026-12-18 18:00:00+00:00",
  ended: "2026-12-20 06:00:00+00:00",
  maps: Array.from({ length: LONG_MAPS }, (_, k) => ({
    map: ROTATION[k % ROTATION.length],
    start: new Date(Date.UTC(2026, 11, 18, 18, 0) + k * 20 * 60_000).toISOString().replace("T", " ").slice(0, 19) + "+00:00",
    scores: Array.from({ length: LONG_PLAYERS }, (_, p) => [`Player ${p + 1}`, (p * 11 + k * 7) % 40, 40]),
  })),
};

let scratch;
let standin;
let scorekeeper;
let browser;
let context;
let page;
let livePath; // "/captures/<id>" of the capture made through the form
let longPath;
const testRun = browserRun();
const { step } = testRun;
const scriptErrors = [];

before(async () => {
  try {
    mkdirSync(options.screenshots, { recursive: true });
    scratch = makeScratchDir();
    standin = await startStandin(options.standin, scratch.dir);
    const line = execFileSync(options.scorekeeper, ["hash-password"], { input: `${PASSWORD}\n` }).toString();
    scorekeeper = await startScorekeeper(options.scorekeeper, options.source, scratch.dir, line);
    browser = await chromium.launch({ executablePath: findChromium(), headless: true, args: chromiumArgs });
  } catch (error) {
    testRun.fail();
    throw error;
  }
  context = await browser.newContext({ viewport: DESKTOP });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: scorekeeper.baseUrl });
  page = await context.newPage();
  page.setDefaultTimeout(20_000);
  page.on("pageerror", (error) => scriptErrors.push(error.message));
});

after(() => testRun.finish({ browser, children: [scorekeeper?.child, standin?.child], scratch }));

// The serious and critical violations axe-core finds on the page as it is,
// each with the first few elements it names.
async function violations() {
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(AXE_SOURCE);
  const found = await page.evaluate(async () => (await window.axe.run(document, { resultTypes: ["violations"] })).violations);
  return found
    .filter((violation) => FAILING_IMPACTS.has(violation.impact) || FAILING_RULES.has(violation.id))
    .map((violation) => `${violation.id}: ${violation.nodes.slice(0, 3).map((node) => node.target.join(" ")).join(" | ")}`);
}

// The top bar's parts as laid out: the brand and each shown link or button,
// none overlapping another or leaving the window, with the way in or out shown.
async function checkTopBar(where) {
  const bar = await page.evaluate(() => {
    const parts = [...document.querySelectorAll(".topbar .brand, .topbar .nav-links a, .topbar .nav-links button")]
      .filter((node) => node.getClientRects().length > 0)
      .map((node) => ({ text: node.textContent.trim() || node.getAttribute("href"), ...node.getBoundingClientRect().toJSON() }));
    return { parts, width: document.documentElement.clientWidth };
  });
  const texts = bar.parts.map((part) => part.text);
  assert.ok(texts.includes("Sign in") || texts.includes("Sign out"), `${where}: the top bar shows ${texts.join(", ")}`);
  for (const [i, a] of bar.parts.entries()) {
    assert.ok(a.left >= 0 && a.right <= bar.width + 0.5, `${where}: ${a.text} leaves the window`);
    for (const b of bar.parts.slice(i + 1)) {
      const apart = a.right <= b.left + 0.5 || b.right <= a.left + 0.5 || a.bottom <= b.top + 0.5 || b.bottom <= a.top + 0.5;
      assert.ok(apart, `${where}: ${a.text} overlaps ${b.text}`);
    }
  }
}

// axe-core and the top bar on the page in both schemes at both widths, each
// photographed as `name`-scheme-width.png.
async function audit(name) {
  for (const colorScheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme });
    for (const viewport of [PHONE, DESKTOP]) {
      await page.setViewportSize(viewport);
      const where = `${name} at ${viewport.width} px, ${colorScheme}`;
      assert.deepEqual(await violations(), [], `${where}: axe-core finds violations`);
      await checkTopBar(where);
      await page.screenshot({ path: join(options.screenshots, `${name}-${colorScheme}-${viewport.width}.png`), fullPage: true });
    }
  }
  await page.emulateMedia({ colorScheme: "light" });
  await page.setViewportSize(DESKTOP);
}

async function signIn() {
  await page.goto(`${scorekeeper.baseUrl}/sign-in`);
  await page.fill("#field-password", PASSWORD);
  await page.getByRole("button", { name: "Sign in" }).click();
  await page.waitForSelector('form[action="/sign-out"]');
}

async function submitCaptureForm(name) {
  await page.goto(`${scorekeeper.baseUrl}/new/capture`);
  await page.fill("#field-name", name);
  await page.fill("#field-host", standin.host);
  await page.fill("#field-port", standin.port);
  const navigated = page.waitForNavigation();
  await page.getByRole("button", { name: "Create capture" }).click();
  await navigated;
}

step("a visitor's pages: the empty list, sign-in and an unknown address", async () => {
  await page.goto(`${scorekeeper.baseUrl}/`);
  await audit("a11y-home-empty-visitor");
  await page.goto(`${scorekeeper.baseUrl}/sign-in`);
  await audit("a11y-sign-in");
  const missing = await page.goto(`${scorekeeper.baseUrl}/no/such/page`);
  assert.equal(missing.status(), 404);
  // Answered as plain text, which has no markup of its own to check.
  const type = missing.headers()["content-type"];
  if (type.startsWith("text/html")) await audit("a11y-not-found");
  else assert.match(type, /^text\/plain/);
});

step("the operator's empty list and the capture form with its errors", async () => {
  await signIn();
  await audit("a11y-home-empty-operator");
  await submitCaptureForm("Shrt");
  assert.ok((await page.locator(".field-error").count()) > 0, "the short name is refused");
  await audit("a11y-form-errors");
});

step("the capture just created is marked New, has the focus and copies its link", async () => {
  await submitCaptureForm(CAPTURE_NAME);
  assert.equal(new URL(page.url()).pathname, "/");
  const card = page.locator("main > .card.is-new");
  assert.equal(await card.count(), 1);
  // The title stays the name alone: the delete confirmation reads it.
  assert.equal((await card.locator(".card-title").textContent()).trim(), CAPTURE_NAME);
  assert.equal(await card.locator(".new-mark").textContent(), "New");
  assert.ok(await card.locator(".new-mark").isVisible());
  assert.equal(await page.evaluate(() => document.activeElement?.textContent), CAPTURE_NAME, "the new card's link has the focus");
  livePath = new URL(await card.locator(".card-link").evaluate((link) => link.href)).pathname;

  await card.getByRole("button", { name: `Copy link to ${CAPTURE_NAME}` }).click();
  await card.getByRole("status").filter({ hasText: /^Link copied$/ }).waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), `${scorekeeper.baseUrl}${livePath}`);
  for (const label of [`End capture ${CAPTURE_NAME}`, `Delete ${CAPTURE_NAME}`]) {
    await page.getByRole("button", { name: label }).waitFor();
  }
  await audit("a11y-home-new-card");

  await page.reload();
  assert.equal(await page.locator(".card.is-new").count(), 0, "New is said once, on arrival");
  // A refused name leaves the form; the list reached after it marks nothing.
  await submitCaptureForm(CAPTURE_NAME);
  assert.ok((await page.locator(".field-error").count()) > 0, "the name is taken");
  await page.goto(`${scorekeeper.baseUrl}/`);
  assert.equal(await page.locator(".card.is-new").count(), 0, "a capture that was not made is not marked");
  await audit("a11y-home-cards-operator");
});

step("a live capture's page copies its link, or selects it where the clipboard is refused", async () => {
  await page.goto(`${scorekeeper.baseUrl}${livePath}`);
  await page.waitForSelector(".chart-series", { timeout: 30_000 });
  const copy = page.locator(".page-header").getByRole("button", { name: `Copy link to ${CAPTURE_NAME}` });
  await copy.click();
  const status = page.locator(".page-header").getByRole("status");
  await status.filter({ hasText: /^Link copied$/ }).waitFor();
  await page.evaluate(() => {
    navigator.clipboard.writeText = () => Promise.reject(new DOMException("refused", "NotAllowedError"));
  });
  await copy.click();
  await status.filter({ hasText: /^Copy the selected link$/ }).waitFor();
  const selected = await page.evaluate(() => {
    const field = document.activeElement;
    return { value: field.value, whole: field.selectionStart === 0 && field.selectionEnd === field.value.length };
  });
  assert.deepEqual(selected, { value: `${scorekeeper.baseUrl}${livePath}`, whole: true });
  await page.setViewportSize(PHONE);
  await page.screenshot({ path: join(options.screenshots, "a11y-copy-fallback-360.png"), fullPage: true });
  await page.reload();
  await page.waitForSelector(".chart-series");
  await audit("a11y-capture-live");
});

step("a long match's chart numbers its maps, draws no blob and steps by keyboard", async () => {
  scorekeeper.child.kill("SIGTERM");
  await scorekeeper.child.exited;
  const [id] = execFileSync("python3", [fileURLToPath(new URL("seed_captures.py", import.meta.url)), join(scratch.dir, "local.db")], {
    input: JSON.stringify([LONG_MATCH]),
  })
    .toString()
    .trim()
    .split("\n");
  scorekeeper = await restartScorekeeper(options.scorekeeper, scratch.dir, scorekeeper.baseUrl);
  longPath = `/captures/${id}`;
  await page.goto(`${scorekeeper.baseUrl}${longPath}`);
  await page.waitForSelector(".chart-series");
  for (const viewport of [PHONE, DESKTOP]) {
    await page.setViewportSize(viewport);
    await page.waitForFunction((width) => Number(document.querySelector("svg.chart").getAttribute("width")) <= width, viewport.width);
    const drawn = await page.evaluate(() => {
      const points = [...document.querySelector(".chart-series").querySelectorAll("circle")];
      return {
        labels: [...document.querySelectorAll(".chart-axis text")].map((text) => text.firstChild.textContent),
        shownPoints: points.filter((circle) => getComputedStyle(circle).opacity !== "0").length,
        points: points.length,
      };
    });
    const where = `at ${viewport.width} px`;
    assert.equal(new Set(drawn.labels).size, drawn.labels.length, `${where}: map names repeat: ${drawn.labels.join(", ")}`);
    assert.equal(drawn.labels.at(-1), `${LONG_MAPS} ${latestMap}`, `${where}: the latest map is named`);
    assert.equal(drawn.points, LONG_MAPS, `${where}: every value keeps its point to hover`);
    assert.equal(drawn.shownPoints, 1, `${where}: a line shows the point of the map read out only`);
  }
  const readout = page.locator(".chart-readout");
  await page.locator("svg.chart").focus();
  await page.keyboard.press("Home");
  assert.match(await readout.textContent(), /^mp_crash, started .+ \(map 1\)\. Player \d+ \d+, /);
  await page.keyboard.press("ArrowRight");
  assert.match(await readout.textContent(), /^mp_backlot, started .+ \(map 2\)\./);
  await page.keyboard.press("Escape");
  assert.match(await readout.textContent(), new RegExp(`^Latest map: ${latestMap}, started .+ \\(map ${LONG_MAPS}\\)\\.`));
  assert.equal(await readout.getAttribute("aria-live"), "polite");
  await audit("a11y-capture-long-ended");
  // Between the two widths audited, too: the bar is at its fullest for the
  // operator just above the phone layout's 480 px.
  for (let width = 320; width <= 1280; width += 20) {
    await page.setViewportSize({ width, height: 740 });
    await checkTopBar(`the operator's bar at ${width} px`);
  }
  await page.setViewportSize(DESKTOP);
  await page.goto(`${scorekeeper.baseUrl}/`);
  await audit("a11y-home-ended-operator");
});

step("a visitor's list and capture page", async () => {
  const visitor = await (await browser.newContext({ viewport: DESKTOP })).newPage();
  const operator = page;
  page = visitor;
  try {
    await page.goto(`${scorekeeper.baseUrl}/`);
    await audit("a11y-home-cards-visitor");
    await page.goto(`${scorekeeper.baseUrl}${longPath}`);
    await page.waitForSelector(".chart-series");
    await audit("a11y-capture-long-visitor");
  } finally {
    page = operator;
  }
  assert.deepEqual(scriptErrors, []);
});
