// The phone's page in headless Chromium against a scripted WebSocket peer: what it sends for each
// control, how it follows the session list, switches and creations, how it draws snapshots, how it
// reconnects, and its layout at phone sizes. Usage: node page_scripted.cjs <page.html> <node_modules>
"use strict";
const assert = require("node:assert/strict");
const fs = require("fs");
const http = require("http");
const path = require("path");
const { SKIP, WAIT_MS, launch, PHONE_SIZES, artifact, layoutProblems } = require("../support/browser.cjs");

const [pageFile, modulesDir] = process.argv.slice(2);
let WebSocket;
try {
  WebSocket = require(path.join(modulesDir, "ws"));
} catch (e) {
  console.log("SKIP: the ws package is missing from tests/node; scripts/install-deps installs it when npm can");
  process.exit(SKIP);
}

const A = "7D2C1E9A-0B5F-4C3E-9D61-2A8F4B7C1E01";
const B = "C3A4B5D6-1E2F-4A0B-8C9D-0E1F2A3B4C02";
const C = "0F1E2D3C-4B5A-4968-8776-655443322103";

// ---- the scripted peer: the page's own HTTP origin and its WebSocket "/session"

function event(type, payload = "", sessionID) {
  const e = { id: 1, type, payload: Buffer.from(typeof payload === "string" ? payload : JSON.stringify(payload)).toString("base64"),
    timestamp: 800000000.5 };
  if (sessionID !== undefined) e.sessionID = sessionID;
  return JSON.stringify(e);
}

class Link {
  constructor(socket, request) {
    this.socket = socket;
    this.url = request.url;
    this.events = [];
    this.waiters = [];
    this.closed = false;
    socket.on("message", (data) => {
      const e = JSON.parse(data.toString());
      e.text = Buffer.from(e.payload, "base64").toString("utf8");
      this.events.push(e);
      this.poke();
    });
    socket.on("close", () => { this.closed = true; this.poke(); });
  }
  poke() { for (const w of this.waiters.slice()) w(); }
  // The first event from `from` on that matches; its index.
  waitFor(match, what, from = 0) {
    return new Promise((resolve, reject) => {
      const check = () => {
        const i = this.events.findIndex((e, k) => k >= from && match(e));
        if (i >= 0) { done(); resolve(i); }
      };
      const timer = setTimeout(() => { done(); reject(new Error("the page never sent " + what)); }, WAIT_MS);
      const done = () => { clearTimeout(timer); this.waiters = this.waiters.filter((w) => w !== check); };
      this.waiters.push(check);
      check();
    });
  }
  send(type, payload, sessionID) { this.socket.send(event(type, payload, sessionID)); }
  list(sessions) { this.send("sessionList", { sessions }); }
  screen(sessionID, lines) { this.send("terminalScreen", { cols: 20, rows: lines.length, lines }, sessionID); }
  inputs(from = 0) { return this.events.slice(from).filter((e) => e.type === "terminalInput").map((e) => e.text); }
}

function startPeer() {
  const html = fs.readFileSync(pageFile);
  const server = http.createServer((req, res) => {
    if (req.method === "GET" && new URL(req.url, "http://x").pathname === "/") {
      res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      res.end(html);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  const wss = new WebSocket.Server({ noServer: true });
  const links = [];
  const linkWaiters = [];
  server.on("upgrade", (request, socket, head) => {
    wss.handleUpgrade(request, socket, head, (ws) => {
      links.push(new Link(ws, request));
      for (const w of linkWaiters.splice(0)) w();
    });
  });
  const nextLink = (n) => new Promise((resolve, reject) => {
    const check = () => { if (links.length >= n) { clearTimeout(timer); resolve(links[n - 1]); } else linkWaiters.push(check); };
    const timer = setTimeout(() => reject(new Error("the page never connected")), WAIT_MS);
    check();
  });
  // Gone for good: no new connection is taken, and none of the page's is kept open.
  const close = () => {
    for (const link of links) link.socket.terminate();
    wss.close();
    server.close();
    server.closeAllConnections();
  };
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () =>
    resolve({ port: server.address().port, links, nextLink, close })));
}

// A fresh page and peer per case; every request the page makes is kept.
async function opened(browser, size = { width: 390, height: 844 }, query = "?t=tok%2Ben") {
  const peer = await startPeer();
  const context = await browser.newContext({ viewport: size, deviceScaleFactor: 1, hasTouch: true });
  const page = await context.newPage();
  const requests = [];
  page.on("request", (r) => requests.push(r.url()));
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(`http://127.0.0.1:${peer.port}/${query}`);
  const link = await peer.nextLink(1);
  return { peer, page, link, requests, errors, close: async () => { await context.close(); peer.close(); } };
}

async function listed(t, sessions = [{ id: A, title: "build", isActive: true }]) {
  t.link.list(sessions);
  await t.page.waitForSelector("#overlay.hidden", { state: "attached" });
}

// Reads the page as it is the moment it next says `status` (`window.nextStatus`, a promise): the
// page tries again on its own 3 s after a drop or a failure, and a loaded machine can take that
// long between two questions to the page. With `retry`, Retry is pressed there and then.
async function watchNextStatus(t, status, { retry = false } = {}) {
  await t.page.evaluate(({ status, retry }) => {
    const $ = (selector) => document.querySelector(selector);
    window.nextStatus = new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if ($("#statusText").textContent !== status) return;
        observer.disconnect();
        const button = $("#reconnectBtn");
        const seen = {
          detail: $("#statusDetail").textContent,
          overlay: $("#overlay").textContent,
          retryShown: !button.hidden && button.getClientRects().length > 0,
          disabled: ["#input", "#sendBtn", '[data-mod="ctrl"]', '[data-key="left"]'].filter((s) => $(s).disabled),
          dot: $("#dot").classList.contains("disconnected"),
        };
        if (retry) button.click();
        resolve(seen);
      });
      observer.observe($("#statusText"), { childList: true, characterData: true, subtree: true });
    });
  }, { status, retry });
}
const nextStatus = (t) => t.page.evaluate(() => window.nextStatus);

// The marker: a key button's bytes, which reach the peer after everything sent before them.
async function marker(t) {
  const from = t.link.events.length;
  await t.page.click('[data-key="tab"]');
  return t.link.waitFor((e) => e.type === "terminalInput" && e.text === "\t", "the marker", from);
}

const texts = (page, selector) => page.$$eval(selector, (els) => els.map((e) => e.textContent));

// ---- the cases

const cases = [];
const test = (name, body) => cases.push({ name, body });

test("connects with the token to /session, says it draws screens only and asks for its size", async (t) => {
  assert.equal(t.link.url, "/session?t=tok%2Ben&screens=1");
  const size = await t.link.waitFor((e) => e.type === "terminalResize", "the size");
  assert.deepEqual(t.link.events.slice(0, size).map((e) => [e.type, e.sessionID, e.payload]), [["screensOnly", null, ""]]);
  const first = t.link.events[size];
  assert.equal(first.sessionID, null);
  assert.match(first.text, /^\{"cols":\d+,"rows":\d+\}$/);
  assert.equal(await t.page.textContent("#statusText"), "Loading sessions...");
  assert.equal(await t.page.isDisabled("#input"), true);
  assert.equal(await t.page.isDisabled('[data-key="esc"]'), true);
  // The address on screen never shows the token.
  assert.doesNotMatch(await t.page.textContent("#app"), /tok/);
});

