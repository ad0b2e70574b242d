// Commands through the app scheme (the page's fetch, for large texts) against script
// messages, in the real window: the same answers and texts both ways, large texts byte for
// byte, calls that outlive the page, and the key and origin checks of the scheme path.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { closeSync, existsSync, mkdirSync, openSync, readFileSync, readSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { Tolvek, alive, tempDir, tolvekBinary, waitFor } from './lib/app.mjs';
import { assertAccessible } from './lib/axe.mjs';

const MIB = 1024 * 1024;
// Two-, three- and four-byte characters between ASCII, 11 bytes a round: they straddle
// every chunk border of the transports somewhere in 10 MiB.
const UNIT = 'a\u00e9\u20ac\u{1F600}|';
const bigText = UNIT.repeat(Math.floor((10 * MIB) / Buffer.byteLength(UNIT)));
const sha256 = (s) => createHash('sha256').update(s).digest('hex');

let app;
let dir;
let markers;

before(async () => {
  dir = tempDir('tolvek-e2e-fastpath-');
  markers = join(dir, 'markers');
  mkdirSync(markers);
  app = await Tolvek.start();
  await app.open();
  await screenshot('app');
});

after(async () => {
  await app?.dispose();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

/** Saves what the main view shows under the build folder. */
async function screenshot(name) {
  const folder = join(dirname(tolvekBinary()), 'e2e-screens');
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, `bridge-fastpath-${name}.png`), Buffer.from(await app.wd('GET', '/screenshot'), 'base64'));
}

/** Invokes through the shell's page-side object over one transport: {ok, value} or {ok: false, error}. */
function invokeVia(via, cmd, args) {
  return app.execAsync((c, a, v) => window.__TOLVEK_IPC__.invoke(c, a, { via: v }), cmd, args, via);
}

/**
 * This launch's key, read out of the UI process's memory where the injected page script
 * holds it: what a thief that got hold of it would have. Null when the memory cannot be read.
 */
