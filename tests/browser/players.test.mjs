// The players' pages in a real browser: the leaderboard and a player's page
// at a phone's width (360 px) and a desktop's (1280 px), in the light and the
// dark scheme, each photographed; names in their colours, nothing wider than
// the screen, the chart readable as an image with a description, and the
// badge an image the browser draws.
//
//   node players.test.mjs --scorekeeper BIN --standin BIN --source DIR --screenshots DIR

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before } from "node:test";

import { browserRun, browserTestOptions, chromiumArgs, findChromium, makeScratchDir, startScorekeeper } from "./harness.mjs";

const options = browserTestOptions();
const { chromium } = await import("playwright-core");

const VIEWPORTS = [
  { name: "360", width: 360, height: 740 },
  { name: "1280", width: 1280, height: 800 },
];
const SCHEMES = ["light", "dark"];

// Times as the store writes them, the newest an hour ago.
function utc(hoursAgo) {
  return new Date(Date.now() - hoursAgo * 3_600_000).toISOString().replace("T", " ").replace(/\.\d+Z$/, "+00:00");
}

function night(name, hoursAgo, maps) {
  return {
    name,
    host: "127.0.0.1",
    port: "1",
    active: false,
    start: utc(hoursAgo + 1),
    ended: utc(hoursAgo - maps.length),
    maps: maps.map((scores, i) => ({ map: ["mp_crash", "mp_strike", "mp_backlot"][i % 3], start: utc(hoursAgo - i * 0.4), scores })),
  };
}

const SEEDED = [
  night("Friday league", 30, [
    [["^1Soap^7Mac^3Tavish", 31, 40], ["Price", 22, 35], ["A rather long player name, as some servers allow", 9, 50], ["bot", 50, 0]],
    [["^2Soap^7MacTavish", 18, 40], ["Price", 27, 35], ["Roach", 3, 60]],
    [["^2Soap^7MacTavish", 25, 40], ["Price", 11, 35], ["Ghost <script>", 14, 80]],
  ]),
  night("Sunday cup", 2, [
    [["Price", 40, 30], ["^5Gaz", 36, 45], ["Roach", -2, 60]],
    [["^2Soap^7MacTavish", 44, 40], ["^5Gaz", 12, 45]],
  ]),
];

let scratch;
let scorekeeper;
let browser;
const testRun = browserRun();
const { step } = testRun;
const scriptErrors = [];

before(async () => {
  try {
    mkdirSync(options.screenshots, { recursive: true });
    scratch = makeScratchDir();
    execFileSync("python3", [fileURLToPath(new URL("seed_captures.py", import.meta.url)), join(scratch.dir, "local.db")], {
      input: JSON.stringify(SEEDED),
    });
    // The file has no players' tables yet: scorekeeper fills them at its start.
    scorekeeper = await startScorekeeper(options.scorekeeper, options.source, scratch.dir);
    browser = await chromium.launch({ executablePath: findChromium(), headless: true, args: chromiumArgs });
  } catch (error) {
    testRun.fail();
    throw error;
  }
});

after(() => testRun.finish({ browser, children: [scorekeeper?.child], scratch }));

async function openPage(viewport, colorScheme) {
  const context = await browser.newContext({ viewport, colorScheme });
  const page = await context.newPage();
  page.setDefaultTimeout(20_000);
  page.on("pageerror", (error) => scriptErrors.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error") scriptErrors.push(message.text());
  });
  return page;
}

// Whether anything makes the document wider than the viewport (a table may
// scroll inside its own region).
async function overflowsScreen(page) {
  return page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
}

for (const viewport of VIEWPORTS) {
  for (const scheme of SCHEMES) {
    step(`the leaderboard and a player's page at ${viewport.name} px, ${scheme}`, async () => {
      const page = await openPage(viewport, scheme);
      await page.goto(`${scorekeeper.baseUrl}/`);
      await page.getByRole("link", { name: "Players", exact: true }).click();
      await page.waitForURL(`${scorekeeper.baseUrl}/players`);
      await page.selectOption("select[name=period]", "all");
      await page.getByRole("button", { name: "Show" }).click();
      await page.waitForURL(/period=all/);

      const rows = page.locator(".players-table tbody tr");
      assert.equal(await rows.count(), 6, "bots count nowhere");
      assert.equal(await rows.nth(0).locator("th").textContent(), "SoapMacTavish");
      assert.equal(await rows.nth(0).locator(".name-c2").textContent(), "Soap");
      assert.match(await rows.nth(0).locator("td.total").textContent(), /^118$/);
      assert.equal(await page.locator(".players-table script").count(), 0);
      assert.equal(await overflowsScreen(page), false, "the leaderboard fits the screen");
      await page.screenshot({ path: join(options.screenshots, `players-${viewport.name}-${scheme}.png`), fullPage: true });

      await rows.nth(0).locator("th a").click();
      await page.waitForURL(`${scorekeeper.baseUrl}/players/SoapMacTavish`);
      const chart = page.getByRole("img", { name: /Score per map/ });
      assert.equal(await chart.isVisible(), true);
      assert.equal(await page.locator(".player-chart rect").count(), 4);
      assert.match(await page.locator("#chart-desc").textContent(), /newest maps, oldest first/);
      assert.equal(await page.locator(".player-names li").count(), 2, "two coloured forms of his name");
      assert.equal(await overflowsScreen(page), false, "the player's page fits the screen");
      const chartBox = await chart.boundingBox();
      assert.ok(chartBox.width <= viewport.width, "the chart is no wider than the screen");
      await page.screenshot({ path: join(options.screenshots, `player-${viewport.name}-${scheme}.png`), fullPage: true });
      await page.context().close();
    });
  }
}

step("a capture's table links the leaderboard", async () => {
  const page = await openPage(VIEWPORTS[0], "light");
  await page.goto(`${scorekeeper.baseUrl}/captures/1`);
  await page.getByRole("link", { name: "Every player across the captures" }).click();
  await page.waitForURL(`${scorekeeper.baseUrl}/players?period=all`);
  assert.equal(await page.locator(".players-table tbody tr").count(), 6);
  await page.context().close();
});

step("the badge is an image the browser draws", async () => {
  const page = await openPage(VIEWPORTS[1], "light");
  await page.goto(`${scorekeeper.baseUrl}/players`);
  const size = await page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const image = new Image();
        image.onload = () => resolve([image.naturalWidth, image.naturalHeight]);
        image.onerror = () => reject(new Error("the badge did not load as an image"));
        image.src = "/captures/2/badge.svg";
      }),
  );
  assert.deepEqual(size, [360, 64]);
  await page.goto(`${scorekeeper.baseUrl}/captures/2/badge.svg`);
  await page.screenshot({ path: join(options.screenshots, "badge.png") });
  await page.context().close();
});

step("no page had a script error or a policy breach", () => {
  assert.deepEqual(scriptErrors, []);
});