test("the session list makes tabs and follows the active one; each later list replaces it", async (t) => {
  await listed(t, [{ id: A, title: "", isActive: false }, { id: B, title: "logs", isActive: true }]);
  assert.deepEqual(await texts(t.page, ".session-tab"), [A.slice(0, 8), "logs"]);
  assert.deepEqual(await texts(t.page, ".session-tab.active"), ["logs"]);
  assert.equal(await t.page.isEnabled("#input"), true);
  assert.equal(await t.page.evaluate(() => document.activeElement.id), "input");
  // The newly current session has its size sent, keyed by the session.
  await t.link.waitFor((e) => e.type === "terminalResize" && e.sessionID === B, "a resize for the active session");
  // Renamed, added, and the page's tab kept though the computer shows another.
  t.link.list([{ id: A, title: "", isActive: true }, { id: B, title: "renamed", isActive: false },
    { id: C, title: "<img src=x onerror=alert(1)>", isActive: false }]);
  await t.page.waitForFunction(() => document.querySelectorAll(".session-tab").length === 3);
  assert.deepEqual(await texts(t.page, ".session-tab"), [A.slice(0, 8), "renamed", "<img src=x onerror=alert(1)>"]);
  assert.deepEqual(await texts(t.page, ".session-tab.active"), ["renamed"]);
  assert.equal(await t.page.$$eval("#sessionTabs img", (els) => els.length), 0);
  // A tab the computer closed leaves; the order is the computer's.
  t.link.list([{ id: C, title: "third", isActive: false }, { id: B, title: "renamed", isActive: false }]);
  await t.page.waitForFunction(() => document.querySelectorAll(".session-tab").length === 2);
  assert.deepEqual(await texts(t.page, ".session-tab"), ["third", "renamed"]);
  assert.equal(await t.page.isVisible("#notice"), false, "only the shown tab's closing is told");
});

test("the shown tab closed on the computer leaves with a notice, and the page opens another", async (t) => {
  await listed(t, [{ id: A, title: "one", isActive: false }, { id: B, title: "two", isActive: true }]);
  t.link.screen(B, [{ text: "on B", spans: [{ len: 4, ...flags }] }]);
  await t.page.waitForFunction(() => document.getElementById("output").textContent === "on B");
  const from = t.link.events.length;
  t.link.list([{ id: A, title: "one", isActive: true }]);
  await t.page.waitForSelector("#notice:not([hidden])");
  assert.equal(await t.page.textContent("#notice"), "\u201ctwo\u201d was closed on the computer.");
  assert.deepEqual(await texts(t.page, ".session-tab"), ["one"]);
  assert.deepEqual(await texts(t.page, ".session-tab.active"), ["one"]);
  assert.equal(await t.page.textContent("#output"), "", "the closed tab's screen is gone");
  // The computer is asked for the tab now shown, and typing goes to it.
  const k = await t.link.waitFor((e) => e.type === "switchSession", "the switch", from);
  assert.equal(t.link.events[k].sessionID, A);
  await t.page.keyboard.type("x");
  const i = await t.link.waitFor((e) => e.type === "terminalInput", "typing", from);
  assert.equal(t.link.events[i].sessionID, A);
  // With no tab left, typing is refused on the page, visibly.
  t.link.list([]);
  await t.page.waitForFunction(() => document.querySelectorAll(".session-tab").length === 0);
  const before = t.link.events.length;
  await t.page.keyboard.type("y");
  await t.page.waitForFunction(() => /No tab is open/.test(document.getElementById("notice").textContent));
  // The marker: a new tab asked for, which reaches the peer after anything typed before it.
  await t.page.click("#newSessionBtn");
  await t.link.waitFor((e) => e.type === "createSession", "the marker", before);
  assert.deepEqual(t.link.events.slice(before).filter((e) => e.type === "terminalInput"), []);
  assert.deepEqual(t.errors, []);
});

test("typing the computer refused for a tab that is gone is told on the page", async (t) => {
  await listed(t);
  t.link.send("inputRefused", "", A);
  await t.page.waitForSelector("#notice:not([hidden])");
  assert.equal(await t.page.textContent("#notice"), "That tab is no longer open on the computer: what you typed was not sent.");
});

test("an ended tab offers Restart and Close, which go to that tab", async (t) => {
  await listed(t, [{ id: A, title: "one", isActive: true, status: "ended" }, { id: B, title: "two", isActive: false, status: "idle" }]);
  await t.page.waitForSelector("#endedBar:not([hidden])");
  let from = t.link.events.length;
  await t.page.click("#restartBtn");
  let i = await t.link.waitFor((e) => e.type === "restartSession", "restart", from);
  assert.equal(t.link.events[i].sessionID, A);
  from = t.link.events.length;
  await t.page.click("#closeTabBtn");
  i = await t.link.waitFor((e) => e.type === "closeSession", "close", from);
  assert.equal(t.link.events[i].sessionID, A);
  // A tab that runs again, or another tab, offers neither.
  t.link.send("sessionState", { id: A, title: "one", isActive: true, status: "idle" }, A);
  await t.page.waitForSelector("#endedBar", { state: "hidden" });
  t.link.send("sessionState", { id: A, title: "one", isActive: true, status: "ended" }, A);
  await t.page.waitForSelector("#endedBar:not([hidden])");
  await t.page.click(`.session-tab[data-sid="${B}"]`);
  await t.page.waitForSelector("#endedBar", { state: "hidden" });
});

// sudo, passwd, an ssh passphrase: the tab's terminal does not echo, so neither does the field.
test("while the tab does not echo, the field hides what is typed and keeps none of it", async (t) => {
  await listed(t, [{ id: A, title: "one", isActive: true, status: "busy" }, { id: B, title: "two", isActive: false, status: "idle" }]);
  t.link.send("sessionState", { id: A, title: "one", isActive: true, status: "busy", echoOff: true }, A);
  await t.page.waitForSelector("#input.secret");
  assert.equal(await t.page.$eval("#input", (f) => getComputedStyle(f).webkitTextSecurity), "disc");
  const from = t.link.events.length;
  await t.page.focus("#input");
  await t.page.keyboard.type("pw");
  await t.page.keyboard.press("Backspace");
  await t.page.keyboard.press("Enter");
  await marker(t);
  assert.deepEqual(t.link.inputs(from), ["p", "w", "\x7f", "\r", "\t"]);
  assert.equal(await t.page.inputValue("#input"), "", "nothing typed is kept");
  // Another tab, or the same one echoing again, shows the field as usual.
  await t.page.click(`.session-tab[data-sid="${B}"]`);
  assert.equal(await t.page.$eval("#input", (f) => f.classList.contains("secret")), false);
  await t.page.click(`.session-tab[data-sid="${A}"]`);
  assert.equal(await t.page.$eval("#input", (f) => f.classList.contains("secret")), true);
  t.link.send("sessionState", { id: A, title: "one", isActive: true, status: "busy" }, A);
  await t.page.waitForSelector("#input:not(.secret)");
  await t.page.focus("#input");
  await t.page.keyboard.type("ls");
  assert.equal(await t.page.inputValue("#input"), "ls");
});

