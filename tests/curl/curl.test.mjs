// Pasted cURL commands against curl itself. Each command line runs twice against one loopback
// server that records the raw request: once as bash parses it with the real curl, once through the
// page's own path (the URL bar's paste step on the page's store, the send routine with the page's
// composer, and the real native engine behind the bridge, in send_tool). Method, path and query
// bytes, the Cookie header and the body bytes must match, except where a named rule of the parser
// says otherwise; such a difference must then really show, so the list stays true.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { execFile, spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadPageBundle } from '../lib/pageBundle.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const SEND_TOOL = process.env.TOLVEK_SEND_TOOL;
const CURL = process.env.TOLVEK_CURL || 'curl';

// Where Tolvek sends something else than curl by the parser's rules (and the composition's that
// follow them). Each is a decision.
const RULE = {
  getKeepsData: '-G does not move the data into the query: it stays the body',
  noScheme: 'an address without http:// or https:// gives an empty URL: nothing is sent',
  sevenMethods: 'a method outside the seven is sent as GET',
  urlencodeLast: 'the --data-urlencode values come after all the other data values',
  emptyDropped: 'empty data values are dropped',
  filesUnread: 'the parser never reads a file: "@file" stays text, a cookie file is left out',
  formEncoder: "form pairs are decoded, trimmed and sent by Tolvek's form encoder, which escapes \"~\" and keeps \"*\"",
  jsonCompacted: 'a JSON body is sent compacted',
  nulKept: "a NUL in $'…' is kept, where bash cuts the word there",
  badUtf8: "a byte of $'…' that is no UTF-8 is sent as U+FFFD, where curl sends the byte",
};

// Differences the comparison found in what the composition does with a parsed request; kept as
// they are for now, each listed so that a change shows.
const FOUND = {
  plusInQuery: 'a "+" in a query is sent as %2B and a quote as %27 (curl sends both raw)',
  hexCase: 'a non-ASCII path is escaped in upper-case hex, curl writes lower-case: the same address',
  multipartEnd: "Tolvek's multipart body ends at the closing boundary, curl's with a CRLF after it",
};

