// The phone's page as a phone's browser opens it through the relay, with the link from the
// settings. Headless Chromium resolves every *.trycloudflare.com name to the tunnel's loopback
// port and trusts the tunnel's test certificate (by its key), so the page runs at the tunnel's
// https address, a secure context, as on a phone.
// Usage: node relay_page.cjs <step> <link> <tunnel port or 0> <certificate PEM or -> <node_modules>
// Steps, each told on standard output line by line as it is seen:
//   reach      opens the relay's address plain: the page is there, in a secure context, and a
//              WebSocket from it reaches the relay, which refuses a code that is not its own
//   wrong-key  opens the link with its key replaced: the page is refused and shows nothing of a tab
//   pair       opens the link, pairs, types `echo $((6*7))` and sees 42; then says "replay now" and
//              waits to be told "Disconnected" (the host refused a replayed text)
//   leave      opens the link, pairs, sees 42 and closes the page, as a phone that leaves
"use strict";
const assert = require("node:assert/strict");
const crypto = require("crypto");
const fs = require("fs");
const { WAIT_MS, launch, artifact, typeLine } = require("../support/browser.cjs");

const [step, link, tunnelPort, certificate, modulesDir] = process.argv.slice(2);
// The host's handshake limit is 15 s; a refusal is told well within that.
const REFUSAL_MS = 20000;

function chromiumOptions() {
  const options = { map: [], args: [] };
  if (Number(tunnelPort) > 0)
    options.map.push(`*.trycloudflare.com 127.0.0.1:${tunnelPort}`);
  if (certificate !== "-") {
    const spki = new crypto.X509Certificate(fs.readFileSync(certificate)).publicKey.export({ type: "spki", format: "der" });
    options.args.push(`--ignore-certificate-errors-spki-list=${crypto.createHash("sha256").update(spki).digest("base64")}`);
  }
  return options;
}

// The link with another key of the same form in place of its own.
function withWrongKey(address) {
  const url = new URL(address);
  const fragment = new URLSearchParams(url.hash.slice(1));
  const key = fragment.get("k") || "";
  assert.match(key, /^[A-Za-z0-9_-]{22}$/, "the link carries a key: " + address);
  let other;
  do other = crypto.randomBytes(16).toString("base64url"); while (other === key);
  fragment.set("k", other);
  url.hash = fragment.toString();
  return url.toString();
}

const rowReads = (want) =>
  Array.from(document.querySelectorAll("#output .l")).some((row) => row.textContent.trim() === want);

async function pairAndAnswer(page) {
  await page.waitForSelector("#overlay.hidden", { state: "attached", timeout: REFUSAL_MS });
  console.log("paired");
  await page.waitForFunction(() => /[$#]/.test(document.getElementById("output").textContent), null, { timeout: WAIT_MS });
  await typeLine(page, "echo $((6*7))");
  await page.waitForFunction(rowReads, "42", { timeout: WAIT_MS });
  console.log("saw 42");
}

async function waitForDisconnected(page) {
  await page.waitForFunction(() => !document.getElementById("overlay").classList.contains("hidden")
    && document.getElementById("statusText").textContent === "Disconnected", null, { timeout: REFUSAL_MS });
}

(async () => {
  const browser = await launch(modulesDir, chromiumOptions());
  const page = await (await browser.newContext({ viewport: { width: 390, height: 844 } })).newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  try {
    await page.goto(step === "wrong-key" ? withWrongKey(link) : link);
    // Where a phone opens it: over https at the tunnel's name (or on loopback), with WebCrypto.
    const secure = await page.evaluate(() => ({ secure: window.isSecureContext, subtle: !!(window.crypto && crypto.subtle),
      via: document.documentElement.getAttribute("data-via") }));
    assert.deepEqual(secure, { secure: true, subtle: true, via: "relay" });
    console.log("secure context with WebCrypto");

    if (step === "reach") {
      const reply = await page.evaluate((waitMs) => new Promise((resolve, reject) => {
        const socket = new WebSocket((location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/");
        const timer = setTimeout(() => reject(new Error("no answer from the relay")), waitMs);
        socket.onopen = () => socket.send(JSON.stringify({ type: "pair_client", code: "AAAAAA" }));
        socket.onmessage = (m) => { clearTimeout(timer); socket.close(); resolve(m.data); };
        socket.onerror = () => { clearTimeout(timer); reject(new Error("the socket failed")); };
      }), WAIT_MS);
      assert.deepEqual(JSON.parse(reply), { type: "error", reason: "invalid_code" });
      console.log("relay answered invalid_code");
    } else if (step === "wrong-key") {
      await waitForDisconnected(page);
      const seen = await page.evaluate(() => ({ output: document.getElementById("output").textContent,
        tabs: document.querySelectorAll(".session-tab").length }));
      assert.deepEqual(seen, { output: "", tabs: 0 });
      console.log("refused, saw nothing");
    } else if (step === "pair") {
      await pairAndAnswer(page);
      console.log("replay now");
      await waitForDisconnected(page);
      console.log("told disconnected");
    } else if (step === "leave") {
      await pairAndAnswer(page);
    } else {
      throw new Error("unknown step " + step);
    }
    assert.deepEqual(errors, []);
  } catch (e) {
    await page.screenshot({ path: artifact(`relay-page-${step}-failed.png`) }).catch(() => {});
    throw e;
  } finally {
    await browser.close();
  }
  console.log("done");
})().catch((e) => {
  console.log("FAILED: " + (e && e.stack ? e.stack : e));
  process.exit(1);
});