test("phone access switched off on the computer is told, and the page does not try again", async (t) => {
  await listed(t);
  await t.page.clock.install();
  await watchNextStatus(t, "Phone access off");
  t.link.send("phoneAccessOff", "");
  t.link.socket.close();
  const off = await nextStatus(t);
  assert.equal(off.detail, "Phone access was switched off on the computer.");
  assert.ok(off.disabled.includes("#input"));
  // Long past the wait before a try again: the page has not tried, and still says why.
  await t.page.clock.runFor(60000);
  assert.equal(await t.page.textContent("#statusText"), "Phone access off");
  assert.equal(t.peer.links.length, 1);
  // Retry, asked for, connects.
  await t.page.click("#reconnectBtn");
  await t.peer.nextLink(2);
});

// Each row: the sticky modifiers tapped first, the key (a key row button, or a character typed in
// the field) and the bytes that reach the shell.
const key = (name) => `[data-key="${name}"]`;
const char = (c) => `[data-char="${c}"]`;
const typed = (c) => ({ typed: c });
const keyTable = [
  [[], key("esc"), "\x1b"], [[], key("tab"), "\t"], [[], key("up"), "\x1b[A"], [[], key("down"), "\x1b[B"],
  [[], key("left"), "\x1b[D"], [[], key("right"), "\x1b[C"], [[], key("home"), "\x1b[H"], [[], key("end"), "\x1b[F"],
  [[], key("pgup"), "\x1b[5~"], [[], key("pgdn"), "\x1b[6~"],
  [[], key("enter"), "\r"], [[], key("ctrl-c"), "\x03"], [[], key("ctrl-d"), "\x04"], [["alt"], key("enter"), "\x1b\r"],
  [[], char("|"), "|"], [[], char("~"), "~"], [[], char("/"), "/"], [[], char("-"), "-"],
  [["ctrl"], typed("c"), "\x03"], [["ctrl"], typed("D"), "\x04"], [["ctrl"], typed("["), "\x1b"], [["ctrl"], typed(" "), "\x00"],
  [["alt"], typed("b"), "\x1bb"], [["ctrl", "alt"], typed("x"), "\x1b\x18"],
  [["ctrl"], key("left"), "\x1b[1;5D"], [["alt"], key("right"), "\x1b[1;3C"], [["ctrl"], key("pgdn"), "\x1b[6;5~"],
  [["alt"], key("esc"), "\x1b\x1b"], [["ctrl"], char("/"), "\x1f"], [["alt"], char("|"), "\x1b|"],
];
test("each key sends its bytes to the current session; a tapped Ctrl or Alt takes the next key only", async (t) => {
  await listed(t);
  for (const [mods, what, bytes] of keyTable) {
    const name = mods.join("+") + " " + JSON.stringify(what);
    const from = t.link.events.length;
    for (const mod of mods) await t.page.click(`[data-mod="${mod}"]`);
    for (const mod of mods) assert.equal(await t.page.getAttribute(`[data-mod="${mod}"]`, "aria-pressed"), "true", name);
    if (what.typed) await t.page.keyboard.type(what.typed);
    else await t.page.click(what);
    const i = await t.link.waitFor((e) => e.type === "terminalInput", name, from);
    assert.equal(t.link.events[i].text, bytes, name);
    assert.equal(t.link.events[i].sessionID, A, name);
    assert.equal(await t.page.evaluate(() => document.activeElement.id), "input", name);
    assert.equal(await t.page.inputValue("#input"), "", name + ": a modified key stays out of the field");
    assert.deepEqual(await t.page.$$eval("[data-mod]", (els) => els.map((b) => b.getAttribute("aria-pressed"))),
      ["false", "false"], name);
    // The key after it goes plain.
    const end = await marker(t);
    assert.deepEqual(t.link.inputs(from), [bytes, "\t"], name);
    assert.ok(end > i);
  }
  // Tapped twice, a modifier is let go.
  await t.page.click('[data-mod="ctrl"]');
  await t.page.click('[data-mod="ctrl"]');
  const from = t.link.events.length;
  await t.page.keyboard.type("c");
  await t.link.waitFor((e) => e.type === "terminalInput", "a plain c", from);
  assert.deepEqual(t.link.inputs(from), ["c"]);
});

test("a held arrow repeats until it is let go; a tap sends it once", async (t) => {
  await listed(t);
  const box = await t.page.locator(key("left")).boundingBox();
  const lefts = (from) => t.link.inputs(from).filter((text) => text === "\x1b[D").length;
  let from = t.link.events.length;
  await t.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await t.page.mouse.down();
  for (let n = 1; n <= 3; ++n) await t.link.waitFor(() => lefts(from) >= n, n + " lefts while held", from);
  await t.page.mouse.up();
  // A repeat sent just before the release may still be on its way: the marker comes after it.
  await marker(t);
  const released = lefts(from);
  await marker(t);
  await marker(t);
  assert.equal(lefts(from), released, "nothing after the key is let go");
  from = t.link.events.length;
  await t.page.click(key("left"));
  await marker(t);
  assert.deepEqual(t.link.inputs(from), ["\x1b[D", "\t"]);
});

// Each row: what is done in the field, and the inputs that reach the shell, in order.
const typingTable = [
  ["typed letters then Enter", async (p) => { await p.keyboard.type("ls"); await p.keyboard.press("Enter"); }, ["l", "s", "\r"]],
  ["Enter on an empty field sends a carriage return", async (p) => { await p.keyboard.press("Enter"); }, ["\r"]],
  ["Shift-Enter streams a line feed", async (p) => { await p.keyboard.type("a"); await p.keyboard.press("Shift+Enter"); }, ["a", "\n"]],
  ["two deletes are two DELs", async (p) => { await p.keyboard.type("abc"); await p.keyboard.press("Backspace"); await p.keyboard.press("Backspace"); }, ["a", "b", "c", "\x7f", "\x7f"]],
  ["an autocorrection rewrites the end", async (p) => { await p.keyboard.type("teh");
    await p.evaluate(() => { const f = document.getElementById("input"); f.value = "the"; f.dispatchEvent(new Event("input")); }); },
    ["t", "e", "h", "\x7f", "\x7f", "he"]],
  ["a character beyond the BMP is deleted with one DEL", async (p) => { await p.keyboard.insertText("a\u{1F600}"); await p.keyboard.press("Backspace"); }, ["a\u{1F600}", "\x7f"]],
  ["a changed emoji deletes one code point", async (p) => { await p.keyboard.insertText("\u{1F600}");
    await p.evaluate(() => { const f = document.getElementById("input"); f.value = "\u{1F601}"; f.dispatchEvent(new Event("input")); }); },
    ["\u{1F600}", "\x7f", "\u{1F601}"]],
  ["the send button sends the line", async (p) => { await p.keyboard.type("x"); await p.click("#sendBtn"); }, ["x", "\r"]],
];
test("the field streams what changes, counting code points", async (t) => {
  await listed(t);
  for (const [name, act, expected] of typingTable) {
    const from = t.link.events.length;
    await t.page.focus("#input");
    await act(t.page);
    const end = await marker(t);
    assert.deepEqual(t.link.inputs(from).slice(0, -1), expected, name);
    for (const e of t.link.events.slice(from, end)) assert.equal(e.sessionID, A, name);
    if (expected.at(-1) === "\r") assert.equal(await t.page.inputValue("#input"), "", name);
    await t.page.evaluate(() => { const f = document.getElementById("input"); f.value = ""; f.dispatchEvent(new Event("input")); });
    await marker(t);
  }
});