// ORIGIN becomes http://127.0.0.1:<port>, HOSTPORT 127.0.0.1:<port>. The files named here exist in
// the folder curl runs in; the parser never reads them.
const CASES = [
  {
    name: "a browser's copy: $'…' JSON with apostrophes and a non-ASCII character, cookies as -b",
    cmd: String.raw`curl 'ORIGIN/api/messages?draft=1' \
  -H 'accept: application/json, text/plain, */*' \
  -H 'content-type: application/json' \
  -b 'session=abc123; theme=dark' \
  --data-raw $'{"text":"It\'s O\'Brien\'s turn","city":"Zürich"}' \
  --compressed`,
  },
  {
    name: "a copy writing UTF-8 as \\x bytes and control characters as \\u, with -H 'Cookie: …'",
    cmd: String.raw`curl 'ORIGIN/notes' -X PUT -H 'Content-Type: application/json' -H 'Cookie: a=1; b=2' --data-raw $'{"name":"Ren\xc3\xa9e","note":"line\u000aone","q":"it\'s"}'`,
  },
  {
    name: "every escape class of $'…' in a text body",
    cmd: String.raw`curl ORIGIN/echo -H 'Content-Type: text/plain' --data-binary $'a\nb\r\n\tc \\ \" \? \a\b\e\f\v \x41\x4z \101\60 \u00e9 \U0001F600 \303\251 \cA\c? \z'`,
  },
  {
    name: "$'…' in the URL and in a header",
    cmd: String.raw`curl $'ORIGIN/p\x61th?q=\x31' -H $'X-Note: it\'s' -b $'a=\x31'`,
  },
  {
    name: "a non-ASCII path in $'…'",
    cmd: String.raw`curl $'ORIGIN/caf\xc3\xa9'`,
    differs: { target: FOUND.hexCase },
  },
  {
    name: 'the documentation example of --data-urlencode, with a phone number',
    cmd: String.raw`curl -X POST ORIGIN/2010-04-01/Accounts/AC123/Messages.json \
  --data-urlencode "Body=Hi there & welcome!" \
  --data-urlencode "To=+15558675310" \
  -u AC123:token`,
  },
  {
    name: 'the four forms of --data-urlencode beside -d',
    cmd: String.raw`curl ORIGIN/form -d 'a=1' --data-urlencode 'plain text & more' --data-urlencode '=x y' --data-urlencode 'n=v w/é' --data-urlencode 'f@upload.txt'`,
    differs: { body: RULE.filesUnread },
  },
  {
    name: '--data-urlencode before -d',
    cmd: String.raw`curl ORIGIN/form --data-urlencode 'q=one two' -d 'page=2'`,
    differs: { body: RULE.urlencodeLast },
  },
  {
    name: 'a form with a typed Content-Type: the pairs keep their values',
    cmd: String.raw`curl ORIGIN/form -H 'Content-Type: application/x-www-form-urlencoded' -d 'n=1' --data-urlencode 'msg=Hi & bye!'`,
  },
  {
    name: '-b twice and a cookie file',
    cmd: String.raw`curl ORIGIN/c -b 'a=1' -b 'b=2; c=3' -b cookies.txt`,
    differs: { cookie: RULE.filesUnread },
  },
  {
    name: '-b with the command\'s own Cookie header',
    cmd: String.raw`curl ORIGIN/c -b 'a=1' -H 'cookie: x=9'`,
  },
  {
    name: '-G with data',
    cmd: String.raw`curl -G ORIGIN/search --data-urlencode 'q=one two' -d 'page=2'`,
    differs: { target: RULE.getKeepsData, body: RULE.getKeepsData },
  },
  {
    name: 'an address without a scheme',
    cmd: String.raw`curl HOSTPORT/plain -H 'X-A: 1'`,
    differs: { method: RULE.noScheme, target: RULE.noScheme, cookie: RULE.noScheme, body: RULE.noScheme },
  },
  {
    name: '-I is HEAD',
    cmd: String.raw`curl -I ORIGIN/h`,
  },
  {
    name: 'a method outside the seven',
    cmd: String.raw`curl -X PURGE ORIGIN/cache`,
    differs: { method: RULE.sevenMethods },
  },
  {
    name: 'an empty -d beside another',
    cmd: String.raw`curl ORIGIN/e -d '' -d 'a=1'`,
    differs: { body: RULE.emptyDropped },
  },
  {
    name: 'form data from -d whose values hold characters the form encoder writes otherwise',
    cmd: String.raw`curl ORIGIN/f -d 'a=x*y~z' -d 'b=%7e%21'`,
    differs: { body: RULE.formEncoder },
  },
  {
    name: 'form data from -d with a plus',
    cmd: String.raw`curl ORIGIN/f -d 'q=a+b' -d 'x=1'`,
  },
  {
    name: 'a query with escapes, a plus and a quote',
    cmd: String.raw`curl "ORIGIN/s?q=caf%C3%A9&r=a+b&s=it's"`,
    differs: { target: FOUND.plusInQuery },
  },
  {
    name: 'a pretty-printed JSON body',
    cmd: String.raw`curl ORIGIN/j --json $'{\n  "a": 1,\n  "b": "x y"\n}'`,
    differs: { body: RULE.jsonCompacted },
  },
  {
    name: "-F with $'…'",
    cmd: String.raw`curl ORIGIN/up -F 'who=O'"'"'Brien' -F $'note=caf\u00e9 au lait'`,
    differs: { body: FOUND.multipartEnd },
  },
  {
    name: "a NUL in $'…'",
    cmd: String.raw`curl ORIGIN/n -H 'Content-Type: text/plain' --data-raw $'a\x00b'`,
    differs: { body: RULE.nulKept },
  },
  {
    name: "a byte of $'…' that is no UTF-8",
    cmd: String.raw`curl ORIGIN/n -H 'Content-Type: text/plain' --data-raw $'a\xffb'`,
    differs: { body: RULE.badUtf8 },
  },
];

