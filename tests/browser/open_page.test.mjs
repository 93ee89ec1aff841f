// A capture's page left open in a real browser while things go wrong behind
// it: the store cannot write (a file-size limit on the process), scorekeeper
// is stopped and started again, and the operator's session is ended
// elsewhere. The page says each plainly and drops what it can no longer
// promise; it is photographed at a phone's width (360 px) in each state.
// Hidden, or once its capture has ended, it asks nothing.
//
// While scorekeeper is down the page's asks fail, and the browser logs each
// failed request as a console error: this file does not count them.
//
//   node open_page.test.mjs --scorekeeper BIN --standin BIN --source DIR --screenshots DIR

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, statSync } from "node:fs";
import { join } from "node:path";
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

const PASSWORD = "an operator's password";
const CAPTURE_NAME = "Left Open";
const PHONE = { width: 360, height: 740 };
// The page asks for the status every 10 s and says it cannot reach
// scorekeeper after two failed asks; the scanner polls every 10 s too.
const WITHIN_MS = 35_000;
// The selectors of the operator's controls: New capture, End, Resume,
// Delete, Leave out / Count again and Sign out.
const OPERATOR_CONTROLS =
  'a[href="/new/capture"], [data-delete-path], [data-capture-action], .map-toggle, form[action="/sign-out"]';

let scratch;
let standin;
let scorekeeper;
let browser;
let page;
let capturePath; // "/captures/<id>"
const testRun = browserRun();
const { step } = testRun;
const scriptErrors = [];

// scorekeeper ignores SIGXFSZ, so that a file-size limit on it makes the
// store's writes fail instead of ending the process.
const launch = { ignoreFileSizeSignal: true };

before(async () => {
  try {
    mkdirSync(options.screenshots, { recursive: true });
    scratch = makeScratchDir();
    standin = await startStandin(options.standin, scratch.dir);
    const line = execFileSync(options.scorekeeper, ["hash-password"], { input: `${PASSWORD}\n` }).toString();
    scorekeeper = await startScorekeeper(options.scorekeeper, options.source, scratch.dir, line, launch);
    browser = await chromium.launch({ executablePath: findChromium(), headless: true, args: chromiumArgs });
  } catch (error) {
    testRun.fail();
    throw error;
  }
  page = await (await browser.newContext({ viewport: PHONE })).newPage();
  page.setDefaultTimeout(20_000);
  page.on("pageerror", (error) => scriptErrors.push(error.message));
});

after(() => testRun.finish({ browser, children: [scorekeeper?.child, standin?.child], scratch }));

const statusLine = () => page.locator(".page-header [data-capture-status]");

function waitForState(state) {
  return page.waitForFunction(
    (wanted) => document.querySelector(".page-header [data-capture-status]")?.dataset.state === wanted,
    state,
    { timeout: WITHIN_MS },
  );
}

// The live marks: the note above the table and the mark of the map played now.
async function liveMarks() {
  return {
    note: await page.locator("[data-live-note]").isVisible(),
    currentMap: await page.locator("#live-scores .now-playing, #live-scores .is-current").count(),
  };
}

function limitFileSize(limit) {
  execFileSync("prlimit", [`--pid=${scorekeeper.child.pid}`, `--fsize=${limit}:unlimited`]);
}

async function signIn() {
  await page.fill("#field-password", PASSWORD);
  await page.getByRole("button", { name: "Sign in" }).click();
}

step("the operator signs in and opens a live capture's page", async () => {
  await page.goto(`${scorekeeper.baseUrl}/sign-in?next=/new/capture`);
  await signIn();
  await page.waitForURL(`${scorekeeper.baseUrl}/new/capture`);
  await page.fill("#field-name", CAPTURE_NAME);
  await page.fill("#field-host", standin.host);
  await page.fill("#field-port", standin.port);
  await page.getByRole("button", { name: "Create capture" }).click();
  await page.waitForURL(`${scorekeeper.baseUrl}/`);
  await page.locator(".card-title a", { hasText: CAPTURE_NAME }).click();
  await page.waitForURL(/\/captures\/\d+$/);
  capturePath = new URL(page.url()).pathname;
  await waitForState("live");
  await page.locator("#live-scores .now-playing").waitFor({ timeout: WITHIN_MS });
  assert.equal((await liveMarks()).note, true);
  assert.doesNotMatch(await statusLine().textContent(), /not stored/);
});

step("a poll that cannot be stored shows as not stored, beside the live state, until one is", async () => {
  // The write-ahead log may not grow: the next poll's write fails.
  limitFileSize(statSync(join(scratch.dir, "local.db-wal")).size);
  const error = statusLine().locator(".status-error");
  await error.waitFor({ timeout: WITHIN_MS });
  assert.equal(await error.textContent(), "not stored: disk I/O error");
  assert.match(await statusLine().textContent(), /^Live/, "the game server still answers");
  await page.screenshot({ path: join(options.screenshots, "capture-not-stored-360.png"), fullPage: true });

  limitFileSize("unlimited");
  await error.waitFor({ state: "detached", timeout: WITHIN_MS });
  assert.match(await statusLine().textContent(), /^Live/);
});