test("a long paste arrives whole as one input", async (t) => {
  await listed(t);
  // Beyond one 32768-byte piece of the encoder, with characters of two and four bytes.
  const text = "päste \u{1F600} ".repeat(3000);
  await t.page.focus("#input");
  await t.page.keyboard.insertText(text);
  const i = await t.link.waitFor((e) => e.type === "terminalInput", "the paste");
  assert.equal(t.link.events[i].text, text);
});

test("tapping a tab switches to it; + asks for a session and follows the new one", async (t) => {
  await listed(t, [{ id: A, title: "one", isActive: true }, { id: B, title: "two", isActive: false }]);
  t.link.screen(A, [{ text: "on A", spans: [{ len: 4, bold: false, dim: false, italic: false, underline: false }] }]);
  await t.page.waitForFunction(() => document.getElementById("output").textContent === "on A");
  const from = t.link.events.length;
  await t.page.click(`.session-tab[data-sid="${B}"]`);
  const i = await t.link.waitFor((e) => e.type === "switchSession", "switchSession", from);
  assert.equal(t.link.events[i].sessionID, B);
  assert.equal(t.link.events[i].payload, "");
  assert.deepEqual(await texts(t.page, ".session-tab.active"), ["two"]);
  assert.equal(await t.page.textContent("#output"), "", "the old screen is gone at once");
  await t.link.waitFor((e) => e.type === "terminalResize" && e.sessionID === B, "the size for the new session", from);
  // Tapping the current tab sends nothing.
  const before = t.link.events.length;
  await t.page.click(`.session-tab[data-sid="${B}"]`);
  const end = await marker(t);
  assert.deepEqual(t.link.events.slice(before, end).map((e) => e.type), []);
  // An unknown switch changes nothing; a known one moves the highlight.
  t.link.send("sessionSwitched", "99999999-0000-0000-0000-000000000000", "99999999-0000-0000-0000-000000000000");
  t.link.send("sessionSwitched", A, A);
  await t.page.waitForFunction(() => document.querySelector(".session-tab.active").textContent === "one");
  assert.equal(await t.page.$$eval(".session-tab", (els) => els.length), 2);
  const created = t.link.events.length;
  await t.page.click("#newSessionBtn");
  const k = await t.link.waitFor((e) => e.type === "createSession", "createSession", created);
  assert.equal(t.link.events[k].sessionID, null);
  assert.equal(t.link.events[k].payload, "");
  t.link.send("sessionCreated", { id: C, title: "fresh" });
  await t.page.waitForFunction(() => document.querySelector(".session-tab.active").textContent === "fresh");
  assert.deepEqual(await texts(t.page, ".session-tab"), ["one", "two", "fresh"]);
});

const flags = { bold: false, dim: false, italic: false, underline: false };
// Each row: a snapshot line, and the drawn pieces as [text, style or null].
const renderTable = [
  ["palette colour and trailing blanks", { text: "ab   ", spans: [{ len: 5, fg: 1, ...flags }] }, [["ab", "color:rgb(194,54,33)"]]],
  ["true colour, background and every flag", { text: "xyz", spans: [
    { len: 1, fgR: 0, fgG: 0, fgB: 0, ...flags, bold: true },
    { len: 1, bg: 16, ...flags, dim: true, italic: true },
    { len: 1, fg: 231, bgR: 1, bgG: 2, bgB: 3, ...flags, underline: true }] },
    [["x", "color:rgb(0,0,0);font-weight:700"], ["y", "background:rgb(0,0,0);opacity:0.65;font-style:italic"],
     ["z", "color:rgb(255,255,255);background:rgb(1,2,3);text-decoration:underline"]]],
  ["greys and a partial true colour", { text: "gh", spans: [
    { len: 1, fg: 232, bgR: 9, bgG: 9, ...flags }, { len: 1, fg: 255, ...flags }] },
    [["g", "color:rgb(8,8,8)"], ["h", "color:rgb(238,238,238)"]]],
  ["a wide character's second cell counts and draws nothing", { text: "\u4f60\u200bab", spans: [
    { len: 2, fg: 2, ...flags }, { len: 2, fg: 4, ...flags }] }, [["\u4f60", "color:rgb(37,188,36)"], ["ab", "color:rgb(100,140,255)"]]],
  ["a combining mark stays in its base's cell", { text: "e\u0301x", spans: [
    { len: 1, fg: 9, ...flags }, { len: 1, fg: 10, ...flags }] }, [["e\u0301", "color:rgb(252,57,31)"], ["x", "color:rgb(49,231,34)"]]],
  ["a cluster in one wide cell counts two cells", { text: "\u{1F44D}\u{1F3FD}\u200b\u{1F1E9}\u{1F1EA}\u200bab", spans: [
    { len: 2, fg: 1, ...flags }, { len: 2, fg: 2, ...flags }, { len: 2, fg: 4, ...flags }] },
    [["\u{1F44D}\u{1F3FD}", "color:rgb(194,54,33)"], ["\u{1F1E9}\u{1F1EA}", "color:rgb(37,188,36)"], ["ab", "color:rgb(100,140,255)"]]],
  ["a cluster over cells of its own counts each", { text: "\u{1F44D}\u200b\u{1F3FD}\u200b\u{1F1E9}\u{1F1EA}x", spans: [
    { len: 4, fg: 1, ...flags }, { len: 1, fg: 2, ...flags }, { len: 2, fg: 4, ...flags }] },
    [["\u{1F44D}", "color:rgb(194,54,33)"], ["\u{1F3FD}", "color:rgb(194,54,33)"], ["\u{1F1E9}", "color:rgb(37,188,36)"],
     ["\u{1F1EA}x", "color:rgb(100,140,255)"]]],
  ["a narrow character and a wide skin tone over cells of their own count each", { text: "\u261D\u{1F3FD}\u200bxy", spans: [
    { len: 1, fg: 1, ...flags }, { len: 2, fg: 2, ...flags }, { len: 2, fg: 4, ...flags }] },
    [["\u261D", "color:rgb(194,54,33)"], ["\u{1F3FD}", "color:rgb(37,188,36)"], ["xy", "color:rgb(100,140,255)"]]],
  ["a narrow character and a wide skin tone in one wide cell count two", { text: "\u261D\u{1F3FD}\u200bxy\u261D\u{1F3FD}\u200b", spans: [
    { len: 2, fg: 1, ...flags }, { len: 1, fg: 2, ...flags }, { len: 3, fg: 4, ...flags }] },
    [["\u261D\u{1F3FD}", "color:rgb(194,54,33)"], ["x", "color:rgb(37,188,36)"], ["y", "color:rgb(100,140,255)"],
     ["\u261D\u{1F3FD}", "color:rgb(100,140,255)"]]],
  ["a character beyond the BMP is one cell", { text: "\u{1F600}x y", spans: [
    { len: 1, fg: 3, ...flags }, { len: 3, ...flags }] }, [["\u{1F600}", "color:rgb(173,173,39)"], ["x y", null]]],
  ["terminal text is never markup", { text: "<b>&amp;</b>", spans: [{ len: 12, ...flags, bold: true }] },
    [["<b>&amp;</b>", "font-weight:700"]]],
  ["colour fields that are not bytes are no colour", { text: "q", spans: [
    { len: 1, fg: "1;background:url(http://192.0.2.1/x)", bg: 300, ...flags }] }, [["q", null]]],
  ["reverse video swaps the colours, a default one taking the palette's", { text: "abc", spans: [
    { len: 1, fg: 1, ...flags, inverse: true }, { len: 1, ...flags, inverse: true }, { len: 1, bgR: 1, bgG: 2, bgB: 3, ...flags, inverse: true }] },
    [["a", "color:rgb(29,30,36);background:rgb(194,54,33)"], ["b", "color:rgb(29,30,36);background:rgb(232,232,234)"],
     ["c", "color:rgb(1,2,3);background:rgb(232,232,234)"]]],
  ["a reverse bar keeps its blanks to its end", { text: "x   ", spans: [{ len: 3, ...flags, inverse: true }, { len: 1, ...flags }] },
    [["x  ", "color:rgb(29,30,36);background:rgb(232,232,234)"]]],
  ["no spans draws the text plainly", { text: "plain  ", spans: [] }, [["plain", null]]],
  ["text after the last span is not drawn", { text: "abcd", spans: [{ len: 2, fg: 5, ...flags }] }, [["ab", "color:rgb(211,56,211)"]]],
];
test("snapshots draw styled spans by cells, as text", async (t) => {
  await listed(t);
  for (const [name, line, expected] of renderTable) {
    t.link.screen(A, [line, { text: "   ", spans: [{ len: 3, ...flags }] }, { text: "end", spans: [{ len: 3, ...flags }] }]);
    await t.page.waitForFunction((n) => document.getElementById("output").dataset.n !== n &&
      document.querySelectorAll("#output .l").length > 0, name);
    const rows = await t.page.$$eval("#output .l", (els) => els.map((row) => Array.from(row.childNodes, (n) =>
      [n.textContent, n.nodeType === 1 ? n.getAttribute("style") : null, n.nodeType === 1 ? n.children.length : 0])));
    assert.equal(rows.length, 3, name + ": the blank line is a row of its own");
    assert.deepEqual(rows[1], [], name);
    assert.deepEqual(rows[0].map(([s, st]) => [s, st]), expected, name);
    for (const [, , children] of rows[0]) assert.equal(children, 0, name);
    await t.page.evaluate((n) => { document.getElementById("output").dataset.n = n; }, name);
    await t.page.evaluate(() => document.getElementById("screen").replaceChildren());
  }
  assert.deepEqual(t.errors, []);
  const hosts = new Set(t.requests.map((u) => new URL(u).host));
  assert.equal(hosts.size, 1, "the page fetches nothing from elsewhere: " + [...hosts]);
  assert.equal(t.requests.length, 1, "nothing but the page itself: " + t.requests);
});