// --- a loopback server that records each request as it arrived ----------------------------------

/** The body of a chunked message, or null while it is incomplete. */
function dechunk(bytes) {
  const parts = [];
  let at = 0;
  for (;;) {
    const eol = bytes.indexOf('\r\n', at);
    if (eol < 0) return null;
    const size = parseInt(bytes.subarray(at, eol).toString('latin1'), 16);
    if (size === 0) return bytes.indexOf('\r\n\r\n', eol - 2) < 0 ? null : Buffer.concat(parts);
    if (bytes.length < eol + 2 + size + 2) return null;
    parts.push(bytes.subarray(eol + 2, eol + 2 + size));
    at = eol + 2 + size + 2;
  }
}

function recordingServer() {
  const seen = [];
  const server = net.createServer((socket) => {
    let buf = Buffer.alloc(0);
    let continued = false;
    const onData = (chunk) => {
      buf = Buffer.concat([buf, chunk]);
      const end = buf.indexOf('\r\n\r\n');
      if (end < 0) return;
      const [line, ...fields] = buf.subarray(0, end).toString('latin1').split('\r\n');
      const headers = fields.map((f) => [f.slice(0, f.indexOf(':')).trim().toLowerCase(), f.slice(f.indexOf(':') + 1).trim()]);
      const header = (name) => headers.find(([k]) => k === name)?.[1] ?? '';
      if (!continued && /100-continue/i.test(header('expect'))) {
        continued = true;
        socket.write('HTTP/1.1 100 Continue\r\n\r\n');
      }
      const rest = buf.subarray(end + 4);
      let body;
      if (/chunked/i.test(header('transfer-encoding'))) {
        body = dechunk(rest);
        if (!body) return;
      } else {
        const length = Number(header('content-length') || 0);
        if (rest.length < length) return;
        body = rest.subarray(0, length);
      }
      socket.off('data', onData);
      const [method, target] = line.split(' ');
      seen.push({ method, target: Buffer.from(target, 'latin1'), headers, body: Buffer.from(body) });
      socket.end('HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok');
    };
    socket.on('data', onData);
    socket.on('error', () => {});
  });
  return { server, seen };
}

// --- the two senders ----------------------------------------------------------------------------

/** The native engine behind the bridge: send_tool answers each payload line with one result line. */
function nativeBridge(dataDir) {
  const child = spawn(SEND_TOOL, [], { stdio: ['pipe', 'pipe', 'inherit'], env: { ...process.env, XDG_DATA_HOME: dataDir } });
  const waiting = [];
  createInterface({ input: child.stdout }).on('line', (line) => waiting.shift()?.(JSON.parse(line)));
  const exited = new Promise((resolve) => child.on('exit', resolve));
  return {
    sendRequest: (payload) =>
      new Promise((resolve, reject) => {
        waiting.push((r) => (r.resolved ? resolve(r.value) : reject(new Error(r.error))));
        child.stdin.write(JSON.stringify(payload) + '\n');
      }),
    cancelRequest: async () => ({ ok: true }),
    close: () => {
      child.stdin.end();
      return exited;
    },
  };
}

const runBash = (script, cwd) =>
  new Promise((resolve) => {
    execFile('bash', ['-c', script], { cwd, timeout: 30_000, env: { ...process.env, LC_ALL: 'C.UTF-8', TOLVEK_CURL: CURL } }, (err, _out, stderr) =>
      resolve({ code: err ? (err.code ?? 1) : 0, stderr }),
    );
  });

/** What the real curl sends for the command as bash reads it (its answer thrown away). */
async function sendWithCurl(text, cwd) {
  const shim = 'curl() { command "$TOLVEK_CURL" -sS -o /dev/null --max-time 10 "$@"; }\n';
  return runBash(shim + text, cwd);
}

