// The page's end of the sealed channel in headless Chromium, as the phone, against the host's end
// that the Qt test runs behind a WebSocket: with the link's secret it opens, sends a sealed text
// (and plays it again) and opens the host's answer (and refuses the host's replay of it); against
// a host with another secret it never opens; against an impostor that plays a proof from another
// handshake it refuses. Loopback over http is a secure context, so WebCrypto is there.
// Usage: node seal_page.cjs <ws://127.0.0.1:port> <secret as in the link> <sealed-channel.js> <node_modules>
"use strict";
const assert = require("node:assert/strict");
const fs = require("fs");
const http = require("http");
const { WAIT_MS, launch } = require("../support/browser.cjs");

const [hostAddress, secretText, channelScript, modulesDir] = process.argv.slice(2);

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

// The phone's part, run in the page: what it saw, in order.
function phone({ url, secretText, waitMs }) {
  return new Promise((resolve) => {
    const log = [];
    const channel = new SealedChannel("phone");
    const socket = new WebSocket(url);
    let work = Promise.resolve();
    let sent = false;
    const then = (step) => { work = work.then(step); };
    const handle = async (text) => {
      const step = await channel.take(text);
      if (step.kind === "refused") {
        log.push("refused " + step.reason);
        socket.close();
        return;
      }
      if (step.kind === "message") {
        log.push("opened " + step.text);
        return;
      }
      if (step.reply) socket.send(step.reply);
      if (channel.isOpen && !sent) {
        sent = true;
        log.push("open");
        const sealed = await channel.seal("phone says ✓ 42");
        socket.send(sealed);
        socket.send(sealed);
      }
    };
    socket.onopen = () => then(async () => socket.send(await channel.start(SealedChannel.secretFromLink(secretText))));
    socket.onmessage = (event) => then(() => handle(event.data));
    socket.onclose = () => then(() => resolve(log));
    setTimeout(() => resolve(log.concat("timed out")), waitMs);
  });
}

(async () => {
  const server = await servePage();
  const browser = await launch(modulesDir);
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  assert.equal(await page.evaluate(() => window.isSecureContext && typeof SealedChannel), "function");
  for (const scenario of ["right", "wrong", "impostor"]) {
    const log = await page.evaluate(phone, { url: `${hostAddress}/${scenario}`, secretText, waitMs: WAIT_MS });
    console.log(scenario + ": " + (log.length ? log.join(" | ") : "closed before opening"));
  }
  assert.deepEqual(errors, []);
  await browser.close();
  server.close();
  process.exit(0);
})().catch((e) => { console.log("FAIL " + (e && e.stack || e)); process.exit(1); });