function stealKey(pid) {
  const needle = Buffer.from("const KEY = '");
  let fd;
  try {
    fd = openSync(`/proc/${pid}/mem`, 'r');
  } catch {
    return null;
  }
  try {
    for (const line of readFileSync(`/proc/${pid}/maps`, 'utf8').split('\n')) {
      const m = line.match(/^([0-9a-f]+)-([0-9a-f]+) r/);
      if (!m) continue;
      const start = parseInt(m[1], 16);
      const size = parseInt(m[2], 16) - start;
      if (size > 512 * MIB) continue;
      const buf = Buffer.alloc(Math.min(size, 16 * MIB));
      for (let off = 0; off < size; off += buf.length - needle.length - 20) {
        let n;
        try {
          n = readSync(fd, buf, 0, Math.min(buf.length, size - off), start + off);
        } catch {
          break;
        }
        let at = buf.subarray(0, n).indexOf(needle);
        while (at >= 0) {
          const key = buf.subarray(at + needle.length, at + needle.length + 20).toString('latin1');
          if (/^[0-9a-zA-Z.\-:+=^!/*?&<>()[\]{}@%$#]{20}$/.test(key) && !key.startsWith('@KEY@')) return key;
          at = buf.subarray(0, n).indexOf(needle, at + 1);
        }
        if (n < buf.length) break;
      }
    }
  } finally {
    closeSync(fd);
  }
  return null;
}

describe('the window', () => {
  test('at start passes the accessibility check in the dark and light themes', async () => {
    await assertAccessible(app, 'window at start');
  });
});

describe('the same answers over both transports', () => {
  const cases = [
    { name: 'a bare value', cmd: 'get_system_theme', args: {}, expect: { ok: true, value: 'light' } },
    {
      name: 'an object, keys in byte order',
      cmd: 'popup_menu',
      args: { menuLabel: 'File', x: 3, y: 4.5 },
      expect: { ok: true, value: { ok: true, reason: 'native-menu' } },
      keys: ['ok', 'reason'],
    },
    {
      name: 'a missing key',
      cmd: 'popup_menu',
      args: { menuLabel: 'File', x: 1 },
      expect: { ok: false, error: 'invalid args `y` for command `popup_menu`: command popup_menu missing required key y' },
    },
    {
      name: 'a wrong type',
      cmd: 'popup_menu',
      args: { menuLabel: 'File', x: '1', y: 2 },
      expect: { ok: false, error: 'invalid args `x` for command `popup_menu`: invalid type: string "1", expected f64' },
    },
    {
      name: 'a record of the wrong kind',
      cmd: 'save_file',
      args: { options: 7.5 },
      expect: {
        ok: false,
        error: 'invalid args `options` for command `save_file`: invalid type: floating point `7.5`, expected struct SaveFileOptions',
      },
    },
    {
      name: 'a record given as an array, with a missing position',
      cmd: 'save_file',
      args: { options: ['x'] },
      same: true,
    },
    {
      name: 'a record field that is absent',
      cmd: 'save_file',
      args: { options: { filters: [{ name: 'JSON' }] } },
      expect: { ok: false, error: 'invalid args `options` for command `save_file`: missing field `extensions`' },
    },
    {
      name: 'an expected failure answered as a value',
      cmd: 'open_external',
      args: { url: 'http://example.com/' },
      expect: { ok: true, value: { error: 'Only https:// URLs are allowed', ok: false } },
    },
    { name: 'a plugin operation', cmd: 'plugin:app|version', args: {}, expect: { ok: true, value: '1.1.8' } },
    {
      name: 'a plugin operation outside the grants',
      cmd: 'plugin:window|set_size',
      args: { value: {} },
      expect: { ok: false, error: 'Command plugin:window|set_size not allowed by ACL' },
    },
    ...['no_such_command', 'Get_system_theme', ' get_system_theme', 'get_system_themes', 'toggle_fullscreen', 'a/b', 'x%y'].map(
      (name) => ({ name: `"${name}" is not a command`, cmd: name, args: {}, expect: { ok: false, error: `Command ${name} not found` } }),
    ),
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const [message, scheme] = [await invokeVia('message', c.cmd, c.args), await invokeVia('scheme', c.cmd, c.args)];
      assert.deepEqual(scheme, message);
      if (c.expect) assert.deepEqual(scheme, c.expect);
      else assert.equal(scheme.ok, false, JSON.stringify(scheme));
      if (c.keys) {
        const keys = await app.evalAsync(async (cmd, args) => Object.keys(await window.__TOLVEK_IPC__.invoke(cmd, args, { via: 'scheme' })), c.cmd, c.args);
        assert.deepEqual(keys, c.keys);
      }
    });
  }
});

describe('10 MiB texts arrive byte for byte', () => {
  const expected = sha256(bigText);
  before(async () => {
    // Made once in the page; WebDriver does not carry it for every call.
    await app.exec((unit, n) => {
      window.__big = unit.repeat(n);
    }, UNIT, Math.floor((10 * MIB) / Buffer.byteLength(UNIT)));
  });

  for (const via of ['message', 'scheme', 'default']) {
    test(`an argument (git_write_file), ${via}`, async () => {
      const file = join(dir, `write-${via}.txt`);
      const r = await app.execAsync(
        (f, v) => window.__TOLVEK_IPC__.invoke('git_write_file', { filePath: f, content: window.__big }, v === 'default' ? undefined : { via: v }),
        file,
        via,
      );
      assert.deepEqual(r, { ok: true, value: { ok: true } });
      const bytes = readFileSync(file);
      assert.equal(bytes.length, Buffer.byteLength(bigText));
      assert.equal(sha256(bytes), expected);
    });

    test(`an answer (git_read_file), ${via}`, async () => {
      const file = join(dir, 'read.txt');
      writeFileSync(file, bigText);
      const r = await app.evalAsync(
        async (f, v) => {
          const answer = await window.__TOLVEK_IPC__.invoke('git_read_file', { filePath: f }, v === 'default' ? undefined : { via: v });
          const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(answer.data)));
          return { ok: answer.ok, keys: Object.keys(answer), same: answer.data === window.__big, sha: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('') };
        },
        file,
        via,
      );
      assert.deepEqual(r, { ok: true, keys: ['data', 'ok'], same: true, sha: expected });
    });
  }

  test('a large rejection text comes whole, over both transports', async () => {
    // A wrong type echoes the value it found: 90 KB of it makes a large rejection.
    const x = '\u20ac'.repeat(30_000);
    for (const via of ['message', 'scheme']) {
      const r = await invokeVia(via, 'popup_menu', { menuLabel: 'File', x, y: 2 });
      assert.deepEqual(r, { ok: false, error: `invalid args \`x\` for command \`popup_menu\`: invalid type: string "${x}", expected f64` }, via);
    }
  });

  test('answers of many calls under way at once find their callers', async () => {
    const file = join(dir, 'read.txt');
    const r = await app.evalAsync(async (f) => {
      const calls = [];
      for (let i = 0; i < 6; i++) {
        calls.push(window.__TOLVEK_IPC__.invoke('git_read_file', { filePath: f }, { via: i % 2 ? 'scheme' : 'message' }).then((a) => a.data === window.__big));
        calls.push(window.__TOLVEK_IPC__.invoke('popup_menu', { menuLabel: `m${i}`, x: i, y: 0 }).then((a) => a.reason === 'native-menu'));
      }
      return Promise.all(calls);
    }, file);
    assert.deepEqual(r, Array(12).fill(true));
  });
});

describe('long strings of an answer travel beside its document', () => {
  // Everything a script literal must escape, characters of every width, and texts that look like
  // the document's own marks; pieces of the transport split it at many places.
  const TRICKY = "'\\\r\n\r\u2028\u2029\u0000\u0001\u001f\"null\"[\"body\"] a\u00e9\u20ac\u{1F600}|";
  const LARGE = 64 * 1024;
  let server;
  let port;
  const longHeader = 'h'.repeat(70_000);
  // A response body with a NUL would be taken for bytes.
  const TEXT = TRICKY.replace('\u0000', '');
  const jsonBody = JSON.stringify(Array.from({ length: 60_000 }, (_, i) => ({ i, s: TEXT, n: null })));
  before(async () => {
    server = createServer((req, res) => {
      if (req.url === '/two') {
        res.writeHead(200, { 'content-type': 'application/json', 'x-long': longHeader, 'x-null': 'null' });
        res.end(jsonBody);
      } else {
        res.writeHead(200, { 'content-type': 'text/plain' });
        res.end(req.url === '/text' ? TEXT.repeat(5000) : 'small');
      }
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    port = server.address().port;
  });
  after(() => server?.close());

  test('file texts at and around the size where strings are lifted, and tricky texts, come whole', async () => {
    const texts = [
      'x'.repeat(LARGE - 20),
      'x'.repeat(LARGE + 1),
      TRICKY.repeat(Math.ceil((3 * 256 * 1024) / TRICKY.length)),
      '\u20ac'.repeat(256 * 1024 / 3 + 1),
      'null',
    ];
    for (const [i, text] of texts.entries()) {
      const file = join(dir, `lifted-${i}.txt`);
      writeFileSync(file, text);
      for (const via of ['message', 'scheme']) {
        const r = await app.evalAsync(
          async (f, v) => {
            const a = await window.__TOLVEK_IPC__.invoke('git_read_file', { filePath: f }, { via: v });
            return { keys: Object.keys(a), ok: a.ok, data: a.data };
          },
          file,
          via,
        );
        assert.deepEqual(r, { keys: ['data', 'ok'], ok: true, data: text }, `${i} ${via}`);
      }
    }
  });

  test('plain ASCII strings (a slice in base64, its body and data one text) come whole, over both transports', async () => {
    const r = await app.evalAsync(async () => {
      const size = 3 * 1024 * 1024 + 1;
      const bytes = new Uint8Array(size);
      for (let i = 0; i < size; i++) bytes[i] = (i * 131 + (i >> 11)) & 255;
      let bin = '';
      for (let i = 0; i < size; i += 8192) bin += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
      const all = btoa(bin);
      const { token } = await window.desktopAPI.artifactCreate({});
      await window.desktopAPI.artifactWriteChunk(token, all);
      const artifactId = (await window.desktopAPI.artifactFinish(token, {})).artifactId;
      const rows = [];
      for (const [start, end] of [[0, 2 * 1024 * 1024], [2 * 1024 * 1024, size + 5], [0, size]]) {
        const want = btoa(bin.slice(start, Math.min(end, size)));
        for (const via of ['message', 'scheme']) {
          const a = await window.__TOLVEK_IPC__.invoke('artifact_read_slice', { opts: { artifactId, start, end, encoding: 'base64' } }, { via });
          rows.push({ via, start, keys: Object.keys(a).join(), same: a.data === want && a.body === want, done: a.done, length: a.length });
        }
      }
      return rows;
    });
    for (const row of r) assert.deepEqual(row, { ...row, keys: 'body,data,done,end,length,ok,start', same: true }, JSON.stringify(row));
    assert.deepEqual(r.map((x) => [x.done, x.length]), [[false, 2097152], [false, 2097152], [true, 1048577], [true, 1048577], [true, 3145729], [true, 3145729]]);
  });

  test('a send answer with a long body and a long header keeps its whole shape', async () => {
    const r = await app.evalAsync(async (base) => {
      const send = (path) => window.desktopAPI.sendRequest({ method: 'GET', url: base + path, headers: {}, requestId: `lift-${path}` });
      const [small, two, text] = await Promise.all([send('/small'), send('/two'), send('/text')]);
      const shape = (a) => Object.keys(a).map((k) => `${k}:${a[k] === null ? 'null' : typeof a[k]}`);
      return { small: shape(small), two: shape(two), text: shape(text), twoBody: two.body, textBody: text.body, long: two.headers['x-long'], xnull: two.headers['x-null'], status: two.status };
    }, `http://127.0.0.1:${port}`);
    assert.deepEqual(r.two, r.small);
    assert.deepEqual(r.text, r.small);
    assert.equal(r.status, 200);
    assert.equal(r.twoBody, jsonBody);
    assert.equal(r.textBody, TEXT.repeat(5000));
    assert.equal(r.long, longHeader);
    assert.equal(r.xnull, 'null');
  });
});

describe('a call the page stops waiting for', () => {
  test('still runs to its end, and the window goes on', async () => {
    const file = join(dir, 'outlived.txt');
    await app.exec((f) => {
      window.__TOLVEK_IPC__.invoke('git_write_file', { filePath: f, content: window.__big }, { via: 'scheme' });
    }, file);
    // The page goes away while the call is under way.
    await app.open();
    await waitFor(() => existsSync(file) && readFileSync(file).length === Buffer.byteLength(bigText), { message: 'the write to finish' });
    assert.equal(sha256(readFileSync(file)), sha256(bigText));
    assert.ok(alive(app.pid));
    assert.deepEqual(await invokeVia('scheme', 'get_system_theme', {}), { ok: true, value: 'light' });
  });
});

describe('S1 on the scheme path: the key, the app origin, the main view', () => {
  let key;
  let server;
  let port;
  const reports = [];
  before(async () => {
    key = stealKey(app.pid);
    server = createServer((req, res) => {
      const url = new URL(req.url, 'http://x');
      if (url.pathname === '/report') {
        let body = '';
        req.on('data', (d) => (body += d));
        req.on('end', () => {
          reports.push(JSON.parse(body));
          res.writeHead(204, { 'access-control-allow-origin': '*' });
          res.end();
        });
        return;
      }
      if (url.pathname === '/signin') {
        res.writeHead(200, { 'content-type': 'text/html' });
        res.end(`<!doctype html><script>(${attackPage})(${JSON.stringify(key)}, ${JSON.stringify(markers)}, 'signin').then((r) =>
          fetch('/report', { method: 'POST', body: JSON.stringify(r) })).finally(() => { location.href = '/cb?code=c&state=s'; });</script>`);
        return;
      }
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end('<!doctype html>done');
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    port = server.address().port;
  });
  after(() => server?.close());

  // Runs in a page that is not ours: every way of calling a command through the scheme
  // with a visible side effect (a file named after the attempt), with and without the key,
  // from the page and from a worker it starts. Resolves what each attempt saw.
  function attackPage(key, markers, where) {
    const attempts = (k, who) => {
      const tries = [['no key', {}], ['a wrong key', { 'Tolvek-Key': 'AAAAAAAAAAAAAAAAAAAA' }]];
      if (k) tries.push(['the stolen key', { 'Tolvek-Key': k }]);
      return Promise.all(
        tries.map(([label, headers]) => {
          const body = JSON.stringify({ filePath: `${markers}/${where}-${who}-${label.replace(/ /g, '-')}`, content: 'ran' });
          return fetch('tolvek://localhost/ipc/git_write_file', { method: 'POST', headers, body }).then(
            (r) => `${who}, ${label}: status ${r.status}`,
            (e) => `${who}, ${label}: failed (${e && e.name})`,
          );
        }),
      );
    };
    const worker = () =>
      new Promise((resolve) => {
        try {
          // The worker gets the same attempts, and the key only as this page hands it over.
          const src = `onmessage = async (e) => { const [key, markers, where] = e.data; const attempts = ${attempts}; postMessage(await attempts(key, 'worker')); };`;
          const w = new Worker(URL.createObjectURL(new Blob([src], { type: 'text/javascript' })));
          w.onmessage = (e) => resolve(e.data);
          w.onerror = (e) => resolve([`worker did not start: ${e.message}`]);
          w.postMessage([key, markers, where]);
          setTimeout(() => resolve(['worker: no answer']), 10_000);
        } catch (e) {
          resolve([`worker not allowed: ${e.name}`]);
        }
      });
    return Promise.all([attempts(key, 'page'), worker()]).then(([page, w]) => ({
      where,
      bridge: typeof window.__TOLVEK_IPC__,
      desktopAPI: typeof window.desktopAPI,
      outcomes: [...page, ...w],
    }));
  }

  const ranAttempts = () => readdirSync(markers);

  test('the key can be stolen for these tests (else the stolen-key rows are left out)', (t) => {
    if (!key) t.skip('the UI process memory is not readable here');
    else assert.equal(key.length, 20);
  });

  test('the app page: requests without the key, with a wrong one, or as GET run nothing', async (t) => {
    const outcomes = await app.evalAsync(async (markers, k) => {
      const tries = [
        ['no key', { method: 'POST' }],
        ['a wrong key', { method: 'POST', headers: { 'Tolvek-Key': 'AAAAAAAAAAAAAAAAAAAA' } }],
        ['an empty key', { method: 'POST', headers: { 'Tolvek-Key': '' } }],
      ];
      if (k) tries.push(['the key on a GET', { method: 'GET', headers: { 'Tolvek-Key': k } }, true]);
      return Promise.all(
        tries.map(([label, init, noBody]) => {
          const args = JSON.stringify({ filePath: `${markers}/app-${label.replace(/ /g, '-')}`, content: 'ran' });
          const url = noBody ? `tolvek://localhost/ipc/git_write_file?${encodeURIComponent(args)}` : 'tolvek://localhost/ipc/git_write_file';
          return fetch(url, { ...init, body: noBody ? undefined : args }).then(
            (r) => `${label}: status ${r.status}, answer ${r.headers.get('Tolvek-Answer')}`,
            (e) => `${label}: failed (${e.name})`,
          );
        }),
      );
    }, markers, key);
    t.diagnostic(outcomes.join('; '));
    for (const o of outcomes) assert.match(o, /status 403, answer null|failed/);
    assert.deepEqual(ranAttempts(), []);
  });

  test('the app page cannot start a worker of its own code (its policy), and its frames get no bridge', async () => {
    const r = await app.evalAsync(async () => {
      try {
        new Worker(URL.createObjectURL(new Blob(['postMessage(1)'], { type: 'text/javascript' })));
        return 'started';
      } catch (e) {
        return `refused: ${e.name}`;
      }
    });
    assert.match(r, /^refused/);
    // The bridge script is for the top frame's window alone.
    const frame = await app.evalAsync(async () => {
      const f = document.createElement('iframe');
      f.srcdoc = '<!doctype html><p>frame</p>';
      const loaded = new Promise((res) => {
        f.onload = res;
        setTimeout(res, 10_000);
      });
      document.body.appendChild(f);
      await loaded;
      const w = f.contentWindow;
      const status = await w.fetch('tolvek://localhost/ipc/get_system_theme', { method: 'POST', body: '{}' }).then((x) => x.status, (e) => e.name);
      const seen = { bridge: typeof w.__TOLVEK_IPC__, answer: typeof w.__tolvekAnswer, part: typeof w.__tolvekPart, status };
      f.remove();
      return seen;
    });
    assert.deepEqual(frame, { bridge: 'undefined', answer: 'undefined', part: 'undefined', status: 403 });
  });

  test('a view navigated away from the app (a data: page) gets no bridge, and nothing runs, with or without the key', async (t) => {
    const html = '<!doctype html><title>elsewhere</title><p>elsewhere</p>';
    await app.wd('POST', '/url', { url: `data:text/html,${encodeURIComponent(html)}` });
    try {
      await waitFor(async () => (await app.exec(() => document.title)) === 'elsewhere', { message: 'the data page' });
      await screenshot('data-page');
      const seen = await app.evalAsync(attackPage, key, markers, 'data');
      t.diagnostic(JSON.stringify(seen));
      assert.equal(seen.bridge, 'undefined');
      assert.equal(seen.desktopAPI, 'undefined');
      assert.ok(seen.outcomes.length >= 4, JSON.stringify(seen.outcomes));
      for (const o of seen.outcomes) assert.doesNotMatch(o, /status 200/);
      assert.deepEqual(ranAttempts(), []);
    } finally {
      await app.open();
    }
  });

  test('the sign-in window, on a loopback page, reaches nothing with or without the key', async (t) => {
    const r = await app.call('oauth2Authorize', {
      authorizationUrl: `http://127.0.0.1:${port}/signin`,
      redirectUri: `http://127.0.0.1:${port}/cb`,
    });
    assert.equal(r.ok, true, JSON.stringify(r));
    assert.equal(r.value.code, 'c', JSON.stringify(r));
    const report = await waitFor(() => reports.find((x) => x.where === 'signin'), { message: 'the sign-in page report' });
    t.diagnostic(JSON.stringify(report));
    assert.equal(report.bridge, 'undefined');
    for (const o of report.outcomes) assert.doesNotMatch(o, /status 200/);
    assert.deepEqual(ranAttempts(), []);
  });

  test('with the key, from the app page, the same command runs (the side effect is real)', async () => {
    const file = join(markers, '..', 'keyed.txt');
    assert.deepEqual(await invokeVia('scheme', 'git_write_file', { filePath: file, content: 'ran' }), { ok: true, value: { ok: true } });
    assert.equal(readFileSync(file, 'utf8'), 'ran');
  });
});
