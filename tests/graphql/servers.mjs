// Loopback servers for the GraphQL subscription tests and the benchmark.
//
//   node servers.mjs [--tls-dir DIR]
//
// Prints one JSON line {"ports": {...}} when listening, then one JSON line per
// thing the raw server saw: {"tag", "ev", ...}. Reads commands on stdin:
// "release TAG" lets a held handshake of the raw server go on.
//
// Servers:
//  - graphql: a real graphql-transport-ws server (graphql-ws on ws) at /graphql
//    with the subscriptions ticks(n) and stamps(n).
//  - raw: a `ws` server at /MODE/TAG that logs every frame and misbehaves as MODE says.
//  - with --tls-dir: wss servers for the certificates in DIR (trusted.pem,
//    self-signed.pem, wrong-name.pem, each with its -key.pem), graphql-ws at /graphql.
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import path from 'node:path';
import readline from 'node:readline';

import { buildSchema } from 'graphql';
import { useServer } from 'graphql-ws/use/ws';
import { WebSocketServer } from 'ws';

const log = (obj) => process.stdout.write(JSON.stringify(obj) + '\n');

// ---- the real server ---------------------------------------------------------

const schema = buildSchema(`
  type Query { hello: String }
  type Stamp { seq: Int!, t: String! }
  type Subscription {
    ticks(n: Int!): Int!
    stamps(n: Int!): Stamp!
  }
`);

const roots = {
  query: { hello: () => 'world' },
  subscription: {
    ticks: async function* ({ n }) {
      for (let i = 0; i < n; i++) yield { ticks: i };
    },
    // Monotonic send time in nanoseconds (the same clock as the client's steady clock).
    stamps: async function* ({ n }) {
      for (let i = 0; i < n; i++) yield { stamps: { seq: i, t: process.hrtime.bigint().toString() } };
    },
  },
};

function graphqlServer(server) {
  const wss = new WebSocketServer({ server, path: '/graphql' });
  useServer({ schema, roots }, wss);
  return wss;
}

// ---- the raw server ------------------------------------------------------------

const held = new Map(); // tag -> function that goes on with the handshake

function frame(opcode, payload, { fin = true, rsv = 0, mask = false, length } = {}) {
  const body = Buffer.from(payload);
  const len = length ?? body.length;
  let head;
  if (len < 126) head = Buffer.from([(fin ? 0x80 : 0) | rsv | opcode, (mask ? 0x80 : 0) | len]);
  else if (len < 65536) {
    head = Buffer.alloc(4);
    head[0] = (fin ? 0x80 : 0) | rsv | opcode;
    head[1] = (mask ? 0x80 : 0) | 126;
    head.writeUInt16BE(len, 2);
  } else {
    head = Buffer.alloc(10);
    head[0] = (fin ? 0x80 : 0) | rsv | opcode;
    head[1] = (mask ? 0x80 : 0) | 127;
    head.writeBigUInt64BE(BigInt(len), 2);
  }
  if (!mask) return Buffer.concat([head, body]);
  const key = Buffer.from([1, 2, 3, 4]);
  const masked = Buffer.from(body.map((b, i) => b ^ key[i % 4]));
  return Buffer.concat([head, key, masked]);
}

const text = (obj) => (typeof obj === 'string' ? obj : JSON.stringify(obj));

// What the server does once the client's subscribe (or init, for modes that never ack) arrived.
const scripts = {
  junk: (ws, raw, id) => {
    ws.send(text({ id, payload: 1, type: 'NEXT' }));
    ws.send(text({ id, payload: 2 }));
    ws.send('not json {');
    ws.send(text({ id, payload: 3, type: 'next' }), { binary: true });
    ws.send(text({ id, payload: 4, type: 5 }));
    ws.send(text({ id, payload: 5, type: 'whatever' }));
    ws.send(text(['next']));
    ws.send(text({ type: 'connection_ack' }));
    ws.send(text({ id: 'not-the-id', payload: { n: 6 }, type: 'next' }));
    ws.send(text({ id, payload: [{ message: 'bad' }], type: 'error' }));
    ws.send(text({ id, type: 'next' }));
    ws.send(text({ id, payload: { done: true }, type: 'complete' }));
    // Anything after the complete must never be relayed.
    ws.send(text({ id, payload: 7, type: 'next' }));
  },
  'close-frame': (ws, raw, id) => {
    ws.send(text({ id, payload: 1, type: 'next' }));
    ws.close(1000, 'bye');
  },
  abrupt: (ws, raw, id) => {
    ws.send(text({ id, payload: 1, type: 'next' }), () => raw.destroy());
  },
  'bad-utf8': (ws, raw) => raw.write(frame(1, Buffer.from([0x7b, 0xff, 0xfe, 0x7d]))),
  masked: (ws, raw) => raw.write(frame(1, '{"type":"next"}', { mask: true })),
  rsv: (ws, raw) => raw.write(frame(1, '{"type":"next"}', { rsv: 0x40 })),
  opcode: (ws, raw) => raw.write(frame(3, 'x')),
  'big-control': (ws, raw) => raw.write(frame(9, 'x'.repeat(126))),
  'lone-continuation': (ws, raw) => raw.write(frame(0, 'x')),
  'huge-frame': (ws, raw) => raw.write(frame(1, '', { length: 17 * 1024 * 1024 })),
  fragments: (ws, raw, id) => {
    const whole = text({ id, payload: { parts: 'a-b-c' }, type: 'next' });
    raw.write(
      Buffer.concat([
        frame(1, whole.slice(0, 10), { fin: false }),
        frame(9, 'mid'), // a control frame between fragments
        frame(0, whole.slice(10, 20), { fin: false }),
        frame(0, whole.slice(20)),
      ]),
    );
    ws.send(text({ id, type: 'complete' }));
  },
  'control-ping': (ws, raw, id) => {
    ws.ping('abc');
    ws.pong('unasked');
    ws.send(text({ id, payload: 'after-ping', type: 'next' }));
  },
  'next-then-wait': (ws, raw, id) => ws.send(text({ id, payload: 'first', type: 'next' })),
  // The benchmark's stream: ?n= messages stamped with the monotonic clock in
  // nanoseconds, ?gap= nanoseconds apart (0: as fast as the socket takes them).
  stamps: (ws, raw, id, params) => {
    const n = Number(params.get('n') ?? 10000);
    const gap = BigInt(params.get('gap') ?? 0);
    const start = process.hrtime.bigint();
    let i = 0;
    const step = () => {
      while (i < n) {
        if (gap > 0n && process.hrtime.bigint() < start + BigInt(i) * gap) return setImmediate(step);
        ws.send(`{"id":"${id}","payload":{"seq":${i},"t":"${process.hrtime.bigint()}"},"type":"next"}`);
        i++;
      }
      ws.send(text({ id, type: 'complete' }));
    };
    step();
  },
};