step("while scorekeeper is stopped the page says it cannot reach it, since when, and drops its live marks", async () => {
  const firstFailedAfter = Date.now();
  scorekeeper.child.kill("SIGTERM");
  assert.deepEqual(await scorekeeper.child.exited, { code: 0, signal: null });
  await waitForState("unreachable");
  assert.equal(await statusLine().locator(".status-state").textContent(), "Cannot reach scorekeeper");
  // It gives the first failed ask's time, which lies between the stop and
  // now, in the page's own short clock format.
  const detail = await statusLine().locator(".status-detail").textContent();
  const clockTimes = await page.evaluate(
    (times) => times.map((t) => new Intl.DateTimeFormat(undefined, { timeStyle: "short" }).format(new Date(t))),
    [firstFailedAfter, Date.now()],
  );
  assert.ok(
    clockTimes.some((time) => detail === `since ${time}; the table may be out of date`),
    `"${detail}" gives none of ${clockTimes.join(", ")}`,
  );
  assert.deepEqual(await liveMarks(), { note: false, currentMap: 0 });
  await page.screenshot({ path: join(options.screenshots, "capture-unreachable-360.png"), fullPage: true });
});

step("once scorekeeper is back on its port the page is live again by itself", async () => {
  scorekeeper = await restartScorekeeper(options.scorekeeper, scratch.dir, scorekeeper.baseUrl, launch);
  await waitForState("live");
  await page.locator("#live-scores .now-playing").waitFor({ timeout: WITHIN_MS });
  assert.equal((await liveMarks()).note, true);
  assert.match(await statusLine().textContent(), /^Live/);
});

step("an action after the session ended elsewhere says so, links to sign in, and drops the controls", async () => {
  assert.ok((await page.locator(OPERATOR_CONTROLS).count()) > 0, "the operator's controls show before");
  const session = (await page.context().cookies()).find((cookie) => cookie.name === "scorekeeper_session");
  const signOut = await fetch(`${scorekeeper.baseUrl}/sign-out`, {
    method: "POST",
    headers: { Cookie: `${session.name}=${session.value}` },
    redirect: "manual",
  });
  assert.equal(signOut.status, 303);

  await page.getByRole("button", { name: "End capture" }).click();
  const note = page.locator(".signed-out");
  await note.waitFor();
  assert.equal(await note.textContent(), "Signed out: sign in again");
  assert.equal(await note.getAttribute("role"), "alert");
  assert.deepEqual(await page.locator(OPERATOR_CONTROLS).evaluateAll((controls) => controls.map((c) => c.outerHTML)), []);
  assert.equal(await statusLine().getAttribute("data-state"), "live", "the refused End changed nothing");
  await page.screenshot({ path: join(options.screenshots, "capture-signed-out-360.png"), fullPage: true });

  // The link leads back to this page, signed in.
  await note.getByRole("link", { name: "sign in again" }).click();
  await page.waitForURL(/\/sign-in\?next=/);
  assert.equal(new URL(page.url()).searchParams.get("next"), capturePath);
  await signIn();
  await page.waitForURL(`${scorekeeper.baseUrl}${capturePath}`);
  await page.getByRole("button", { name: "End capture" }).waitFor();
});

// The asks for live.json that the page makes while `body` runs.
async function liveAsksDuring(body) {
  const asks = [];
  const heard = (request) => request.url().endsWith("/live.json") && asks.push(request.url());
  page.on("request", heard);
  try {
    await body();
  } finally {
    page.off("request", heard);
  }
  return asks.length;
}

step("a hidden tab asks nothing, and asks at once when shown again", async () => {
  // Headless tabs are never hidden: the page is told it is.
  await page.evaluate(() => {
    Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
    document.dispatchEvent(new Event("visibilitychange"));
  });
  // An ask already under way may still finish.
  await page.waitForTimeout(1000);
  assert.equal(await liveAsksDuring(() => page.waitForTimeout(12_000)), 0, "no ask while hidden");
  const shown = page.waitForRequest((request) => request.url().endsWith("/live.json"), { timeout: 2000 });
  await page.evaluate(() => {
    delete document.hidden;
    document.dispatchEvent(new Event("visibilitychange"));
  });
  await shown;
});

step("an ended capture's page stops asking", async () => {
  await page.getByRole("button", { name: "End capture" }).click();
  await page.getByRole("button", { name: "Resume capture" }).waitFor();
  await waitForState("ended");
  assert.equal(await liveAsksDuring(() => page.waitForTimeout(12_000)), 0, "no ask once ended");
});

step("the page raised no script error and scorekeeper stayed up", () => {
  assert.deepEqual(scriptErrors, []);
  const { exitCode, signalCode } = scorekeeper.child;
  assert.ok(exitCode === null && signalCode === null, `scorekeeper ended (${exitCode ?? signalCode})`);
});
