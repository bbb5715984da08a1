// A phone as another WebSocket implementation sees the server: refused without the token, then
// with it types into the active tab and waits for the echo on the screen it is sent.
"use strict";
const WebSocket = require("ws");

const [url, port] = process.argv.slice(2);
const fail = (why) => { console.log("fail " + why); process.exit(1); };
setTimeout(() => fail("timed out"), 25000);

const withoutToken = new WebSocket(`ws://127.0.0.1:${port}/session`);
withoutToken.on("unexpected-response", (req, res) => {
  console.log("refused " + res.statusCode);
  res.resume();
  drive();
});
withoutToken.on("open", () => fail("opened without the token"));
withoutToken.on("error", () => {});

function event(type, payload, sessionID = null) {
  return JSON.stringify({ id: Date.now(), type, payload: Buffer.from(payload).toString("base64"),
    timestamp: Date.now() / 1000 - 978307200, sessionID });
}

function drive() {
  const phone = new WebSocket(url);
  let typing;
  phone.on("open", () => {
    phone.send(event("terminalResize", JSON.stringify({ cols: 50, rows: 12 })));
    // Until the shell is there to read it, a line may be lost: typed again until it echoes.
    const type = () => phone.send(event("terminalInput", "echo node$((40+2))\r"));
    type();
    typing = setInterval(type, 1000);
  });
  phone.on("message", (data) => {
    const e = JSON.parse(data.toString());
    if (e.type !== "terminalScreen") return;
    const screen = JSON.parse(Buffer.from(e.payload, "base64").toString("utf8"));
    if (screen.lines.some((line) => line.text.includes("node42"))) {
      clearInterval(typing);
      console.log("screen echo");
      phone.close();
      process.exit(0);
    }
  });
  phone.on("error", (err) => fail("error " + err.message));
}