/** What Tolvek sends for the same text pasted into a new tab's URL field and sent. */
async function sendWithTolvek(page, bridge, text) {
  const store = page.createAppStore();
  store.dispatch(page.openTabNew(page.newHttpRequest()));
  const tabId = store.getState().tabs.activeTabId;
  page.pasteCurlIntoTab(store.dispatch, tabId, text);
  const request = store.getState().tabs.tabsById[tabId].request;
  const services = { bridge, clock: { now: () => Date.now() }, random: page.platformRandom, readVaultSecret: async () => null };
  const composer = page.pageComposer(store, services);
  const { response } = await page.sendPreparedRequest(page.storeSendDeps(store, bridge, composer), request, null, tabId);
  return response;
}

// --- what is compared ---------------------------------------------------------------------------

const boundaryOf = (r) => /boundary=("?)([^";]+)\1/i.exec(r.headers.find(([k]) => k === 'content-type')?.[1] ?? '')?.[2];

/** The compared fields of one recorded request (none when nothing arrived). */
function fields(r) {
  if (!r) return { method: null, target: null, cookie: null, body: null };
  let body = r.body.toString('latin1');
  const boundary = boundaryOf(r);
  if (boundary) body = body.split(boundary).join('BOUNDARY');
  return {
    method: r.method,
    target: r.target.toString('latin1'),
    cookie: JSON.stringify(r.headers.filter(([k]) => k === 'cookie').map(([, v]) => v)),
    body,
  };
}

// --- the run ------------------------------------------------------------------------------------

describe('pasted cURL commands against curl itself', () => {
  let page;
  let bridge;
  let recorder;
  let port;
  let dir;
  before(async () => {
    assert.ok(SEND_TOOL, 'TOLVEK_SEND_TOOL names the native send tool');
    page = await loadPageBundle(join(here, 'entry.ts'));
    dir = mkdtempSync(join(tmpdir(), 'tolvek-curl-'));
    writeFileSync(join(dir, 'upload.txt'), 'file & contents\n');
    writeFileSync(join(dir, 'cookies.txt'), '127.0.0.1\tFALSE\t/\tFALSE\t0\tfromfile\tyes\n');
    bridge = nativeBridge(dir);
    recorder = recordingServer();
    port = await new Promise((resolve) => recorder.server.listen(0, '127.0.0.1', () => resolve(recorder.server.address().port)));
  });
  after(async () => {
    await bridge?.close();
    recorder?.server.close();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  for (const c of CASES) {
    test(c.name, async (t) => {
      const text = c.cmd.replaceAll('ORIGIN', `http://127.0.0.1:${port}`).replaceAll('HOSTPORT', `127.0.0.1:${port}`);
      const before = recorder.seen.length;
      const ran = await sendWithCurl(text, dir);
      assert.equal(ran.code, 0, `curl failed: ${ran.stderr}`);
      assert.equal(recorder.seen.length, before + 1, 'curl sent one request');
      const fromCurl = fields(recorder.seen.at(-1));

      const response = await sendWithTolvek(page, bridge, text);
      const arrived = recorder.seen.length - before - 1;
      assert.ok(arrived <= 1, 'Tolvek sent at most one request');
      if (arrived) assert.equal(response.status, 200, JSON.stringify(response.body));
      const fromTolvek = fields(arrived ? recorder.seen.at(-1) : null);

      const differs = c.differs ?? {};
      for (const field of ['method', 'target', 'cookie', 'body']) {
        if (differs[field]) {
          assert.notEqual(fromTolvek[field], fromCurl[field], `the ${field} is expected to differ (${differs[field]}), but is the same`);
          t.diagnostic(`${field} differs: ${differs[field]}\n  curl:   ${JSON.stringify(fromCurl[field])}\n  Tolvek: ${JSON.stringify(fromTolvek[field])}`);
        } else {
          assert.equal(fromTolvek[field], fromCurl[field], `the ${field}`);
        }
      }
    });
  }
});
