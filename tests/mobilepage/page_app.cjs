// The phone's page as a phone's browser runs it against the application's own server with a
// real tab: typed on the page, echoed by the shell, drawn from the server's snapshots, in
// portrait and landscape, with and without the on-screen keyboard's share of the height; back
// after a dropped connection, the tab's screen drawn with what it printed meanwhile; and the same
// address with a wrong token, told as such.
// Usage: node page_app.cjs <http://127.0.0.1:port/?t=token> <node_modules>
"use strict";
const assert = require("node:assert/strict");
const path = require("path");
const { WAIT_MS, launch, PHONE_SIZES, artifact, layoutProblems, typeLine, pageErrors } = require("../support/browser.cjs");

const [address, modulesDir] = process.argv.slice(2);

// Whether a drawn row of the screen reads exactly `text`.
const rowReads = (text) => (want) =>
  Array.from(document.querySelectorAll("#output .l")).some((row) => row.textContent === want);

// The page's sockets, and a switch that takes the network away: while it is off, opening a socket
// fails at once, as it does on a phone without Wi-Fi.
function networkSwitch() {
  const Native = window.WebSocket;
  window.__network = { up: true, sockets: [] };
  window.WebSocket = class extends Native {
    constructor(...args) {
      if (!window.__network.up) throw new Error("the network is down");
      super(...args);
      window.__network.sockets.push(this);
    }
  };
}

// Another phone types a line into the active tab and waits for the output that holds `marker`.
function typeElsewhere(modulesDir, address, line, marker) {
  const WebSocket = require(path.join(modulesDir, "ws"));
  const url = new URL(address);
  const socket = new WebSocket(`ws://${url.host}/session${url.search}`);
  const event = (type, payload) => JSON.stringify({ id: Date.now(), type,
    payload: Buffer.from(payload).toString("base64"), timestamp: Date.now() / 1000 - 978307200, sessionID: null });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("no output holding " + marker)), WAIT_MS);
    socket.on("open", () => socket.send(event("terminalInput", line)));
    socket.on("message", (data) => {
      const e = JSON.parse(data.toString());
      if (e.type !== "terminalOutput" || !Buffer.from(e.payload, "base64").toString("utf8").includes(marker)) return;
      clearTimeout(timer);
      socket.on("close", resolve);
      socket.close();
    });
    socket.on("error", (err) => { clearTimeout(timer); reject(err); });
  });
}

(async () => {
  const browser = await launch(modulesDir);
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 1, hasTouch: true });
  await context.addInitScript(networkSwitch);
  const page = await context.newPage();
  const errors = pageErrors(page);
  await page.goto(address);
  await page.waitForSelector("#overlay.hidden", { state: "attached", timeout: WAIT_MS });
  assert.equal(await page.$$eval(".session-tab.active", (els) => els.length), 1);
  // The shell's prompt on the page shows that the tab's screen reaches it and the shell reads.
  await page.waitForFunction(() => /\$/.test(document.getElementById("output").textContent), null, { timeout: WAIT_MS });
  await typeLine(page, "echo hi");
  await page.waitForFunction(rowReads(), "hi", { timeout: WAIT_MS });
  console.log("echoed in portrait");
  // A coloured row from the shell, drawn as a styled span.
  await typeLine(page, "printf '\\033[1;31mred\\033[0m\\n'");
  await page.waitForFunction(() => Array.from(document.querySelectorAll("#output .l > span"))
    .some((s) => s.textContent === "red" && s.getAttribute("style") === "color:rgb(194,54,33);font-weight:700"), null, { timeout: WAIT_MS });
  for (const size of PHONE_SIZES) {
    await page.setViewportSize({ width: size.width, height: size.height });
    await page.waitForFunction((h) => getComputedStyle(document.getElementById("app")).height === h + "px", size.height);
    const word = "hi-" + size.name;
    await typeLine(page, "echo " + word);
    await page.waitForFunction(rowReads(), word, { timeout: WAIT_MS });
    assert.deepEqual(await layoutProblems(page), [], size.name);
    await page.screenshot({ path: artifact(`mobile-page-app-${size.name}.png`) });
    console.log("echoed in " + size.name);
  }

  // The connection drops and the network stays away while the tab prints; back, the page draws
  // the tab with that line at once, though the shell prints nothing more.
  await page.evaluate(() => { window.__network.up = false; window.__network.sockets.at(-1).close(); });
  await page.waitForFunction(() => document.getElementById("statusText").textContent === "Disconnected",
    null, { timeout: WAIT_MS });
  await typeElsewhere(modulesDir, address, "echo away$((6*7))\r", "away42");
  assert.equal(await page.evaluate(rowReads(), "away42"), false);
  await page.evaluate(() => { window.__network.up = true; });
  await page.click("#reconnectBtn");
  await page.waitForSelector("#overlay.hidden", { state: "attached", timeout: WAIT_MS });
  await page.waitForFunction(rowReads(), "away42", { timeout: WAIT_MS });
  assert.equal(await page.evaluate(() => window.__network.sockets.length), 2);
  await page.waitForFunction(() => getComputedStyle(document.getElementById("overlay")).opacity === "0");
  await page.screenshot({ path: artifact("mobile-page-app-reconnected.png") });
  console.log("shown after reconnect");
  assert.deepEqual(errors, []);

  // The same address with a token that is not the install's: the page says so, and does not
  // claim a lost connection.
  const wrong = new URL(address);
  wrong.searchParams.set("t", "not-the-token");
  const stranger = await (await browser.newContext({ viewport: { width: 390, height: 844 } })).newPage();
  await stranger.goto(wrong.toString());
  await stranger.waitForFunction(() => document.getElementById("statusText").textContent === "Wrong address",
    null, { timeout: WAIT_MS });
  assert.equal(await stranger.textContent("#statusDetail"),
    "The address or its token is wrong. Open the address shown in Wendlark's settings again.");
  assert.equal(await stranger.isVisible("#reconnectBtn"), true);
  assert.equal(await stranger.isDisabled("#input"), true);
  assert.doesNotMatch(await stranger.textContent("#overlay"), /Connection lost|Mac/);
  await stranger.screenshot({ path: artifact("mobile-page-app-wrong-token.png") });
  console.log("wrong token told");
  await browser.close();
  process.exit(0);
})().catch((e) => { console.log("FAIL " + (e && e.stack || e)); process.exit(1); });
