// The page's DeviceKeys in headless Chromium: for each row of the device table it derives the
// route, the link secret and the forgotten phone's proof from the secret and prints them for the Qt test to hold against its
// own; then it keeps one key in IndexedDB, reloads, reads it back and tries to export it.
// Usage: node device_page.cjs <device_vectors.json> <sealed-channel.js> <node_modules>
// Prints "derived <json of [{secret, route, link, forgotten}]>", then "kept <route after reload>" and
// "export <refused|allowed>".
"use strict";
const assert = require("node:assert/strict");
const fs = require("fs");
const http = require("http");
const { launch } = require("../support/browser.cjs");

const [vectorsFile, channelScript, modulesDir] = process.argv.slice(2);

function servePage() {
  const server = http.createServer((request, response) => {
    if (request.url === "/sealed-channel.js") {
      response.writeHead(200, { "Content-Type": "text/javascript" });
      response.end(fs.readFileSync(channelScript));
      return;
    }
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    response.end('<!DOCTYPE html><meta charset="utf-8"><script src="/sealed-channel.js"></script>');
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

(async () => {
  const rows = JSON.parse(fs.readFileSync(vectorsFile, "utf8"));
  const server = await servePage();
  const browser = await launch(modulesDir);
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  const url = `http://127.0.0.1:${server.address().port}/`;
  await page.goto(url);
  const derived = await page.evaluate(async (secrets) => {
    const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
    const out = [];
    for (const secret of secrets) {
      const key = await DeviceKeys.importSecret(secret);
      const { route, link, forgotten } = await DeviceKeys.derive(key);
      out.push({ secret, route, link: hex(link), forgotten });
    }
    await DeviceKeys.save("device-1", await DeviceKeys.importSecret(secrets[0]));
    return out;
  }, rows.map((row) => row.secret));
  console.log("derived " + JSON.stringify(derived));
  await page.reload();
  const kept = await page.evaluate(async () => {
    const stored = await DeviceKeys.load();
    const { route } = await DeviceKeys.derive(stored.key);
    let exported = "allowed";
    try { await crypto.subtle.exportKey("raw", stored.key); } catch (e) { exported = "refused"; }
    return { id: stored.id, route, exported };
  });
  console.log("kept " + kept.id + " " + kept.route);
  console.log("export " + kept.exported);
  assert.deepEqual(errors, []);
  await browser.close();
  server.close();
  process.exit(0);
})().catch((e) => { console.log("FAIL " + (e && e.stack || e)); process.exit(1); });
