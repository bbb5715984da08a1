// The page's colours against the desktop's, in headless Chromium: a scripted peer sends a screen
// whose cells take each of the 256 palette indexes as text and as background, and a cell in the
// default look, in each appearance; the page's drawn colours must be the desktop's table, given
// as JSON by the Qt test. Usage: node page_palette.cjs <page.html> <node_modules> <table.json>
"use strict";
const assert = require("node:assert/strict");
const fs = require("fs");
const http = require("http");
const path = require("path");
const { SKIP, WAIT_MS, launch } = require("../support/browser.cjs");

const [pageFile, modulesDir, tableFile] = process.argv.slice(2);
let WebSocket;
try {
  WebSocket = require(path.join(modulesDir, "ws"));
} catch (e) {
  console.log("SKIP: the ws package is missing from tests/node; scripts/install-deps installs it when npm can");
  process.exit(SKIP);
}
const desktop = JSON.parse(fs.readFileSync(tableFile, "utf8"));
const ID = "7D2C1E9A-0B5F-4C3E-9D61-2A8F4B7C1E01";

function event(type, payload, sessionID) {
  return JSON.stringify({ id: 1, type, payload: Buffer.from(JSON.stringify(payload)).toString("base64"),
    timestamp: 800000000.5, sessionID });
}

const flags = { bold: false, dim: false, italic: false, underline: false };
function screen(appearance) {
  const cells = (side) => ({ text: "x".repeat(256),
    spans: Array.from({ length: 256 }, (_, i) => ({ len: 1, [side]: i, ...flags })) });
  const plain = { text: "d", spans: [{ len: 1, ...flags }] };
  return { cols: 256, rows: 3, lines: [cells("fg"), cells("bg"), plain], appearance };
}

(async () => {
  const html = fs.readFileSync(pageFile);
  const server = http.createServer((req, res) => {
    res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    res.end(html);
  });
  const wss = new WebSocket.Server({ server });
  let peer = null;
  const connected = new Promise((resolve) => wss.on("connection", (ws) => { peer = ws; resolve(); }));
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const browser = await launch(modulesDir);
  let failed = false;
  try {
    const page = await (await browser.newContext({ viewport: { width: 390, height: 844 } })).newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/?t=x`);
    await connected;
    peer.send(event("sessionList", { sessions: [{ id: ID, title: "colours", isActive: true }] }));
    for (const appearance of ["dark", "light"]) {
      await page.evaluate(() => document.getElementById("screen").replaceChildren());
      peer.send(event("terminalScreen", screen(appearance), ID));
      await page.waitForFunction(() => document.querySelectorAll("#screen .l").length === 3, null, { timeout: WAIT_MS });
      const drawn = await page.evaluate(() => {
        const rows = document.querySelectorAll("#screen .l");
        const spans = (row) => Array.from(row.children);
        const rgb = (c) => c.replace(/\s/g, "");
        const text = getComputedStyle(rows[2]).color, back = getComputedStyle(document.getElementById("outputWrap")).backgroundColor;
        return { fg: spans(rows[0]).map((s) => rgb(getComputedStyle(s).color)),
          bg: spans(rows[1]).map((s) => rgb(getComputedStyle(s).backgroundColor)),
          defaultFg: rgb(text), defaultBg: rgb(back) };
      });
      const want = desktop[appearance];
      for (let i = 0; i < 256; ++i) {
        assert.equal(drawn.fg[i], want.table[i], `${appearance}: text in colour ${i}`);
        assert.equal(drawn.bg[i], want.table[i], `${appearance}: background in colour ${i}`);
      }
      assert.equal(drawn.defaultFg, want.foreground, `${appearance}: the default text colour`);
      assert.equal(drawn.defaultBg, want.background, `${appearance}: the default background`);
      console.log("same as the desktop in " + appearance);
    }
  } catch (e) {
    failed = true;
    console.log("FAIL " + (e && e.stack || e));
  } finally {
    await browser.close();
    for (const ws of wss.clients) ws.terminate();
    wss.close();
    server.close();
  }
  process.exit(failed ? 1 : 0);
})().catch((e) => { console.log("FAIL " + (e && e.stack || e)); process.exit(1); });