// printf 'top\n\n\nend\n' and a prompt: the two blank rows stay rows; the blank rows below the
// cursor may be left out, a blank row the cursor stands on may not.
test("blank rows are rows; only those below the cursor are left out", async (t) => {
  await listed(t);
  const row = (text) => ({ text, spans: [{ len: 20, ...flags }] });
  const lines = ["top", "", "", "end", "$ ", "", ""].map((text) => row(text.padEnd(20)));
  const drawnRows = async (cursorRow) => {
    await t.page.evaluate(() => document.getElementById("screen").replaceChildren());
    t.link.send("terminalScreen", { cols: 20, rows: lines.length, lines, cursorRow }, A);
    await t.page.waitForFunction(() => document.querySelectorAll("#screen .l").length > 0);
    return t.page.$$eval("#screen .l", (els) => els.map((e) => [e.textContent, Math.round(e.getBoundingClientRect().height)]));
  };
  const atPrompt = await drawnRows(4);
  assert.deepEqual(atPrompt.map(([text]) => text), ["top", "", "", "end", "$"]);
  // A blank row is as tall as a row of text, so the rows below it stand where the desktop has them.
  assert.equal(new Set(atPrompt.map(([, h]) => h)).size, 1, JSON.stringify(atPrompt));
  assert.deepEqual((await drawnRows(6)).map(([text]) => text), ["top", "", "", "end", "$", "", ""]);
  assert.deepEqual((await drawnRows(undefined)).length, 7, "an earlier peer's screen keeps every row");
  assert.deepEqual(t.errors, []);
});

// Each wide character takes exactly two cells, whatever width its glyph has in the fonts at hand.
test("a wide character's cells line up with the narrow cells of the rows around it", async (t) => {
  await listed(t);
  const spans = [{ len: 12, ...flags }];
  const lines = [
    { text: "abcdefghijkl", spans },
    { text: "\u4f60\u200b\u597d\u200b\u{1F600}\u200bxyzuvw", spans },
    { text: "ab\uac00\u200bcd\u30c6\u200befg!", spans: [{ len: 4, ...flags }, { len: 2, fg: 1, ...flags }, { len: 6, ...flags }] },
  ];
  t.link.send("terminalScreen", { cols: 12, rows: 3, lines }, A);
  await t.page.waitForFunction(() => document.querySelectorAll("#screen .l").length === 3);
  // The left edge of each cell's text, by the cell it starts in.
  const xs = await t.page.evaluate(() => Array.from(document.querySelectorAll("#screen .l"), (row) => {
    const edges = [];
    const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const wide = node.parentElement.classList.contains("w");
      for (let i = 0; i < node.data.length; i += node.data.codePointAt(i) > 0xffff ? 2 : 1) {
        const range = document.createRange();
        range.setStart(node, i);
        range.setEnd(node, i + (node.data.codePointAt(i) > 0xffff ? 2 : 1));
        edges.push(wide ? node.parentElement.getBoundingClientRect().left : range.getBoundingClientRect().left);
        if (wide) edges.push(null);
      }
    }
    edges.push(row.firstChild && row.lastChild.nodeType === 1 ? row.lastChild.getBoundingClientRect().right
      : (() => { const r = document.createRange(); r.selectNodeContents(row); return r.getBoundingClientRect().right; })());
    return edges;
  }));
  const narrow = xs[0];
  for (const [r, edges] of [[1, xs[1]], [2, xs[2]]]) {
    assert.equal(edges.length, narrow.length, JSON.stringify(xs));
    edges.forEach((x, cell) => {
      if (x !== null) assert.ok(Math.abs(x - narrow[cell]) < 0.5, `row ${r} cell ${cell}: ${x} against ${narrow[cell]}`);
    });
  }
});

