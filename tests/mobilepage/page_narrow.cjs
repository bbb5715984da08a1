// A narrow phone's page watching a wider tab: what is typed at the tab on the desktop shows on
// the page with each line whole and once, the font shrunk to its minimum and the screen panning
// sideways, while the page still takes keys.
// Usage: node page_narrow.cjs <http://127.0.0.1:port/?t=token> <node_modules> <long line's tail>
// It prints "page ready" once the tab's prompt shows; the test then types at the tab.
"use strict";
const assert = require("node:assert/strict");
const { WAIT_MS, launch, artifact, layoutProblems, pageErrors, openAtPrompt } = require("../support/browser.cjs");

const [address, modulesDir, tail] = process.argv.slice(2);
// The page's smallest screen font.
const MIN_FONT = "7px";

// The sizes the page reports, as it sends them.
function recordSizes() {
  window.__sizes = [];
  const send = WebSocket.prototype.send;
  WebSocket.prototype.send = function (data) {
    const event = JSON.parse(data);
    if (event.type === "terminalResize") window.__sizes.push(JSON.parse(atob(event.payload)));
    return send.call(this, data);
  };
}

const rowsOf = () => Array.from(document.querySelectorAll("#output .l"), (row) => row.textContent);

(async () => {
  const browser = await launch(modulesDir);
  const context = await browser.newContext({ viewport: { width: 320, height: 640 }, deviceScaleFactor: 1, hasTouch: true });
  await context.addInitScript(recordSizes);
  const page = await context.newPage();
  const errors = pageErrors(page);
  await openAtPrompt(page, address);
  const reported = (await page.evaluate(() => window.__sizes)).at(-1);
  assert.ok(reported.cols >= 36 && reported.cols <= 44, JSON.stringify(reported));
  console.log("page ready");

  const command = "$ echo wide$((6*7))" + tail;
  const answer = "wide42" + tail;
  await page.waitForFunction((want) => Array.from(document.querySelectorAll("#output .l"))
    .some((row) => row.textContent === want), answer, { timeout: WAIT_MS });
  // Every row of the screen: each line the shell drew, whole and once, and its last prompt.
  assert.deepEqual(await page.evaluate(rowsOf), ["$ echo short$((1+1))", "short2", command, answer, "$"]);

  assert.deepEqual(await layoutProblems(page), []);
  // Too wide for the phone even at the smallest font: the screen scrolls sideways to the end of
  // the long line.
  assert.equal(await page.$eval("#output", (el) => getComputedStyle(el).fontSize), MIN_FONT);
  const pan = await page.$eval("#output", (el) => {
    const width = el.clientWidth;
    el.scrollLeft = el.scrollWidth;
    return { width, scrollWidth: el.scrollWidth, scrollLeft: el.scrollLeft };
  });
  assert.ok(pan.scrollWidth > pan.width && pan.scrollLeft > 0, JSON.stringify(pan));
  await page.screenshot({ path: artifact("mobile-page-narrow.png") });

  // The page still types into the tab.
  await page.focus("#input");
  await page.keyboard.type("echo back$((6*7))");
  await page.keyboard.press("Enter");
  await page.waitForFunction((want) => Array.from(document.querySelectorAll("#output .l"))
    .some((row) => row.textContent === want), "back42", { timeout: WAIT_MS });
  assert.deepEqual(errors, []);
  console.log("whole and once");
  await browser.close();
  process.exit(0);
})().catch((e) => { console.log("FAIL " + (e && e.stack || e)); process.exit(1); });
