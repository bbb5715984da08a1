// What the page's tests share: headless Chromium driven by playwright-core, phone-sized pages,
// and a check that the page's parts are whole, in order and reachable at a given size.
"use strict";
const fs = require("fs");
const path = require("path");

const SKIP = 77;
const CHROMIUM = process.env.WENDLARK_CHROMIUM || "/usr/bin/chromium";
// A failure bound for waits on loopback traffic and a real shell, not a timing claim.
const WAIT_MS = 10000;

function loadPlaywright(modulesDir) {
  try {
    return require(path.join(modulesDir, "playwright-core"));
  } catch (e) {
    console.log("SKIP: playwright-core is missing from tests/node; scripts/install-deps installs it when npm can");
    process.exit(SKIP);
  }
}

// Chromium's own outside services switched off, so a test's browser asks nobody for updates,
// sync, translations, autofill or optimisation hints. Playwright switches some off itself; its
// list of disabled features is kept and added to, as Chromium reads only the last such switch.
const OUTSIDE_SERVICES_OFF = [
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--disable-default-apps",
  "--disable-domain-reliability",
  "--disable-client-side-phishing-detection",
  "--disable-breakpad",
  "--disable-crash-reporter",
  "--metrics-recording-only",
  "--safebrowsing-disable-auto-update",
  "--no-pings",
  "--no-first-run",
  "--no-default-browser-check",
];
const FEATURES_OFF = [
  "Translate", "AutofillServerCommunication", "OptimizationHints", "OptimizationHintsFetching",
  "OptimizationGuideModelDownloading", "OptimizationTargetPrediction", "MediaRouter",
  "DialMediaRouteProvider", "CertificateTransparencyComponentUpdater", "NetworkTimeServiceQuerying",
  "InterestFeedContentSuggestions", "PrivacySandboxSettings4",
];

// Every host name but loopback resolves to nothing, so no lookup ever leaves the machine; `map`
// lists the test's own names ("*.example.test 127.0.0.1:8443"), which go where they say.
function hostResolverRules(map = []) {
  return ["--host-resolver-rules=" + [
    ...map.map((rule) => "MAP " + rule),
    "MAP * ~NOTFOUND",
    "EXCLUDE localhost",
    "EXCLUDE 127.0.0.1",
  ].join(", ")];
}

// Playwright's own disabled features, read from its switch list; none when it has moved.
function playwrightFeaturesOff(modulesDir) {
  try {
    const { chromiumSwitches } = require(path.join(modulesDir, "playwright-core/lib/server/chromium/chromiumSwitches.js"));
    const own = chromiumSwitches(false).find((arg) => arg.startsWith("--disable-features="));
    return own ? { arg: own, features: own.slice("--disable-features=".length).split(",") } : null;
  } catch (e) {
    return null;
  }
}

// The switches every test's Chromium runs with; `map` as for hostResolverRules.
function chromiumArgs(modulesDir, { map = [], args = [] } = {}) {
  const own = playwrightFeaturesOff(modulesDir);
  const features = [...new Set([...(own ? own.features : []), ...FEATURES_OFF])];
  return {
    args: ["--no-sandbox", ...OUTSIDE_SERVICES_OFF, "--disable-features=" + features.join(","),
      ...hostResolverRules(map), ...args],
    ignoreDefaultArgs: own ? [own.arg] : [],
  };
}

// Options: `map`, the test's own host names (see hostResolverRules); `args`, more switches.
async function launch(modulesDir, options = {}) {
  const { chromium } = loadPlaywright(modulesDir);
  if (!fs.existsSync(CHROMIUM)) {
    console.log("SKIP: no Chromium at " + CHROMIUM + "; scripts/install-deps installs Debian's chromium");
    process.exit(SKIP);
  }
  const { args, ignoreDefaultArgs } = chromiumArgs(modulesDir, options);
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args, ignoreDefaultArgs });
}

// Portrait and landscape of a 390 by 844 phone, each also with an on-screen keyboard taking its
// share of the height (the layout viewport shrinks, as a browser that resizes content does).
const PHONE_SIZES = [
  { name: "portrait", width: 390, height: 844 },
  { name: "portrait-keyboard", width: 390, height: 844 - 336 },
  { name: "landscape", width: 844, height: 390 },
  { name: "landscape-keyboard", width: 844, height: 390 - 170 },
];