test("snapshots follow the current session only; empty ones change nothing", async (t) => {
  await listed(t, [{ id: A, title: "one", isActive: true }, { id: B, title: "two", isActive: false }]);
  t.link.screen(B, [{ text: "elsewhere", spans: [{ len: 9, ...flags }] }]);
  t.link.screen(A, [{ text: "here", spans: [{ len: 4, ...flags }] }]);
  await t.page.waitForFunction(() => document.getElementById("output").textContent === "here");
  t.link.send("terminalScreen", { cols: 20, rows: 0, lines: [] }, A);
  t.link.send("terminalOutput", "raw bytes", A);
  t.link.send("terminalScreen", "not json", A);
  t.link.send("terminalScreen", "{}", undefined);
  t.link.socket.send("{ not an event");
  await marker(t);
  assert.equal(await t.page.textContent("#output"), "here");
  t.link.screen(A, [{ text: "  ", spans: [{ len: 2, ...flags }] }]);
  await t.page.waitForFunction(() => document.getElementById("output").textContent === "");
  await t.page.click("#clearBtn");
  assert.equal(await t.page.textContent("#output"), "");
});

test("a dropped peer shows the overlay, disables the controls and is reconnected", async (t) => {
  await listed(t);
  const resizes = t.link.events.filter((e) => e.type === "terminalResize").length;
  assert.ok(resizes >= 1);
  await watchNextStatus(t, "Disconnected");
  t.link.socket.close();
  const dropped = await nextStatus(t);
  assert.equal(dropped.detail, "Connection lost. Check your computer is still awake.");
  assert.equal(dropped.retryShown, true);
  assert.deepEqual(dropped.disabled, ["#input", "#sendBtn", '[data-mod="ctrl"]', '[data-key="left"]']);
  assert.equal(dropped.dot, true);
  // The page tries again on its own.
  const again = await t.peer.nextLink(2);
  again.list([{ id: A, title: "build", isActive: true }]);
  await t.page.waitForSelector("#overlay.hidden", { state: "attached" });
  assert.equal(await t.page.isEnabled("#input"), true);
  // Same session and size: after the page says it draws screens only, the new link hears the
  // marker, no resize.
  t.link = again;
  await marker(t);
  assert.deepEqual(again.events.map((e) => e.type), ["screensOnly", "terminalInput"]);
  assert.equal(again.url, "/session?t=tok%2Ben&screens=1");
  // Retry connects at once.
  await watchNextStatus(t, "Disconnected", { retry: true });
  again.socket.close();
  assert.equal((await nextStatus(t)).retryShown, true);
  await t.peer.nextLink(3);
});

test("a server that cannot be reached is told with the network hint", async (t) => {
  await listed(t);
  await watchNextStatus(t, "Connection failed");
  t.peer.close();
  const failed = await nextStatus(t);
  assert.equal(failed.detail,
    "Could not reach the Wendlark server. Make sure your computer is on the same network.");
  assert.equal(failed.retryShown, true);
  assert.ok(failed.disabled.includes("#input"));
  assert.doesNotMatch(failed.overlay, /Mac/);
});

test("a screen wider than the phone takes a smaller font down to the minimum, then pans; the size sent stays", async (t) => {
  await listed(t);
  await t.link.waitFor((e) => e.type === "terminalResize", "the phone's size");
  const sizes = () => t.link.events.filter((e) => e.type === "terminalResize").map((e) => e.text);
  const sent = sizes();
  const fit = async (cols) => {
    const text = "x".repeat(cols - 1) + "y";
    t.link.send("terminalScreen", { cols, rows: 1, lines: [{ text, spans: [{ len: cols, ...flags }] }] }, A);
    await t.page.waitForFunction((want) => document.getElementById("output").textContent === want, text);
    return t.page.$eval("#output", (el) => ({
      font: parseFloat(getComputedStyle(el).fontSize), width: el.clientWidth, scrollWidth: el.scrollWidth }));
  };
  const base = await fit(20);
  assert.ok(base.scrollWidth <= base.width, JSON.stringify(base));
  const smaller = await fit(60);
  assert.ok(smaller.font < base.font && smaller.font >= 7 && smaller.scrollWidth <= smaller.width, JSON.stringify(smaller));
  const wide = await fit(200);
  assert.equal(wide.font, 7);
  assert.ok(wide.scrollWidth > wide.width, JSON.stringify(wide));
  // Sideways to the row's end.
  assert.ok(await t.page.$eval("#output", (el) => { el.scrollLeft = el.scrollWidth; return el.scrollLeft > 0; }));
  assert.equal((await fit(20)).font, base.font);
  await marker(t);
  assert.deepEqual(sizes(), sent);
  assert.deepEqual(t.errors, []);
});

test("two fingers spread the screen's font up to its largest and pinch it back; the rows then pan", async (t) => {
  await listed(t);
  const cols = 80;
  const text = "z".repeat(cols - 1) + "!";
  t.link.send("terminalScreen", { cols, rows: 1, lines: [{ text, spans: [{ len: cols, ...flags }] }] }, A);
  await t.page.waitForFunction((want) => document.getElementById("output").textContent === want, text);
  const look = () => t.page.$eval("#output", (el) => ({
    font: parseFloat(getComputedStyle(el).fontSize), width: el.clientWidth, scrollWidth: el.scrollWidth }));
  const fitted = await look();
  assert.ok(fitted.scrollWidth <= fitted.width, JSON.stringify(fitted));
  const box = await t.page.locator("#outputWrap").boundingBox();
  const cx = box.x + box.width / 2, cy = box.y + box.height / 2;
  const cdp = await t.page.context().newCDPSession(t.page);
  const fingers = (apart) => [{ x: cx - apart / 2, y: cy, id: 1 }, { x: cx + apart / 2, y: cy, id: 2 }];
  const gesture = async (from, to) => {
    await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: fingers(from) });
    await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: fingers(to) });
    await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  };
  await gesture(40, 200);
  const zoomed = await look();
  assert.equal(zoomed.font, 28, JSON.stringify([fitted, zoomed]));
  assert.ok(zoomed.scrollWidth > zoomed.width, JSON.stringify(zoomed));
  await gesture(200, 40);
  assert.equal((await look()).font, fitted.font);
  // No size went to the computer for it: the tab keeps its own.
  const from = t.link.events.length;
  await marker(t);
  assert.deepEqual(t.link.events.slice(from).map((e) => e.type), ["terminalInput"]);
});

