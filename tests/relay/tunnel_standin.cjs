#!/usr/bin/env node
// Stands in for the quick-tunnel tool where a test needs a tunnel that really forwards, without
// any network. Launched as the tool is (`tunnel --url http://localhost:PORT`), it listens on a
// loopback port of its own, forwards every HTTP request and WebSocket connection to PORT (a
// socket with the browser's Host and Origin), and says on its error output, as the tool does,
// the address https://standin-<pid>.trycloudflare.com (a browser maps that name to the listening
// port). It ends on SIGTERM and when its parent dies.
// Environment:
//   TUNNEL_STANDIN_CERT, TUNNEL_STANDIN_KEY  PEM files: TLS ends here, as at the tunnel's edge;
//                                            without them it forwards plain HTTP
// With --url https://... it forwards over TLS, as to a relay that has a certificate of its own.
//   TUNNEL_STANDIN_STATE    once listening, this file holds {"pid","port","address"} (one write)
//   TUNNEL_STANDIN_CAPTURE  every WebSocket text it forwards is appended as one JSON line:
//                           {"conn":n,"dir":"toRelay"|"fromRelay","text":...}
// SIGUSR1 sends the last text that a phone (a connection that began with "pair_client") sent
// towards the relay once more on the same connection, as a tunnel that replays would; the capture
// line of that copy also says "replayed":true.
"use strict";
const fs = require("fs");
const http = require("http");
const https = require("https");
const path = require("path");
const { WebSocket, WebSocketServer } = require(path.join(__dirname, "../node/node_modules/ws"));

const args = process.argv.slice(2);
const urlAt = args.indexOf("--url");
if (args[0] !== "tunnel" || urlAt < 0 || !args[urlAt + 1]) {
  process.stderr.write("usage: tunnel_standin.cjs tunnel --url http://localhost:PORT\n");
  process.exit(2);
}
const target = new URL(args[urlAt + 1]);
const targetPort = Number(target.port);
// A relay that speaks TLS itself (its own test certificate, which is not checked here).
const upstreamTls = target.protocol === "https:";
const env = process.env;

process.on("SIGTERM", () => process.exit(0));
// The tool's launcher asks the kernel to end it with its parent; this holds when it does not.
const parent = process.ppid;
const parentIsGone = () => {
  try { process.kill(parent, 0); return process.ppid !== parent; } catch (e) { return true; }
};
setInterval(() => { if (parentIsGone()) process.exit(0); }, 200).unref();

function capture(entry) {
  if (env.TUNNEL_STANDIN_CAPTURE) fs.appendFileSync(env.TUNNEL_STANDIN_CAPTURE, JSON.stringify(entry) + "\n");
}

function forwardRequest(req, res) {
  const upstream = (upstreamTls ? https : http).request({ host: "127.0.0.1", port: targetPort, method: req.method,
    path: req.url, rejectUnauthorized: false, headers: { ...req.headers, host: `localhost:${targetPort}` } }, (answer) => {
    res.writeHead(answer.statusCode, answer.headers);
    answer.pipe(res);
  });
  upstream.on("error", () => { res.writeHead(502); res.end("the relay cannot be reached"); });
  req.pipe(upstream);
}

let connections = 0;
let lastPhoneText = null;
const sockets = new WebSocketServer({ noServer: true });

function forwardSocket(client, req) {
  const conn = ++connections;
  // As the tool does, the browser's Host and Origin go on unchanged, so the relay sees the page
  // at the tunnel's name open its socket.
  const passed = { headers: { host: req.headers.host }, rejectUnauthorized: false };
  if (req.headers.origin !== undefined) passed.origin = req.headers.origin;
  const relay = new WebSocket(`${upstreamTls ? "wss" : "ws"}://127.0.0.1:${targetPort}${req.url}`, passed);
  const waiting = [];
  let isPhone = null;
  const toRelay = (data, isBinary, replayed) => {
    if (!isBinary) {
      const text = data.toString();
      capture(replayed ? { conn, dir: "toRelay", text, replayed: true } : { conn, dir: "toRelay", text });
      if (isPhone === null) isPhone = /"type"\s*:\s*"pair_client"/.test(text);
      if (isPhone && !replayed) lastPhoneText = { conn, send: (copy) => toRelay(copy, false, true), text };
    }
    if (relay.readyState === WebSocket.OPEN) relay.send(data, { binary: isBinary });
    else waiting.push([data, isBinary]);
  };
  client.on("message", (data, isBinary) => toRelay(data, isBinary, false));
  relay.on("open", () => { for (const [data, isBinary] of waiting.splice(0)) relay.send(data, { binary: isBinary }); });
  relay.on("message", (data, isBinary) => {
    if (!isBinary) capture({ conn, dir: "fromRelay", text: data.toString() });
    if (client.readyState === WebSocket.OPEN) client.send(data, { binary: isBinary });
  });
  const closeCode = (code) => (code >= 1000 && code <= 4999 && code !== 1005 && code !== 1006 ? code : 1000);
  relay.on("close", (code, reason) => { if (client.readyState <= WebSocket.OPEN) client.close(closeCode(code), reason); });
  client.on("close", (code, reason) => {
    if (lastPhoneText && lastPhoneText.conn === conn) lastPhoneText = null;
    if (relay.readyState === WebSocket.OPEN) relay.close(closeCode(code), reason);
    else relay.terminate();
  });
  relay.on("error", () => client.terminate());
  client.on("error", () => relay.terminate());
}

process.on("SIGUSR1", () => {
  if (lastPhoneText) lastPhoneText.send(Buffer.from(lastPhoneText.text));
});

const tls = env.TUNNEL_STANDIN_CERT && env.TUNNEL_STANDIN_KEY;
const server = tls
  ? https.createServer({ cert: fs.readFileSync(env.TUNNEL_STANDIN_CERT), key: fs.readFileSync(env.TUNNEL_STANDIN_KEY) }, forwardRequest)
  : http.createServer(forwardRequest);
server.on("upgrade", (req, socket, head) => {
  sockets.handleUpgrade(req, socket, head, (client) => forwardSocket(client, req));
});
server.listen(0, "127.0.0.1", () => {
  const port = server.address().port;
  const address = `https://standin-${process.pid}.trycloudflare.com`;
  if (env.TUNNEL_STANDIN_STATE) {
    const temporary = env.TUNNEL_STANDIN_STATE + ".part";
    fs.writeFileSync(temporary, JSON.stringify({ pid: process.pid, port, address }));
    fs.renameSync(temporary, env.TUNNEL_STANDIN_STATE);
  }
  process.stderr.write(`INF starting a quick tunnel to ${target.href}\n`);
  process.stderr.write(`INF your address: ${address} (valid while this runs)\n`);
  process.stderr.write(`INF connection registered\n`);
});
