// A page open while the application quits and starts again (the daemon keeps the shells): it
// comes back by itself on the kept port, still on the tab it showed, with no word of that tab
// closing, and what is typed in its field runs in the same shell as before.
// Usage: node page_kept_tab.cjs <http://127.0.0.1:port/?t=token> <node_modules>
// Takes one command a line, each answered with "<verb> done":
//   mark   sets a variable in the shown tab's shell and sees the shell answer
//   away   the page says it lost the computer
//   back   the page is back on the same tab, and the variable set before is still there
"use strict";
const assert = require("node:assert/strict");
const readline = require("readline");
const { WAIT_MS, launch, artifact, typeLine, pageErrors, openAtPrompt } = require("../support/browser.cjs");

const [address, modulesDir] = process.argv.slice(2);
// The application's start, and the page's wait before it tries again, on a loaded machine.
const RESTART_WAIT_MS = 6 * WAIT_MS;

const rowReads = (want) => Array.from(document.querySelectorAll("#output .l")).some((row) => row.textContent === want);

(async () => {
  const browser = await launch(modulesDir);
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 1, hasTouch: true });
  const page = await context.newPage();
  const errors = pageErrors(page);
  await openAtPrompt(page, address);
  const shown = await page.getAttribute(".session-tab.active", "data-sid");

  const steps = {
    async mark() {
      await typeLine(page, "WL_MARK=kept-shell; echo set-$((6*7))");
      await page.waitForFunction(rowReads, "set-42", { timeout: WAIT_MS });
    },
    async away() {
      await page.waitForSelector("#overlay:not(.hidden)", { state: "attached", timeout: WAIT_MS });
    },
    async back() {
      await page.waitForSelector("#overlay.hidden", { state: "attached", timeout: RESTART_WAIT_MS });
      await page.waitForFunction(() => document.getElementById("input").disabled === false, null, { timeout: WAIT_MS });
      assert.equal(await page.getAttribute(".session-tab.active", "data-sid"), shown);
      await typeLine(page, 'echo "mark=$WL_MARK"');
      await page.waitForFunction(rowReads, "mark=kept-shell", { timeout: WAIT_MS });
      assert.equal(await page.isVisible("#notice"), false, "no tab was closed for the page");
      await page.screenshot({ path: artifact("mobile-page-kept-tab-after-restart.png") });
    },
  };

  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    const verb = line.trim();
    if (!steps[verb]) continue;
    try {
      await steps[verb]();
      assert.deepEqual(errors, []);
      console.log(verb + " done");
    } catch (e) {
      console.log("FAIL " + verb + ": " + (e && e.stack || e));
      break;
    }
    if (verb === "back") break;
  }
  await browser.close();
  process.exit(0);
})().catch((e) => { console.log("FAIL " + (e && e.stack || e)); process.exit(1); });