test("scrolling back asks for older lines, draws them above the screen in order and keeps the place", async (t) => {
  await listed(t);
  const row = (text) => ({ text, spans: text ? [{ len: text.length, ...flags }] : [] });
  const numbered = (from, to) => Array.from({ length: to - from }, (_, i) => "l" + (from + i));
  const asked = async (from, what) => {
    const i = await t.link.waitFor((e) => e.type === "terminalHistory", what, from);
    assert.equal(t.link.events[i].sessionID, A);
    return JSON.parse(t.link.events[i].text);
  };
  const answer = (layout, start, texts) => t.link.send("terminalHistory",
    { layout, cols: 20, first: 0, top: 300, start, lines: texts.map(row) }, A);
  const from = t.link.events.length;
  t.link.send("terminalScreen", { cols: 20, rows: 2, lines: [row("s0"), row("s1")], layout: 1, first: 0, top: 300 }, A);
  // The newest lines first, so there is something to scroll back to.
  assert.deepEqual(await asked(from, "the newest lines"), { layout: 1, end: 300, count: 200 });
  answer(1, 100, numbered(100, 300));
  await t.page.waitForFunction(() => document.querySelectorAll("#past .l").length === 200);
  assert.deepEqual((await texts(t.page, "#output .l")).slice(-3), ["l299", "s0", "s1"]);
  assert.ok(await t.page.evaluate(() => {
    const wrap = document.getElementById("outputWrap");
    return wrap.scrollHeight - wrap.scrollTop - wrap.clientHeight < 1;
  }), "the screen stays in view");

  // Near the top, the older ones; the line the user reads stays where it was.
  const before = t.link.events.length;
  const top = await t.page.evaluate(() => {
    const wrap = document.getElementById("outputWrap");
    wrap.scrollTop = 0;
    return document.querySelector("#past .l").getBoundingClientRect().top;
  });
  assert.deepEqual(await asked(before, "older lines"), { layout: 1, end: 100, count: 100 });
  answer(1, 0, numbered(0, 100));
  await t.page.waitForFunction(() => document.querySelectorAll("#past .l").length === 300);
  assert.deepEqual(await texts(t.page, "#output .l"), [...numbered(0, 300), "s0", "s1"]);
  const moved = await t.page.evaluate(() => Array.from(document.querySelectorAll("#past .l"))
    .find((r) => r.textContent === "l100").getBoundingClientRect().top);
  assert.ok(Math.abs(moved - top) < 1, JSON.stringify([top, moved]));
  const end = await marker(t);
  assert.equal(t.link.events.slice(before).filter((e) => e.type === "terminalHistory").length, 1, "nothing older is left");
  assert.ok(end > before);

  // A new layout numbers its lines anew: the old ones go, the newest are asked for again.
  const relaid = t.link.events.length;
  t.link.send("terminalScreen", { cols: 20, rows: 2, lines: [row("s2"), row("s3")], layout: 2, first: 0, top: 150 }, A);
  assert.deepEqual(await asked(relaid, "the newest lines again"), { layout: 2, end: 150, count: 150 });
  assert.deepEqual(await texts(t.page, "#output .l"), ["s2", "s3"]);
  // An answer of the old layout is not drawn.
  answer(1, 0, numbered(0, 10));
  await marker(t);
  assert.equal(await t.page.$$eval("#past .l", (els) => els.length), 0);
});

// The shell prints while the view follows it: the lines that scrolled off the screen are asked
// for at once and drawn between the history and the screen, none missing, none twice.
test("lines that scroll off the screen join the history at once, without a gap or a repeat", async (t) => {
  await listed(t);
  const row = (text) => ({ text, spans: text ? [{ len: text.length, ...flags }] : [] });
  const asked = async (from, what) => JSON.parse(t.link.events[await t.link.waitFor((e) => e.type === "terminalHistory", what, from)].text);
  const screen = (top) => t.link.send("terminalScreen",
    { cols: 20, rows: 2, lines: [row("l" + top), row("l" + (top + 1))], layout: 1, first: 0, top }, A);
  const history = (start, end) => t.link.send("terminalHistory", { layout: 1, cols: 20, first: 0, top: end, start,
    lines: Array.from({ length: end - start }, (_, i) => row("l" + (start + i))) }, A);
  let from = t.link.events.length;
  screen(10);
  assert.deepEqual(await asked(from, "the newest lines"), { layout: 1, end: 10, count: 10 });
  history(0, 10);
  await t.page.waitForFunction(() => document.querySelectorAll("#past .l").length === 10);
  from = t.link.events.length;
  screen(13);
  assert.deepEqual(await asked(from, "the lines that scrolled off"), { layout: 1, end: 13, count: 3 });
  history(10, 13);
  await t.page.waitForFunction(() => document.querySelectorAll("#past .l").length === 13);
  assert.deepEqual(await texts(t.page, "#output .l"), Array.from({ length: 15 }, (_, i) => "l" + i));
  assert.ok(await t.page.evaluate(() => {
    const wrap = document.getElementById("outputWrap");
    return wrap.scrollHeight - wrap.scrollTop - wrap.clientHeight < 1;
  }), "the screen stays in view");
});

// The view finds a gap wider than a chunk between the lines drawn and the screen (the shell went
// on printing while the view followed it) right after an ask: the ask for the newest lines waits
// for the gap between asks, and then goes.
test("a gap too wide to fill, found just after an ask, is filled again from the newest lines", async (t) => {
  await listed(t);
  const row = (text) => ({ text, spans: text ? [{ len: text.length, ...flags }] : [] });
  const asked = async (from, what) => JSON.parse(t.link.events[await t.link.waitFor((e) => e.type === "terminalHistory", what, from)].text);
  // The page's time stands still but where the test moves it, so every ask after the first falls
  // within the gap between asks.
  await t.page.clock.install();
  await t.page.clock.pauseAt(Date.now() + 60000);
  const from = t.link.events.length;
  t.link.send("terminalScreen", { cols: 20, rows: 2, lines: [row("s0"), row("s1")], layout: 1, first: 0, top: 300 }, A);
  assert.deepEqual(await asked(from, "the newest lines"), { layout: 1, end: 300, count: 200 });
  t.link.send("terminalHistory", { layout: 1, cols: 20, first: 0, top: 300, start: 100,
    lines: Array.from({ length: 200 }, (_, i) => row("l" + (100 + i))) }, A);
  await t.page.waitForFunction(() => document.querySelectorAll("#past .l").length === 200);
  t.link.send("terminalScreen", { cols: 20, rows: 2, lines: [row("s2"), row("s3")], layout: 1, first: 0, top: 600 }, A);
  await t.page.waitForFunction(() => document.querySelector("#screen .l").textContent === "s2");

  const before = t.link.events.length;
  await t.page.evaluate(() => { document.getElementById("outputWrap").scrollTop = 0; });
  await t.page.waitForFunction(() => document.querySelectorAll("#past .l").length === 0);
  // Past the gap between asks (a quarter of a second) and short of the time an answer is
  // awaited before asking again (three seconds).
  await t.page.clock.runFor(1000);
  assert.deepEqual(await asked(before, "the newest lines again"), { layout: 1, end: 600, count: 200 });
  assert.deepEqual(t.errors, []);
});

test("a resize of the window that changes the size sends it; one that does not sends nothing", async (t) => {
  await listed(t);
  await t.link.waitFor((e) => e.type === "terminalResize" && e.sessionID === A, "the first size");
  await t.page.setViewportSize({ width: 390, height: 840 });
  const end = await marker(t);
  await t.page.setViewportSize({ width: 844, height: 390 });
  const i = await t.link.waitFor((e) => e.type === "terminalResize", "the landscape size", end);
  const size = JSON.parse(t.link.events[i].text);
  // The size is the whole screen area in cells of the page's font: one more row or column would
  // not fit.
  const area = await t.page.evaluate(() => {
    const wrap = document.getElementById("outputWrap"), style = getComputedStyle(wrap);
    const probe = document.createElement("span");
    probe.textContent = "M".repeat(100);
    probe.style.cssText = "position:absolute;visibility:hidden;white-space:pre;font:" + getComputedStyle(document.getElementById("output")).font;
    document.body.appendChild(probe);
    const cell = probe.getBoundingClientRect().width / 100;
    probe.remove();
    return { width: wrap.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight),
      height: wrap.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom), cell,
      row: parseFloat(getComputedStyle(document.getElementById("output")).lineHeight) };
  });
  assert.ok(size.cols * area.cell <= area.width && (size.cols + 2) * area.cell > area.width, JSON.stringify([size, area]));
  assert.ok(size.rows * area.row <= area.height && (size.rows + 2) * area.row > area.height, JSON.stringify([size, area]));
  const resizesBefore = t.link.events.slice(0, end).filter((e) => e.type === "terminalResize").length;
  const portrait = t.link.events.slice(0, end).filter((e) => e.type === "terminalResize").map((e) => JSON.parse(e.text));
  assert.equal(new Set(portrait.map((s) => s.cols + "x" + s.rows)).size, 1, "no new size for an unchanged grid");
  assert.ok(resizesBefore >= 1);
});

