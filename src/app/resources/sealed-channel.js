// The page's end of the sealed channel to the host, over WebCrypto (a secure context: https, or
// loopback). The same protocol as the host's SealedChannel; its design is told at the top of
// net/SealedChannel.h. Usage: const ch = new SealedChannel("phone"); send(await ch.start(secret))
// on "paired"; for every later text, `await ch.take(text)` gives {kind: "handshake", reply},
// {kind: "message", text} or {kind: "refused", reason}; once `ch.isOpen`, send(await ch.seal(text)).
// Calls run one after another in the order made, so the counters follow the order of the texts.
"use strict";
(function (global) {
  const HELLO = "seal_hello";
  const PROOF = "seal_proof";
  const LABEL = new TextEncoder().encode("wendlark seal v1");
  const SECRET_BYTES = 16;
  const KEY_BYTES = 32;
  const subtle = global.crypto.subtle;
  const P256 = { name: "ECDH", namedCurve: "P-256" };

  function toBase64(bytes) {
    let text = "";
    for (const b of bytes) text += String.fromCharCode(b);
    return btoa(text);
  }

  function fromBase64(text, url) {
    if (typeof text !== "string") return null;
    if (url) {
      if (!/^[A-Za-z0-9_-]*$/.test(text)) return null;
      text = text.replace(/-/g, "+").replace(/_/g, "/");
      text += "=".repeat((4 - (text.length % 4)) % 4);
    }
    if (text.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(text)) return null;
    const raw = atob(text);
    return Uint8Array.from(raw, (c) => c.charCodeAt(0));
  }

  function concat(...parts) {
    const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const p of parts) { out.set(p, at); at += p.length; }
    return out;
  }

  // Four zero bytes, then the count big-endian, as the host builds it.
  function nonceFor(counter) {
    const nonce = new Uint8Array(12);
    const view = new DataView(nonce.buffer);
    view.setUint32(4, Math.floor(counter / 2 ** 32));
    view.setUint32(8, counter >>> 0);
    return nonce;
  }

  function parseObject(text) {
    try {
      const value = JSON.parse(text);
      return value !== null && typeof value === "object" && !Array.isArray(value) ? value : null;
    } catch (e) {
      return null;
    }
  }

  class SealedChannel {
    constructor(role) {
      if (role !== "host" && role !== "phone") throw new Error("role must be host or phone");
      this.role = role;
      this.state = "idle";
      this.sent = 0;
      this.received = 0;
      this.queue = Promise.resolve();
    }

    // The secret of the link's "k=" (base64url), or null when it is not one.
    static secretFromLink(text) {
      const secret = fromBase64(text, true);
      return secret && secret.length >= SECRET_BYTES ? secret : null;
    }

    get isOpen() { return this.state === "open"; }

    start(secret) { return this.run(() => this.startNow(secret)); }
    take(text) { return this.run(() => this.takeNow(text)); }
    seal(text) { return this.run(() => this.sealNow(text)); }

    run(step) {
      const result = this.queue.then(step);
      this.queue = result.catch(() => {});
      return result;
    }

    async startNow(secret) {
      if (this.state !== "idle" || !(secret instanceof Uint8Array) || secret.length < SECRET_BYTES) {
        this.state = "closed";
        return null;
      }
      this.secret = secret;
      this.pair = await subtle.generateKey(P256, false, ["deriveBits"]);
      this.publicRaw = new Uint8Array(await subtle.exportKey("raw", this.pair.publicKey));
      this.state = "greeting";
      return JSON.stringify({ type: HELLO, key: toBase64(this.publicRaw) });
    }

    async takeNow(text) {
      if (this.state === "closed") return this.refuse("closed");
      if (this.state === "idle") return this.refuse("notStarted");
      const object = typeof text === "string" ? parseObject(text) : null;
      if (!object) return this.refuse("notOurs");
      try {
        if (this.state === "greeting" && object.type === HELLO) return await this.takeHello(object);
        if (this.state === "proving" && object.type === PROOF) return await this.takeProof(object);
        if (this.state === "open" && !("type" in object)) return await this.takeSealed(object);
      } catch (e) {
        // WebCrypto throws on a point off the curve and the like: not a text of this channel.
        return this.refuse("notOurs");
      }
      return this.refuse("notOurs");
    }

    async takeHello(object) {
      const peer = fromBase64(object.key, false);
      if (!peer || peer.length !== 65 || peer.every((b, i) => b === this.publicRaw[i])) return this.refuse("notOurs");
      const peerKey = await subtle.importKey("raw", peer, P256, false, []);
      const shared = new Uint8Array(await subtle.deriveBits({ name: "ECDH", public: peerKey }, this.pair.privateKey, 256));
      const host = this.role === "host";
      this.info = concat(LABEL, host ? this.publicRaw : peer, host ? peer : this.publicRaw);
      const ikm = await subtle.importKey("raw", shared, "HKDF", false, ["deriveBits"]);
      const keys = new Uint8Array(await subtle.deriveBits(
        { name: "HKDF", hash: "SHA-256", salt: this.secret, info: this.info }, ikm, 8 * 4 * KEY_BYTES));
      const slice = (i) => keys.slice(i * KEY_BYTES, (i + 1) * KEY_BYTES);
      // Host to phone, phone to host, then the host's proof key and the phone's.
      const aes = (raw, use) => subtle.importKey("raw", raw, "AES-GCM", false, [use]);
      const hmac = (raw, use) => subtle.importKey("raw", raw, { name: "HMAC", hash: "SHA-256" }, false, [use]);
      this.sendKey = await aes(slice(host ? 0 : 1), "encrypt");
      this.receiveKey = await aes(slice(host ? 1 : 0), "decrypt");
      this.ownProofKey = await hmac(slice(host ? 2 : 3), "sign");
      this.peerProofKey = await hmac(slice(host ? 3 : 2), "verify");
      this.pair = null;
      this.state = "proving";
      return { kind: "handshake", reply: host ? null : await this.proofText() };
    }

    async takeProof(object) {
      const mac = fromBase64(object.mac, false);
      if (!mac || !(await subtle.verify("HMAC", this.peerProofKey, mac, this.info))) return this.refuse("wrongSecret");
      this.state = "open";
      return { kind: "handshake", reply: this.role === "host" ? await this.proofText() : null };
    }

    async takeSealed(object) {
      const sealed = fromBase64(object.s, false);
      if (!sealed || Object.keys(object).length !== 1) return this.refuse("doesNotOpen");
      let plain;
      try {
        plain = await subtle.decrypt({ name: "AES-GCM", iv: nonceFor(this.received) }, this.receiveKey, sealed);
      } catch (e) {
        return this.refuse("doesNotOpen");
      }
      this.received += 1;
      return { kind: "message", text: new TextDecoder().decode(plain) };
    }

    async sealNow(text) {
      if (this.state !== "open") return null;
      const nonce = nonceFor(this.sent);
      this.sent += 1;
      const sealed = await subtle.encrypt({ name: "AES-GCM", iv: nonce }, this.sendKey, new TextEncoder().encode(text));
      return JSON.stringify({ s: toBase64(new Uint8Array(sealed)) });
    }

    async proofText() {
      const mac = new Uint8Array(await subtle.sign("HMAC", this.ownProofKey, this.info));
      return JSON.stringify({ type: PROOF, mac: toBase64(mac) });
    }

    refuse(reason) {
      this.state = "closed";
      this.secret = this.pair = this.sendKey = this.receiveKey = this.ownProofKey = this.peerProofKey = null;
      return { kind: "refused", reason };
    }
  }

  // A phone that stays paired: the device secret the host gave inside the channel, kept only as a
  // non-extractable HKDF key, and what is derived from it as net/DeviceSecret.h does on the host:
  // the route the host waits under, the link secret the handshake proves, and the proof with
  // which the host says it forgot this phone.
  const DEVICE_SECRET_BYTES = 32;
  const ROUTE_LABEL = new TextEncoder().encode("wendlark route v1");
  const LINK_LABEL = new TextEncoder().encode("wendlark link v1");
  const FORGOTTEN_LABEL = new TextEncoder().encode("wendlark forgotten v1");
  const STORE = "wendlark-devices";

  function toBase64Url(bytes) {
    return toBase64(bytes).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  }

  function openStore() {
    return new Promise((resolve, reject) => {
      const request = indexedDB.open(STORE, 1);
      request.onupgradeneeded = () => request.result.createObjectStore("device");
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  }

  function inStore(mode, work) {
    return openStore().then((db) => new Promise((resolve, reject) => {
      const transaction = db.transaction("device", mode);
      const request = work(transaction.objectStore("device"));
      transaction.oncomplete = () => { db.close(); resolve(request.result); };
      transaction.onerror = transaction.onabort = () => { db.close(); reject(transaction.error); };
    }));
  }

  const DeviceKeys = {
    // The secret as the host sends it (base64url), as a key no script can read back; null when
    // the text is not a secret.
    async importSecret(text) {
      const bytes = fromBase64(text, true);
      if (!bytes || bytes.length !== DEVICE_SECRET_BYTES) return null;
      return subtle.importKey("raw", bytes, "HKDF", false, ["deriveBits"]);
    },
    async derive(key) {
      const bits = (info) => subtle.deriveBits({ name: "HKDF", hash: "SHA-256", salt: new Uint8Array(0), info }, key, 256);
      return {
        route: toBase64Url(new Uint8Array(await bits(ROUTE_LABEL))),
        link: new Uint8Array(await bits(LINK_LABEL)),
        forgotten: toBase64Url(new Uint8Array(await bits(FORGOTTEN_LABEL))),
      };
    },
    // {id, key} of the one computer this origin's page is paired with, or null.
    load() { return inStore("readonly", (store) => store.get("device")).then((v) => v || null); },
    save(id, key) { return inStore("readwrite", (store) => store.put({ id, key }, "device")); },
    remove() { return inStore("readwrite", (store) => store.delete("device")); },
  };

  global.SealedChannel = SealedChannel;
  global.DeviceKeys = DeviceKeys;
})(globalThis);
