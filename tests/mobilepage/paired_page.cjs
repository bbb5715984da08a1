// A phone that stays paired, as one browser keeps it for a whole test: one headless Chromium and
// one page, driven step by step by the Qt test on standard input. The relay is reached over https
// on loopback; its certificate is trusted by its key, as a user's phone trusts it.
// Usage: node paired_page.cjs <certificate PEM, or - over loopback http> <node_modules>
// Commands, one a line, each answered on standard output once done ("<command> done") or with
// "FAIL <why>":
//   open <link>   opens the link from the settings, pairs, types `echo $((6*7))` and sees 42, and
//                 waits until the page keeps its device key
//   reload        reloads the page: it comes back on its own and types and sees 42 again
//   gone          waits until the page shows that its computer or relay went away
//   back          it comes back on its own, types and sees 42
//   pair <link>, rejoin   as open and reload, against a host without a shell: they wait until the
//                 page shows its tabs, and say which device it keeps
//   forgotten     waits until the page says its computer forgot it and keeps no key, offers the
//                 pairing form without a retry, and opens no connection for twice its first wait
//                 on its route (a retry it had scheduled would fire in that time)
//   shows <text>  waits until the page's status is that text
//   keeps         says which device the page keeps ("kept <id>", "kept null")
//   away          leaves the page for a blank one, so it is closed to its computer
//   return <url>  opens the relay's page again, with no link: it comes back with the key it kept
//   quit
"use strict";
const crypto = require("crypto");
const fs = require("fs");
const readline = require("readline");
const { launch } = require("../support/browser.cjs");

const [certificate, modulesDir] = process.argv.slice(2);
// The page's and the desktop's waits reach 16 s after a few failed tries; a restart of the
// desktop with its shell fits well within this.
const BACK_MS = 75000;
const WAIT_MS = 15000;

const trust = certificate === "-" ? [] : [`--ignore-certificate-errors-spki-list=${crypto.createHash("sha256")
  .update(new crypto.X509Certificate(fs.readFileSync(certificate)).publicKey.export({ type: "spki", format: "der" }))
  .digest("base64")}`];

let round = 0;
async function typeAndSee(page, within) {
  await page.waitForSelector("#overlay.hidden", { state: "attached", timeout: within });
  console.log("paired");
  await page.waitForFunction(() => /[$#]/.test(document.getElementById("output").textContent), null, { timeout: WAIT_MS });
  round += 1;
  // A new number each time, so an answer is never one left from before.
  const want = String(6 * 7 * 100 + round);
  await page.focus("#input");
  await page.keyboard.type(`echo $((6*7*100+${round}))`);
  await page.keyboard.press("Enter");
  await page.waitForFunction((w) => Array.from(document.querySelectorAll("#output .l"))
    .some((row) => row.textContent.trim() === w), want, { timeout: WAIT_MS });
  console.log("saw " + want);
}

const keptDevice = (page) => page.evaluate(() => DeviceKeys.load().then((d) => (d ? d.id : null)));

(async () => {
  const browser = await launch(modulesDir, { args: trust });
  const page = await (await browser.newContext({ viewport: { width: 390, height: 844 } })).newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  let sockets = 0;
  page.on("websocket", () => { sockets += 1; });
  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    const command = line.trim().split(/\s+/, 1)[0];
    const argument = line.trim().slice(command.length).trim();
    try {
      if (command === "open") {
        // Opened over the relay's own page when there is one: its new fragment alone must load it.
        await page.goto(argument);
        await typeAndSee(page, WAIT_MS);
        await page.waitForFunction(() => DeviceKeys.load().then((d) => !!d), null, { timeout: WAIT_MS });
        console.log("kept " + (await keptDevice(page)));
      } else if (command === "reload") {
        await page.reload();
        await typeAndSee(page, BACK_MS);
      } else if (command === "gone") {
        await page.waitForFunction(() => !document.getElementById("overlay").classList.contains("hidden"), null, { timeout: BACK_MS });
        console.log("shows: " + (await page.textContent("#statusText")));
      } else if (command === "back") {
        await typeAndSee(page, BACK_MS);
      } else if (command === "pair" || command === "rejoin") {
        if (command === "pair") await page.goto(argument);
        else await page.reload();
        await page.waitForSelector("#overlay.hidden", { state: "attached", timeout: BACK_MS });
        await page.waitForFunction(() => DeviceKeys.load().then((d) => !!d), null, { timeout: WAIT_MS });
        console.log("kept " + (await keptDevice(page)));
      } else if (command === "forgotten") {
        await page.waitForFunction(() => document.getElementById("statusText").textContent === "Phone forgotten",
          null, { timeout: BACK_MS });
        const opened = sockets;
        if ((await keptDevice(page)) !== null) throw new Error("the key is still kept");
        console.log("told: " + (await page.textContent("#statusDetail")));
        if (await page.isHidden("#pairForm")) throw new Error("no pairing form");
        if (await page.isVisible("#reconnectBtn")) throw new Error("a retry is offered");
        // The page's own first wait on its route, from its source; the marker is a timer of the
        // page's set after any retry it could have scheduled, so it fires after that retry would.
        const firstWait = Number(/ROUTE_RETRY_MS = \[(\d+)/.exec(await page.content())[1]);
        await page.evaluate((ms) => new Promise((done) => setTimeout(done, ms)), 2 * firstWait);
        if (sockets !== opened) throw new Error("it tried again after it was forgotten");
        if ((await page.textContent("#statusText")) !== "Phone forgotten") throw new Error("it left the forgotten state");
      } else if (command === "shows") {
        await page.waitForFunction((want) => document.getElementById("statusText").textContent === want,
          argument, { timeout: BACK_MS });
      } else if (command === "keeps") {
        console.log("kept " + (await keptDevice(page)));
      } else if (command === "away") {
        await page.goto("about:blank");
      } else if (command === "return") {
        await page.goto(argument);
      } else if (command === "quit") {
        break;
      }
      if (errors.length) throw new Error("page errors: " + errors.join(" | "));
      console.log(command + " done");
    } catch (e) {
      const shown = await page.evaluate(() => document.getElementById("statusText").textContent + " | "
        + document.getElementById("statusDetail").textContent).catch(() => "");
      console.log("FAIL " + command + ": " + (e && e.message || e) + " (the page shows: " + shown + ")");
    }
  }
  await browser.close();
  process.exit(0);
})().catch((e) => { console.log("FAIL " + (e && e.stack || e)); process.exit(1); });
