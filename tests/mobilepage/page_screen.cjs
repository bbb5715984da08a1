// The phone as the tab's only viewer, against the application's own server with a real tab: the
// tab takes the phone's whole screen at a readable font; a tapped Ctrl and a typed "c" interrupt
// the shell's command; scrolling back brings the lines printed before the screen's, in order; a
// long press selects a word and Copy puts it on the clipboard; and the page, which draws screens
// only, is sent no raw output throughout.
// Usage: node page_screen.cjs <http://127.0.0.1:port/?t=token> <node_modules>
"use strict";
const assert = require("node:assert/strict");
const { WAIT_MS, launch, artifact, typeLine, pageErrors, openAtPrompt } = require("../support/browser.cjs");

const [address, modulesDir] = process.argv.slice(2);
// The fewest rows a 390 by 844 phone shows of its tab.
const MIN_ROWS = 45;
const MIN_FONT_PX = 12;

const rowTexts = () => Array.from(document.querySelectorAll("#output .l"), (row) => row.textContent);
const rowReads = (want) =>
  Array.from(document.querySelectorAll("#output .l")).some((row) => row.textContent === want);

(async () => {
  const browser = await launch(modulesDir);
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 1, hasTouch: true });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(address).origin });
  const page = await context.newPage();
  const errors = pageErrors(page);
  // Every kind of event that reaches the page, as the browser received it, and the last screen's
  // rows that are not blank, to tell a screen never sent from one not drawn.
  const received = [];
  let lastScreen = { at: 0, rows: [] };
  // The history asked for and answered, as the page's rows come back on a failure.
  const history = [];
  const decoded = (event) => JSON.parse(Buffer.from(event.payload, "base64").toString("utf8"));
  page.on("websocket", (socket) => {
    socket.on("framereceived", (frame) => {
      try {
        const event = JSON.parse(frame.payload);
        received.push(event.type);
        if (event.type === "terminalScreen") {
          const screen = decoded(event);
          lastScreen = { at: Date.now(), rows: screen.lines.map((line) => line.text.trimEnd()).filter((text) => text),
            layout: screen.layout, first: screen.first, top: screen.top };
        } else if (event.type === "terminalHistory") {
          const answer = decoded(event);
          history.push({ answered: [answer.layout, answer.cols, answer.start, answer.lines.length] });
        }
      } catch (e) { received.push("unreadable"); }
    });
    socket.on("framesent", (frame) => {
      try {
        const event = JSON.parse(frame.payload);
        if (event.type === "terminalHistory") history.push({ asked: decoded(event) });
      } catch (e) { /* not ours to read */ }
    });
  });
  // Waits for the screen's last rows to read `want`; on failure says what the page and the last
  // screen it received showed.
  const lastRowsRead = async (want) => {
    try {
      await page.waitForFunction((rows) => {
        const texts = Array.from(document.querySelectorAll("#screen .l"), (row) => row.textContent);
        return rows.every((row, i) => texts.at(i - rows.length) === row);
      }, want, { timeout: WAIT_MS });
    } catch (e) {
      const shown = await page.evaluate(() => Array.from(document.querySelectorAll("#screen .l"), (row) => row.textContent).slice(-4));
      const screens = received.filter((type) => type === "terminalScreen").length;
      throw new Error(`the screen's last rows read ${JSON.stringify(shown)}, not ${JSON.stringify(want)}; ` +
        `${screens} screens came, the last ${Date.now() - lastScreen.at} ms ago ending ${JSON.stringify(lastScreen.rows.slice(-4))}: ${e.message}`);
    }
  };
  await openAtPrompt(page, address);

  // The shell's own idea of its size is the phone's: every row of the screen area, at 12 px or more.
  await typeLine(page, "stty size");
  const sized = await page.waitForFunction(() => Array.from(document.querySelectorAll("#output .l"),
    (row) => row.textContent).find((text) => /^\d+ \d+$/.test(text)), null, { timeout: WAIT_MS });
  const [rows, cols] = (await sized.jsonValue()).split(" ").map(Number);
  const area = await page.evaluate(() => {
    const wrap = document.getElementById("outputWrap"), style = getComputedStyle(wrap);
    const output = getComputedStyle(document.getElementById("output"));
    return { font: parseFloat(output.fontSize), row: parseFloat(output.lineHeight),
      height: wrap.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom) };
  });
  assert.ok(rows >= MIN_ROWS, `${rows} rows`);
  assert.ok(cols >= 40, `${cols} columns`);
  assert.ok(area.font >= MIN_FONT_PX, JSON.stringify(area));
  assert.ok(rows * area.row <= area.height, JSON.stringify({ rows, area }));
  await page.screenshot({ path: artifact("mobile-page-phone-alone.png") });
  console.log(`whole screen ${cols}x${rows}`);

  // A tapped Ctrl, then "c" from the phone's keyboard, stops the command: the next line runs at once.
  await typeLine(page, "sleep 100");
  await page.waitForFunction(rowReads, "$ sleep 100", { timeout: WAIT_MS });
  await page.click('[data-mod="ctrl"]');
  await page.locator("#controlDock").screenshot({ path: artifact("mobile-page-key-row.png") });
  await page.focus("#input");
  await page.keyboard.type("c");
  await typeLine(page, "echo after$((6*7))");
  await page.waitForFunction(rowReads, "after42", { timeout: WAIT_MS });
  console.log("interrupted");

  // A line printed 500 lines before the prompt is reached by scrolling back, and the lines from
  // it to the screen's come whole, in order, once each.
  await typeLine(page, "echo mark$((6*7)); seq 1 500");
  await lastRowsRead(["500", "$"]);
  const markShown = await page.waitForFunction(() => {
    const wrap = document.getElementById("outputWrap");
    const mark = Array.from(document.querySelectorAll("#output .l")).find((row) => row.textContent === "mark42");
    if (mark) {
      const r = mark.getBoundingClientRect(), w = wrap.getBoundingClientRect();
      if (r.top >= w.top && r.bottom <= w.bottom) return true;
    }
    // The user's finger: a screen's height further back at each look.
    wrap.scrollTop = Math.max(0, wrap.scrollTop - wrap.clientHeight);
    return false;
  }, null, { timeout: 3 * WAIT_MS, polling: 100 }).catch(async (e) => {
    const view = await page.evaluate(() => ({ past: document.querySelectorAll("#past .l").length,
      first: (document.querySelector("#past .l") || {}).textContent, top: document.getElementById("outputWrap").scrollTop }));
    throw new Error(`no mark: ${JSON.stringify(view)}, last screen ${JSON.stringify([lastScreen.layout, lastScreen.first, lastScreen.top])}, ` +
      `history ${JSON.stringify(history.slice(-8))}: ${e.message}`);
  });
  assert.ok(await markShown.jsonValue());
  const texts = await page.evaluate(rowTexts);
  const at = texts.indexOf("mark42");
  assert.deepEqual(texts.slice(at + 1, at + 501), Array.from({ length: 500 }, (_, i) => String(i + 1)));
  assert.equal(texts.lastIndexOf("mark42"), at);
  await page.screenshot({ path: artifact("mobile-page-scrolled-back.png") });
  console.log("scrolled back");

  // A long press on the word selects it; Copy puts it on the clipboard.
  const mark = page.locator("#output .l", { hasText: /^mark42$/ });
  const box = await mark.boundingBox();
  const cdp = await context.newCDPSession(page);
  const finger = [{ x: box.x + 12, y: box.y + box.height / 2, id: 1 }];
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: finger });
  await page.waitForSelector("#copyBar:not([hidden])", { timeout: WAIT_MS });
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  assert.equal(await page.evaluate(() => document.getSelection().toString()), "mark42");
  await page.screenshot({ path: artifact("mobile-page-selected.png") });
  await page.click("#copyBtn");
  await page.waitForSelector("#copyBar", { state: "hidden", timeout: WAIT_MS });
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "mark42");
  console.log("copied");

  // Screens and history came, and not one chunk of raw output, though the shell printed before
  // the page connected and 500 lines since.
  assert.ok(received.includes("terminalScreen") && received.includes("terminalHistory"), JSON.stringify([...new Set(received)]));
  assert.equal(received.filter((type) => type === "terminalOutput").length, 0);
  assert.deepEqual(errors, []);
  console.log("screens only");
  await browser.close();
  process.exit(0);
})().catch((e) => { console.log("FAIL " + (e && e.stack || e)); process.exit(1); });