function artifact(name) {
  const dir = process.env.WENDLARK_TEST_ARTIFACTS || path.join(process.cwd(), "test-artifacts");
  fs.mkdirSync(dir, { recursive: true });
  return path.join(dir, name);
}

// Problems with the layout as the user would see it: parts cut off, overlapping, or (for the
// sideways rows) not reachable by scrolling them. Empty when all is well.
async function layoutProblems(page) {
  // The overlay fades out; a shot taken during the fade would show it over the page.
  await page.waitForFunction(() => getComputedStyle(document.getElementById("overlay")).opacity === "0");
  return page.evaluate(() => {
    const problems = [];
    const vw = window.innerWidth, vh = window.innerHeight;
    const box = (el) => el.getBoundingClientRect();
    const inside = (r, o, what) => {
      if (r.width <= 0 || r.height <= 0) problems.push(what + " has no size");
      if (r.left < o.left - 0.5 || r.top < o.top - 0.5 || r.right > o.right + 0.5 || r.bottom > o.bottom + 0.5)
        problems.push(what + " is cut off: " + JSON.stringify([r.left, r.top, r.right, r.bottom]));
    };
    const screen = { left: 0, top: 0, right: vw, bottom: vh };
    const stack = ["header", "sessionBar", "outputWrap", "controlDock"]
      .map((id) => document.getElementById(id))
      .filter((el) => getComputedStyle(el).display !== "none");
    let above = 0;
    for (const el of stack) {
      const r = box(el);
      inside(r, screen, "#" + el.id);
      if (r.top < above - 0.5) problems.push("#" + el.id + " overlaps the part above it");
      above = r.bottom;
    }
    for (const id of ["input", "sendBtn"]) inside(box(document.getElementById(id)), screen, "#" + id);
    if (box(document.getElementById("input")).right > box(document.getElementById("sendBtn")).left)
      problems.push("the field overlaps the send button");
    // Sideways rows: every item can be scrolled fully into the row's view, and the row is on screen.
    for (const [rowId, selector] of [["keyRow", ".key"], ["sessionBar", ".session-tab, #newSessionBtn"]]) {
      const row = document.getElementById(rowId);
      for (const item of row.querySelectorAll(selector)) {
        item.scrollIntoView({ block: "nearest", inline: "nearest" });
        inside(box(item), box(row), rowId + " item " + JSON.stringify(item.textContent));
        inside(box(item), screen, rowId + " item " + JSON.stringify(item.textContent));
      }
      row.scrollLeft = 0;
    }
    // The screen's rows: the newest is in view, and every row is reachable by scrolling up.
    const wrap = document.getElementById("outputWrap");
    const rows = document.querySelectorAll("#output .l");
    const lineHeight = parseFloat(getComputedStyle(document.getElementById("output")).lineHeight);
    if (wrap.clientHeight < lineHeight) problems.push("the screen area is lower than one row");
    if (rows.length > 0) {
      wrap.scrollTop = wrap.scrollHeight;
      inside(box(rows[rows.length - 1]), box(wrap), "the last screen row");
      for (const row of rows) {
        if (row.scrollWidth > row.clientWidth + 1 && getComputedStyle(document.getElementById("output")).overflowX !== "auto")
          problems.push("a screen row is wider than the screen and cannot be scrolled");
      }
    }
    if (document.scrollingElement.scrollTop !== 0 || document.scrollingElement.scrollHeight > vh + 0.5)
      problems.push("the page itself scrolls");
    return problems;
  });
}

// A line typed into the page's field and sent, as a user does it.
async function typeLine(page, line) {
  await page.focus("#input");
  await page.keyboard.type(line);
  await page.keyboard.press("Enter");
}

// The page's uncaught errors, gathered from now on: a check asks it to stay empty.
function pageErrors(page) {
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  return errors;
}

// `page` at `address`, once it is connected and its tab's shell shows a prompt.
async function openAtPrompt(page, address) {
  await page.goto(address);
  await page.waitForSelector("#overlay.hidden", { state: "attached", timeout: WAIT_MS });
  await page.waitForFunction(() => /\$/.test(document.getElementById("output").textContent), null, { timeout: WAIT_MS });
}

module.exports = {
  SKIP, WAIT_MS, CHROMIUM, loadPlaywright, launch, PHONE_SIZES, artifact, layoutProblems, typeLine, pageErrors,
  openAtPrompt,
};
