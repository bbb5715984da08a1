// Phones kept up to date by the application's own servers with real tabs: two pages on the local
// server (and, given a pairing link, a page through a relay) each see what either types; a bare
// Enter and a quick answer reach the program; the tabs opened, renamed and closed on the desktop
// appear, change and leave on every page; switching phone access off is told on the local pages,
// which then do not try again.
// Usage: node page_live.cjs <http://127.0.0.1:port/?t=token> <node_modules> <relay link or ->
// Prints "pages ready", then takes one command a line, each answered with "<verb> done":
//   both            a line typed on each local page shows on every page
//   enter           a bare Enter answers `read`
//   yes             the banner's Yes answers `read -p "... [y/N]"`, and the command line that
//                   holds the same mark raised no banner of its own, run or not
//   secret          while `read -s` waits, the field hides what is typed and keeps none of it
//   sees <json>     every page lists exactly these tab titles, in order
//   off             the local pages say phone access was switched off and stay away
"use strict";
const assert = require("node:assert/strict");
const readline = require("readline");
const { WAIT_MS, launch, artifact, typeLine } = require("../support/browser.cjs");

const [address, modulesDir, relayLink] = process.argv.slice(2);

const rowReads = (want) => Array.from(document.querySelectorAll("#output .l")).some((row) => row.textContent === want);
const seen = (page, text) => page.waitForFunction(rowReads, text, { timeout: WAIT_MS });

async function open(browser, url, size) {
  const context = await browser.newContext({ viewport: size, deviceScaleFactor: 1, hasTouch: true });
  const page = await context.newPage();
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(String(e)));
  // Its timers under the test's hand, running as time runs until the test moves it on.
  await page.clock.install();
  await page.goto(url);
  await page.waitForSelector("#overlay.hidden", { state: "attached", timeout: WAIT_MS });
  await page.waitForFunction(() => /\$/.test(document.getElementById("output").textContent), null, { timeout: WAIT_MS });
  return page;
}

(async () => {
  const browser = await launch(modulesDir);
  // Phones of two sizes: the tab takes the wider one's, and the other fits it.
  const first = await open(browser, address, { width: 390, height: 844 });
  const second = await open(browser, address, { width: 430, height: 932 });
  const local = [first, second];
  const pages = relayLink && relayLink !== "-" ? [...local, await open(browser, relayLink, { width: 390, height: 844 })] : local;
  console.log("pages ready");

  let round = 0;
  const steps = {
    async both() {
      for (const [n, typer] of local.entries()) {
        round += 1;
        const line = `echo from${n}-$((${round}*7))`;
        await typeLine(typer, line);
        for (const page of pages) await seen(page, `from${n}-${round * 7}`);
      }
      // The narrower page fits the wider page's columns by a smaller font: no row runs past it.
      assert.ok(await first.$eval("#output", (el) => el.scrollWidth <= el.clientWidth));
    },
    async enter() {
      await typeLine(first, "read line; echo got-$((6*7))[$line]");
      await first.focus("#input");
      await first.keyboard.press("Enter");
      for (const page of pages) await seen(page, "got-42[]");
    },
    async yes() {
      // Every line a banner shows, from now on.
      await first.evaluate(() => {
        const banner = document.getElementById("attnBanner");
        window.bannerLines = [];
        new MutationObserver(() => {
          if (!banner.hidden) window.bannerLines.push(document.getElementById("attnLine").textContent);
        }).observe(banner, { attributes: true, childList: true, subtree: true, characterData: true });
      });
      // The typed line holds the question's mark too, and stands above it while sleep runs: it
      // is a command, not a question, so the only banner is the one the shell's `read` raises.
      await typeLine(first, 'sleep 1; read -p "Delete it? [y/N] " a; echo "answer=[$a]"');
      await first.waitForSelector("#attnBanner:not([hidden])", { timeout: WAIT_MS });
      assert.equal(await first.textContent("#attnLine"), "Delete it? [y/N]");
      await first.locator("#attnAnswers .answer", { hasText: "Yes" }).click();
      await seen(first, "answer=[y]");
      const lines = await first.evaluate(() => window.bannerLines);
      assert.ok(lines.length > 0 && lines.every((line) => line === "Delete it? [y/N]"), JSON.stringify(lines));
      await first.screenshot({ path: artifact("mobile-page-live-answered.png") });
    },
    async secret() {
      // The prompt comes once the terminal's echo is off, so the daemon looks and tells it.
      await typeLine(first, "bash -c 'read -s -p \"Password: \" pw; echo; echo \"len-$((1+1))=${#pw}\"'");
      await first.waitForSelector("#input.secret", { timeout: WAIT_MS });
      await first.focus("#input");
      await first.keyboard.type("hunter2");
      assert.equal(await first.inputValue("#input"), "", "nothing typed is kept");
      assert.equal(await first.$eval("#input", (f) => getComputedStyle(f).webkitTextSecurity), "disc");
      await first.keyboard.press("Enter");
      await seen(first, "len-2=7");
      // The shell echoes again, and the field shows what is typed.
      await first.waitForSelector("#input:not(.secret)", { timeout: WAIT_MS });
    },
    async sees(argument) {
      const titles = JSON.parse(argument);
      for (const page of pages) {
        await page.waitForFunction((want) => JSON.stringify(Array.from(document.querySelectorAll(".session-tab"),
          (b) => b.textContent)) === want, JSON.stringify(titles), { timeout: WAIT_MS });
      }
    },
    async off() {
      for (const page of local) {
        await page.waitForFunction(() => document.getElementById("statusText").textContent === "Phone access off",
          null, { timeout: WAIT_MS });
        assert.equal(await page.textContent("#statusDetail"), "Phone access was switched off on the computer.");
        // Long past the wait before a try again: no try was pending, and the page still says why.
        await page.clock.runFor(60000);
        assert.equal(await page.textContent("#statusText"), "Phone access off");
      }
      await first.screenshot({ path: artifact("mobile-page-live-access-off.png") });
      // The relay's page is another way in, and stays.
      for (const page of pages.slice(local.length))
        assert.equal(await page.evaluate(() => document.getElementById("overlay").classList.contains("hidden")), true);
    },
  };

  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    const verb = line.trim().split(/\s+/, 1)[0];
    if (!steps[verb]) continue;
    try {
      await steps[verb](line.trim().slice(verb.length).trim());
      for (const page of pages) assert.deepEqual(page.errors, []);
      console.log(verb + " done");
    } catch (e) {
      console.log("FAIL " + verb + ": " + (e && e.stack || e));
      break;
    }
    if (verb === "off") break;
  }
  await browser.close();
  process.exit(0);
})().catch((e) => { console.log("FAIL " + (e && e.stack || e)); process.exit(1); });