function rawServer(server) {
  const wss = new WebSocketServer({ noServer: true, handleProtocols: () => 'graphql-transport-ws' });

  server.on('upgrade', (req, socket, head) => {
    const url = new URL(req.url, 'http://x');
    const [, mode = '', tag = ''] = url.pathname.split('/');
    log({ tag, ev: 'upgrade', url: req.url, rawHeaders: req.rawHeaders });
    socket.on('error', () => {});

    const status = /^status-(\d{3})$/.exec(mode);
    if (status) {
      const body = 'no websocket here';
      socket.end(`HTTP/1.1 ${status[1]} Whatever\r\nContent-Length: ${body.length}\r\nConnection: close\r\n\r\n${body}`);
      return;
    }
    const key = req.headers['sec-websocket-key'] ?? '';
    const accept = crypto.createHash('sha1').update(key + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11').digest('base64');
    const handmade = { 'no-protocol': null, 'wrong-protocol': 'graphql-ws', 'bad-accept': 'graphql-transport-ws' };
    if (mode in handmade) {
      const lines = ['HTTP/1.1 101 Switching Protocols', 'Upgrade: websocket', 'Connection: Upgrade'];
      lines.push(`Sec-WebSocket-Accept: ${mode === 'bad-accept' ? 'AAAAAAAAAAAAAAAAAAAAAAAAAAA=' : accept}`);
      if (handmade[mode]) lines.push(`Sec-WebSocket-Protocol: ${handmade[mode]}`);
      socket.write(lines.join('\r\n') + '\r\n\r\n');
      socket.on('data', (d) => log({ tag, ev: 'raw-data', hex: d.toString('hex') }));
      socket.on('end', () => {
        log({ tag, ev: 'closed' });
        socket.end();
      });
      return;
    }
    const go = () => wss.handleUpgrade(req, socket, head, (ws) => session(ws, mode, tag, url.searchParams));
    if (mode === 'hold') held.set(tag, go);
    else go();
  });
}

function session(ws, mode, tag, params) {
  const raw = ws._socket;
  ws.on('message', (data, isBinary) => {
    const s = data.toString();
    if (mode !== 'stamps') log({ tag, ev: isBinary ? 'binary' : 'text', data: s });
    let msg = {};
    try {
      msg = JSON.parse(s);
    } catch {}
    if (msg.type === 'connection_init') {
      if (mode === 'ping-payload') ws.send(text({ payload: { x: 1 }, type: 'ping' }));
      if (mode === 'no-ack' || mode === 'ping-payload' || mode === 'hold') return;
      ws.send(text({ type: 'connection_ack' }));
      if (mode === 'double-ack') ws.send(text({ type: 'connection_ack' }));
    }
    if (msg.type === 'subscribe' && scripts[mode]) scripts[mode](ws, raw, msg.id, params);
  });
  ws.on('ping', (d) => log({ tag, ev: 'ping', data: d.toString() }));
  ws.on('pong', (d) => log({ tag, ev: 'pong', data: d.toString() }));
  ws.on('close', (code, reason) => log({ tag, ev: 'close', code, reason: reason.toString() }));
  ws.on('error', (e) => log({ tag, ev: 'error', message: e.message }));
}

// ---- start-up ----------------------------------------------------------------

function listen(server) {
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

const ports = {};
const plain = http.createServer((req, res) => res.writeHead(404).end());
graphqlServer(plain);
ports.graphql = await listen(plain);

const rawHttp = http.createServer((req, res) => res.writeHead(426).end());
rawServer(rawHttp);
ports.raw = await listen(rawHttp);

const tlsDirIndex = process.argv.indexOf('--tls-dir');
if (tlsDirIndex > 0) {
  const dir = process.argv[tlsDirIndex + 1];
  for (const name of ['trusted', 'self-signed', 'wrong-name']) {
    const server = https.createServer({
      cert: fs.readFileSync(path.join(dir, `${name}.pem`)),
      key: fs.readFileSync(path.join(dir, `${name}-key.pem`)),
    });
    graphqlServer(server);
    ports[name] = await listen(server);
  }
}

log({ ports });

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  const [cmd, tag] = line.trim().split(/\s+/);
  if (cmd === 'release' && held.has(tag)) {
    held.get(tag)();
    held.delete(tag);
  }
});
process.stdin.on('end', () => process.exit(0));
