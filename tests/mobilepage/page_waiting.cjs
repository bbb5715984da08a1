// A tab that waits, as the phone's page shows it: in the list by its status, in a banner with its
// question and answers, with a vibration, and, on loopback (a secure context) with notifications allowed, as a
// system notification of the page's service worker. Tapping an answer types it into that tab,
// though the page shows another, and the mark goes once the tab has the answer.
// Usage: node page_waiting.cjs <http://127.0.0.1:port/?t=token> <node_modules>
// Prints "page ready <id>" once the page shows a second tab, waits for the first to ask, and
// prints "answered" once it has tapped "1" and the mark has left the phone.
"use strict";
const assert = require("node:assert/strict");
const { WAIT_MS, launch, artifact } = require("../support/browser.cjs");

const [address, modulesDir] = process.argv.slice(2);

const statusOf = (sid) => document.querySelector(`.session-tab[data-sid="${sid}"]`)?.dataset.status;
// The worker's notifications, as the page's registration lists them.
const notifications = async () => (await (await navigator.serviceWorker.ready).getNotifications())
  .map((n) => ({ title: n.title, body: n.body, sid: n.data && n.data.sid }));

(async () => {
  const browser = await launch(modulesDir);
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true });
  await context.grantPermissions(["notifications"], { origin: new URL(address).origin });
  // The phone's vibrator, counted.
  await context.addInitScript(() => {
    window.__vibrations = [];
    navigator.vibrate = (pattern) => { window.__vibrations.push(pattern); return true; };
  });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(address);
  await page.waitForSelector("#overlay.hidden", { state: "attached", timeout: WAIT_MS });
  assert.equal(await page.evaluate(() => window.isSecureContext), true);
  await page.waitForFunction(() => navigator.serviceWorker.ready.then(() => true), null, { timeout: WAIT_MS });
  // Allowed already, so the page offers nothing to allow.
  assert.equal(await page.isVisible("#notifyBtn"), false);
  const first = await page.getAttribute(".session-tab", "data-sid");

  // A second tab, which the page then shows: the banner speaks of a tab that is not on screen.
  await page.click("#newSessionBtn");
  await page.waitForFunction((sid) => document.querySelectorAll(".session-tab").length === 2
    && document.querySelector(".session-tab.active").dataset.sid !== sid, first, { timeout: WAIT_MS });
  const second = await page.getAttribute(".session-tab.active", "data-sid");
  assert.equal(await page.evaluate(statusOf, second), "idle");
  assert.equal(await page.isVisible("#attnBanner"), false);
  assert.deepEqual(await page.evaluate(notifications), []);
  assert.equal(await page.evaluate(() => window.__vibrations.length), 0);
  console.log("page ready " + first);

  // Polled up to the time-out: the status follows the tab's next reading of its screen.
  await page.waitForFunction((sid) => document.querySelector(`.session-tab[data-sid="${sid}"]`).dataset.status === "waiting",
    first, { timeout: WAIT_MS });
  await page.waitForSelector("#attnBanner:not([hidden])", { timeout: WAIT_MS });
  const label = await page.textContent(`.session-tab[data-sid="${first}"]`);
  assert.equal(await page.textContent("#attnTitle"), label + " is waiting");
  assert.equal(await page.textContent("#attnLine"), "Proceed with the change?");
  assert.deepEqual(await page.$$eval("#attnAnswers .answer", (els) => els.map((e) => [e.textContent, e.dataset.keys])),
    [["1Yes", "1"], ["2No", "2"], ["Enter", "\r"], ["Esc", "\x1b"]]);
  assert.equal(await page.evaluate(statusOf, second), "idle");
  assert.equal(await page.evaluate(() => window.__vibrations.length), 1);
  // The page stays on the tab it shows.
  assert.equal(await page.getAttribute(".session-tab.active", "data-sid"), second);
  await page.waitForFunction(async () => (await (await navigator.serviceWorker.ready).getNotifications()).length > 0,
    null, { timeout: WAIT_MS, polling: 100 });
  assert.deepEqual(await page.evaluate(notifications),
    [{ title: label + " is waiting", body: "Proceed with the change?", sid: first }]);
  await page.screenshot({ path: artifact("mobile-page-waiting-banner.png") });

  await page.click('#attnAnswers .answer[data-keys="1"]');
  // Answered: the shell holds the "1" on the line it reads, so the menu above asks no more and
  // the tab is the shell's own again, idle; the banner goes and so does the notification.
  await page.waitForFunction((sid) => document.querySelector(`.session-tab[data-sid="${sid}"]`).dataset.status === "idle",
    first, { timeout: WAIT_MS });
  assert.equal(await page.isVisible("#attnBanner"), false);
  await page.waitForFunction(async () => (await (await navigator.serviceWorker.ready).getNotifications()).length === 0,
    null, { timeout: WAIT_MS, polling: 100 });
  await page.screenshot({ path: artifact("mobile-page-tab-statuses.png"), clip: { x: 0, y: 0, width: 390, height: 120 } });
  assert.deepEqual(errors, []);
  console.log("answered");
  await browser.close();
  process.exit(0);
})().catch((e) => { console.log("FAIL " + (e && e.stack || e)); process.exit(1); });
