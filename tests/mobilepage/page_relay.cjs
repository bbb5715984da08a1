// The phone's page as a relay serves it, in headless Chromium, against the relay and the scripted
// host of the Qt test that runs this. One case per run; what the page showed is printed for the
// test to check beside what its host saw. Loopback over http is a secure context, so the sealed
// channel runs as it does behind a tunnel's https.
// Usage: node page_relay.cjs <page address> <case> <node_modules> [text for the form]
//   paired:  pairs, shows the host's screen, and a typed command comes back drawn by the host
//   form:    opened plain, the form refuses nonsense, then takes the text and pairs as above
//   ended:   the pairing ends before a screen; prints the overlay's status and detail
"use strict";
const assert = require("node:assert/strict");
const { WAIT_MS, launch, artifact } = require("../support/browser.cjs");

const [address, kind, modulesDir, formText] = process.argv.slice(2);

const rows = (page) => page.$$eval("#output .l", (els) => els.map((e) => e.textContent));
const overlaid = async (page) => ({
  status: await page.textContent("#statusText"),
  detail: await page.textContent("#statusDetail"),
});

async function pairs(page) {
  await page.waitForSelector("#overlay.hidden", { state: "attached", timeout: WAIT_MS });
  await page.waitForFunction(() => document.querySelectorAll("#output .l").length === 2, null, { timeout: WAIT_MS });
  assert.deepEqual(await rows(page), ["host ready", "$"]);
  await page.focus("#input");
  await page.keyboard.type("ls");
  await page.keyboard.press("Enter");
  // The host draws what it opened: the command on its own row, and a new prompt.
  await page.waitForFunction(() => document.querySelectorAll("#output .l").length === 3, null, { timeout: WAIT_MS });
  assert.deepEqual(await rows(page), ["host ready", "$ ls", "$"]);
  // The key leaves the address bar once read.
  assert.equal(await page.evaluate(() => location.hash), "");
  console.log("screen: " + (await rows(page)).join(" | "));
}

async function ended(page) {
  await page.waitForSelector("#pairForm:not([hidden])", { timeout: WAIT_MS });
  const shown = await overlaid(page);
  console.log("status: " + shown.status);
  console.log("detail: " + shown.detail);
  assert.deepEqual(await rows(page), []);
  assert.equal(await page.isDisabled("#input"), true);
}

async function form(page) {
  await page.waitForSelector("#pairForm:not([hidden])", { timeout: WAIT_MS });
  console.log("asked: " + (await overlaid(page)).detail);
  await page.fill("#pairInput", "not a code");
  await page.click("#pairBtn");
  console.log("nonsense: " + (await overlaid(page)).detail);
  assert.equal(await page.isVisible("#pairForm"), true);
  await page.fill("#pairInput", formText);
  await page.click("#pairBtn");
  await pairs(page);
}

(async () => {
  const key = new URL(address).hash.match(/k=([^&]*)/)?.[1] ?? formText?.split("-").slice(1).join("-") ?? "";
  const browser = await launch(modulesDir);
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 1, hasTouch: true });
  const page = await context.newPage();
  const errors = [];
  const logged = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("console", (m) => logged.push(m.text()));
  await page.goto(address);
  assert.equal(await page.evaluate(() => document.documentElement.dataset.via), "relay");
  try {
    await { paired: pairs, form, ended }[kind](page);
  } finally {
    await page.screenshot({ path: artifact("mobile-page-relay-" + kind + ".png") });
  }
  assert.deepEqual(errors, []);
  // The key is never written to the console nor shown.
  if (key !== "") {
    assert.equal(logged.some((text) => text.includes(key)), false);
    const shown = await page.evaluate(() => document.body.innerText + document.getElementById("pairInput").value);
    assert.equal(shown.includes(key), false);
  }
  await browser.close();
  console.log("ok");
  process.exit(0);
})().catch((e) => { console.log("FAIL " + (e && e.stack || e)); process.exit(1); });