// The snapshot every layout shot shows: colours, attributes and a wide character.
function colourfulScreen() {
  const line = (text, spans) => ({ text, spans });
  return [
    line("$ ls --color", [{ len: 2, fg: 10, ...flags, bold: true }, { len: 10, ...flags }]),
    line("build  notes.txt  run.sh", [{ len: 5, fg: 12, ...flags, bold: true }, { len: 2, ...flags },
      { len: 9, ...flags }, { len: 2, ...flags }, { len: 6, fg: 10, ...flags }]),
    line("error: \u4f60\u200b\u597d\u200b failed", [{ len: 6, fg: 9, ...flags, bold: true }, { len: 1, ...flags },
      { len: 4, fgR: 255, fgG: 180, fgB: 60, ...flags, italic: true }, { len: 7, ...flags, underline: true }]),
    line(" OK  dim text", [{ len: 4, fg: 0, bg: 2, ...flags }, { len: 1, ...flags }, { len: 8, ...flags, dim: true }]),
    line("", []),
    line("$ ", [{ len: 2, fg: 10, ...flags, bold: true }]),
  ];
}

test("at phone sizes every part is whole, in order and reachable", async (t) => {
  await listed(t, [{ id: A, title: "build", isActive: true }, { id: B, title: "server logs", isActive: false },
    { id: C, title: "notes", isActive: false }]);
  t.link.screen(A, colourfulScreen());
  await t.page.waitForFunction(() => document.querySelectorAll("#output .l").length === 6);
  await t.page.fill("#input", "git status");
  for (const size of PHONE_SIZES) {
    await t.page.setViewportSize({ width: size.width, height: size.height });
    await t.page.waitForFunction((h) => getComputedStyle(document.getElementById("app")).height === h + "px", size.height);
    assert.deepEqual(await layoutProblems(t.page), [], size.name);
    const file = artifact(`mobile-page-scripted-${size.name}.png`);
    await t.page.screenshot({ path: file });
    assert.ok(fs.statSync(file).size > 0);
  }
});

test("each tab shows its status; a tab that starts waiting raises a banner whose answers go to it", async (t) => {
  await listed(t, [{ id: A, title: "one", isActive: true, status: "busy" }, { id: B, title: "two", isActive: false, status: "idle" },
    { id: C, title: "three", isActive: false, status: "ended" }]);
  const looks = () => t.page.$$eval(".session-tab", (els) => els.map((e) =>
    [e.textContent, e.dataset.status, getComputedStyle(e.querySelector(".status-dot")).backgroundColor]));
  // The panel's colours.
  assert.deepEqual(await looks(), [["one", "busy", "rgb(54, 209, 128)"], ["two", "idle", "rgba(255, 255, 255, 0.22)"],
    ["three", "ended", "rgba(248, 113, 113, 0.6)"]]);
  assert.equal(await t.page.isVisible("#attnBanner"), false);

  const keys = (label, k) => ({ label, detail: "", keys: k });
  t.link.send("sessionState", { id: B, title: "two", isActive: false, status: "waiting", prompt: { line: "Delete it? [y/N]",
    lineOnLockScreen: false, answers: [keys("Yes", "y"), keys("No", "n"), keys("Enter", "\r"), keys("Esc", "\x1b")] } }, B);
  await t.page.waitForSelector("#attnBanner:not([hidden])");
  assert.equal(await t.page.textContent("#attnTitle"), "two is waiting");
  assert.equal(await t.page.textContent("#attnLine"), "Delete it? [y/N]");
  assert.deepEqual(await t.page.$$eval("#attnAnswers .answer", (els) => els.map((e) => e.textContent)), ["Yes", "No", "Enter", "Esc"]);
  assert.deepEqual((await looks())[1], ["two", "waiting", "rgb(242, 181, 46)"]);
  assert.equal(await t.page.textContent(".session-tab.active"), "one");
  await t.page.screenshot({ path: artifact("mobile-page-scripted-banner.png") });

  // An answer goes to the tab that asked, not to the one shown.
  const from = t.link.events.length;
  await t.page.click('#attnAnswers .answer[data-keys="y"]');
  const i = await t.link.waitFor((e) => e.type === "terminalInput", "the answer", from);
  assert.equal(t.link.events[i].text, "y");
  assert.equal(t.link.events[i].sessionID, B);
  // Sent is not taken: the banner stays until the computer says the waiting ended.
  await marker(t);
  assert.equal(await t.page.isVisible("#attnBanner"), true);
  // The banner opens its tab and tells the computer.
  await t.page.click("#attnOpen");
  const k = await t.link.waitFor((e) => e.type === "switchSession", "the switch", from);
  assert.equal(t.link.events[k].sessionID, B);
  assert.equal(await t.page.textContent(".session-tab.active"), "two");

  // A state of no listed tab and a status the page does not know change nothing; the change
  // after them, which ends the waiting, takes the banner away.
  t.link.send("sessionState", { id: "99999999-0000-0000-0000-000000000000", title: "x", isActive: false, status: "waiting" },
    "99999999-0000-0000-0000-000000000000");
  t.link.send("sessionState", { id: C, title: "three", isActive: false, status: "asleep" }, C);
  t.link.send("sessionState", { id: B, title: "two", isActive: true, status: "busy" }, B);
  await t.page.waitForSelector("#attnBanner", { state: "hidden" });
  assert.deepEqual((await looks()).map(([title, status]) => [title, status]), [["one", "busy"], ["two", "busy"], ["three", "ended"]]);
  assert.equal(await t.page.$$eval(".session-tab", (els) => els.length), 3);
  await t.page.screenshot({ path: artifact("mobile-page-scripted-statuses.png") });
  assert.deepEqual(t.errors, []);
});

// Cases run a few at a time, each in its own browser context with its own peer.
const AT_ONCE = 4;

async function run(browser, c) {
  let t;
  const started = Date.now();
  try {
    t = await opened(browser);
    await c.body(t);
    console.log("PASS " + c.name + " (" + (Date.now() - started) + " ms)");
    return true;
  } catch (e) {
    console.log("FAIL " + c.name + "\n" + (e && e.stack || e));
    return false;
  } finally {
    if (t) await t.close();
  }
}

(async () => {
  const browser = await launch(modulesDir);
  const queue = cases.slice();
  let failed = 0;
  await Promise.all(Array.from({ length: AT_ONCE }, async () => {
    while (queue.length > 0) if (!(await run(browser, queue.shift()))) failed++;
  }));
  await browser.close();
  process.exit(failed ? 1 : 0);
})().catch((e) => { console.log("FAIL " + (e && e.stack || e)); process.exit(1); });
