// Chromium started as the tests start it asks no resolver for any name and opens no connection
// beyond loopback. Run inside loopback_only.sh: this script is the machine's resolver (a DNS
// stand-in on 127.0.0.1:53 that records each name asked and answers "no such name") and watches
// the namespace's sockets for any peer that is not loopback. First, Chromium started without
// the tests' switches shows that both records see what it asks; then the tests' Chromium opens
// the phone's page, types, and stays a while; a lookup made afterwards is the marker that the
// stand-in still records. Usage: node stays_local.cjs <page.html> <node_modules>
"use strict";
const assert = require("node:assert/strict");
const dgram = require("dgram");
const dns = require("dns");
const fs = require("fs");
const http = require("http");
const net = require("net");
const { SKIP, WAIT_MS, CHROMIUM, loadPlaywright, launch } = require("../support/browser.cjs");

const [pageFile, modulesDir] = process.argv.slice(2);
// How long the browser is left to itself: Chromium's services asked for their hosts within
// the first few seconds of each run tried.
const IDLE_MS = 10000;

if (process.env.WENDLARK_LOOPBACK_ONLY !== "1") {
  console.log("SKIP: run through loopback_only.sh");
  process.exit(SKIP);
}

// ---- the resolver stand-in

const asked = [];

function questionName(message) {
  const labels = [];
  for (let at = 12; at < message.length && message[at] !== 0; at += message[at] + 1)
    labels.push(message.subarray(at + 1, at + 1 + message[at]).toString("latin1"));
  return labels.join(".");
}

// The question's own id and question, flagged as an answer with "no such name".
function noSuchName(message) {
  const answer = Buffer.from(message);
  answer[2] = 0x80 | (message[2] & 0x79);
  answer[3] = 0x83;
  answer.writeUInt16BE(0, 6);
  answer.writeUInt16BE(0, 8);
  answer.writeUInt16BE(0, 10);
  return answer;
}

// The public resolvers that loopback_only.sh puts on loopback: a query sent there is recorded like
// one sent to 127.0.0.1, so a socket merely connected to them (a route probe) reaches nothing.
const RESOLVERS = [
  { type: "udp4", address: "127.0.0.1" },
  { type: "udp4", address: "8.8.8.8" },
  { type: "udp6", address: "2001:4860:4860::8888", optional: true },
];

function startResolver() {
  const bound = RESOLVERS.map(({ type, address, optional }) => new Promise((resolve, reject) => {
    const udp = dgram.createSocket(type);
    udp.on("message", (message, from) => {
      if (message.length < 12) return;
      asked.push(questionName(message));
      udp.send(noSuchName(message), from.port, from.address);
    });
    udp.on("error", (e) => (optional ? resolve() : reject(e)));
    udp.bind(53, address, resolve);
  }));
  const tcpAt = (address) => new Promise((resolve, reject) => {
    const tcp = net.createServer((socket) => {
      let pending = Buffer.alloc(0);
      socket.on("data", (data) => {
        pending = Buffer.concat([pending, data]);
        while (pending.length >= 2 && pending.length >= 2 + pending.readUInt16BE(0)) {
          const message = pending.subarray(2, 2 + pending.readUInt16BE(0));
          pending = pending.subarray(2 + message.length);
          if (message.length < 12) continue;
          asked.push(questionName(message));
          const answer = noSuchName(message);
          const length = Buffer.alloc(2);
          length.writeUInt16BE(answer.length);
          socket.write(Buffer.concat([length, answer]));
        }
      });
      socket.on("error", () => {});
    });
    tcp.on("error", reject);
    tcp.listen(53, address, resolve);
  });
  return Promise.all([...bound, tcpAt("127.0.0.1"), tcpAt("8.8.8.8")]);
}

// ---- the sockets' watch: every peer address in the namespace that is neither loopback (the resolvers
// put on it included) nor none

const reached = new Set();

function peerOf(hexAddress) {
  const [address, port] = hexAddress.split(":");
  if (address.length === 8) {
    const bytes = Buffer.from(address, "hex").reverse();
    const ip = [...bytes].join(".");
    return { ip, port: parseInt(port, 16), loopback: bytes[0] === 127 || ip === "8.8.8.8", none: bytes.every((b) => b === 0) };
  }
  const words = Buffer.from(address, "hex");
  for (let i = 0; i < 16; i += 4) words.subarray(i, i + 4).reverse();
  const ip = words.toString("hex").match(/.{4}/g).join(":");
  const mapped = words.subarray(0, 12).equals(Buffer.from("00000000000000000000ffff", "hex"));
  const loopback = ip === "0000:0000:0000:0000:0000:0000:0000:0001" || (mapped && words[12] === 127)
    || ip === "2001:4860:4860:0000:0000:0000:0000:8888" || (mapped && words.subarray(12).equals(Buffer.from([8, 8, 8, 8])));
  return { ip, port: parseInt(port, 16), loopback, none: words.every((b) => b === 0) };
}

function watchSockets() {
  const look = () => {
    for (const table of ["tcp", "tcp6", "udp", "udp6"]) {
      let lines;
      try {
        lines = fs.readFileSync("/proc/net/" + table, "utf8").trim().split("\n").slice(1);
      } catch (e) {
        continue;
      }
      for (const line of lines) {
        const peer = peerOf(line.trim().split(/\s+/)[2]);
        if (!peer.loopback && !peer.none) reached.add(table + " " + peer.ip + ":" + peer.port);
      }
    }
  };
  const timer = setInterval(look, 25);
  return () => { clearInterval(timer); look(); };
}

// ---- the page, from loopback

function startPage() {
  const html = fs.readFileSync(pageFile);
  const server = http.createServer((req, res) => {
    res.writeHead(req.url.startsWith("/?") || req.url === "/" ? 200 : 404, { "Content-Type": "text/html; charset=utf-8" });
    res.end(req.url.startsWith("/?") || req.url === "/" ? html : "");
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

function marker(name) {
  return new Promise((resolve) => dns.resolve4(name, () => resolve()));
}

async function until(check, what) {
  const end = Date.now() + WAIT_MS;
  while (!check()) {
    if (Date.now() > end) throw new Error("never: " + what);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

(async () => {
  if (!fs.existsSync(CHROMIUM)) {
    console.log("SKIP: no Chromium at " + CHROMIUM);
    process.exit(SKIP);
  }
  await startResolver();
  const server = await startPage();
  const port = server.address().port;
  const stopWatching = watchSockets();

  // Both records see Chromium: without the tests' switches a name is looked up, and an address
  // beyond loopback is tried.
  {
    const { chromium } = loadPlaywright(modulesDir);
    const bare = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ["--no-sandbox"] });
    const page = await bare.newPage();
    await page.goto("http://probe.wendlark.test/").catch(() => {});
    await page.goto("http://192.0.2.1/", { timeout: 500 }).catch(() => {});
    await until(() => asked.includes("probe.wendlark.test"), "the stand-in recorded the probe's lookup");
    await until(() => [...reached].some((r) => r.startsWith("tcp 192.0.2.1:80")), "the watch saw the probe's connection");
    await bare.close();
  }
  asked.length = 0;
  reached.clear();

  // As the tests start it: the page from loopback and from a name of the test's own (it keeps
  // trying its WebSocket there), a request to a foreign name that must fail without a lookup,
  // then the browser left to itself. (A page navigated to a foreign name would have Chromium's
  // error page probe the resolver for a name of its own: the tests never do that.)
  const browser = await launch(modulesDir, { map: [`page.wendlark.test 127.0.0.1:${port}`] });
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${port}/?t=token`);
  const mapped = await page.goto(`http://page.wendlark.test/?t=token`);
  assert.equal(mapped.status(), 200, "a name the test maps reaches its server");
  const foreign = await page.evaluate(() => fetch("http://example.com/", { mode: "no-cors" }).then(() => "answered", (e) => String(e)));
  assert.match(foreign, /TypeError/, "a foreign name reaches nothing");
  await new Promise((resolve) => setTimeout(resolve, IDLE_MS));
  await browser.close();

  await marker("marker.wendlark.test");
  await until(() => asked.includes("marker.wendlark.test"), "the stand-in recorded the marker");
  const lookups = asked.filter((name) => name !== "marker.wendlark.test");
  stopWatching();
  server.close();
  assert.deepEqual(lookups, [], "Chromium looked names up");
  assert.deepEqual([...reached], [], "Chromium tried to reach beyond loopback");
  console.log("PASS: no lookups and no connections beyond loopback");
  process.exit(0);
})().catch((e) => { console.log("FAIL " + (e && e.stack || e)); process.exit(1); });
