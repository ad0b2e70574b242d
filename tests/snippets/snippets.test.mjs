// Runs every generated snippet with its real toolchain against a loopback echo server and checks
// what the server received, byte for byte. Hostile request texts must arrive unchanged and never
// run as commands (no marker file appears).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadGenerators } from './build-generators.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const peers = join(here, '..', 'peers', 'node_modules');
const work = mkdtempSync(join(tmpdir(), 'tolvek-snippet-run-'));
const MARKER = join(work, 'MARKER');
const PYTHON = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
const JARS = ['/usr/share/java/okhttp.jar', '/usr/share/java/okio.jar'];

let gen;
let server;
let port;
let received = [];

before(async () => {
  gen = await loadGenerators();
  server = createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      received.push({ method: req.method, url: req.url, headers: req.headers, body: Buffer.concat(chunks) });
      res.writeHead(200, { 'content-type': 'text/plain' });
      res.end('echo-ok');
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  port = server.address().port;
  // The Axios snippet imports 'axios' by name: give its folder the test peers.
  mkdirSync(join(work, 'axios'));
  symlinkSync(peers, join(work, 'axios', 'node_modules'));
});

after(() => {
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

const run = (cmd, args, opts = {}) =>
  new Promise((resolve, reject) => {
    execFile(cmd, args, { timeout: 60_000, maxBuffer: 8 << 20, ...opts }, (err, stdout, stderr) => {
      if (err) reject(new Error(`${cmd} ${args.join(' ')} failed: ${err.message}\n${stderr}`));
      else resolve(stdout);
    });
  });

let seq = 0;
/** Runs one snippet; returns its stdout. */
async function runSnippet(value, code) {
  const dir = join(work, `s${++seq}`);
  mkdirSync(dir);
  switch (value) {
    case 'shell-cURL':
      return run('sh', ['-c', code + ' --silent --show-error'], { cwd: dir });
    case 'javascript-Fetch': {
      // The snippet's promise is awaited so its request finishes before the process ends.
      writeFileSync(join(dir, 'main.mjs'), `const r = await ${code.replace(/;$/, '')};\nconsole.log(await r.text());\n`);
      return run(process.execPath, [join(dir, 'main.mjs')], { cwd: dir });
    }
    case 'javascript-Axios': {
      const file = join(work, 'axios', `s${seq}.mjs`);
      writeFileSync(file, code + '\n');
      return run(process.execPath, [file], { cwd: join(work, 'axios') });
    }
    case 'python-Requests':
      writeFileSync(join(dir, 'main.py'), code + '\n');
      return run(PYTHON, [join(dir, 'main.py')], { cwd: dir });
    case 'node-HTTP':
      writeFileSync(join(dir, 'main.cjs'), code + '\n');
      return run(process.execPath, [join(dir, 'main.cjs')], { cwd: dir });
    case 'php-cURL':
      writeFileSync(join(dir, 'main.php'), code + '\n');
      return run('php', [join(dir, 'main.php')], { cwd: dir });
    case 'java-OkHTTP': {
      // The snippet is statements after imports: wrap them in a class.
      const lines = code.split('\n');
      const imports = lines.filter((l) => l.startsWith('import '));
      const rest = lines.filter((l) => !l.startsWith('import '));
      writeFileSync(join(dir, 'Main.java'), `${imports.join('\n')}\n\npublic class Main {\n  public static void main(String[] args) throws Exception {\n${rest.join('\n')}\n  }\n}\n`);
      await run('javac', ['-encoding', 'UTF-8', '-cp', JARS.join(':'), 'Main.java'], { cwd: dir });
      return run('java', ['-Dfile.encoding=UTF-8', '-cp', ['.', ...JARS].join(':'), 'Main'], { cwd: dir });
    }
    default:
      throw new Error('no runner for ' + value);
  }
}

const RUNNABLE = ['shell-cURL', 'javascript-Fetch', 'javascript-Axios', 'python-Requests', 'node-HTTP', 'php-cURL', 'java-OkHTTP'];
const kv = (key, value) => ({ id: key, key, value, enabled: true });

function snippetsFor(request) {
  const list = gen.generateCodeSnippets({ request, includesAutoHeader: false, resolveOptions: { globalVariables: [] }, autoHeaderSettings: {} });
  assert.equal(list.length, 8, 'all eight generators answer');
  return Object.fromEntries(list.map((s) => [gen.snippetValue(s), s.code]));
}

// Texts a shell, an interpolating string or an escape sequence would change or run.
const HOSTILE = [
  ['single quotes', "it's 'quoted' ''"],
  ['command substitution', `$(touch ${MARKER})`],
  ['backticks', `\`touch ${MARKER}\``],
  ['backslashes and escapes', 'a\\b \\\\ \\n \\t \\\' \\" \\u0041 \\x41 \\'],
  ['new lines', 'line1\nline2\r\nline3\n'],
  ['interpolation', '$HOME ${HOME} #{x} {$x} $x %s %d "double" \'single\''],
  ['non-ASCII text', 'é ü ☃ 😀 中文'],
  ['a body starting with @', `@${MARKER}`],
];

// Header values cannot carry line breaks; everything else goes in a header too.
const headerValue = (text) => text.replace(/[\r\n]+/g, ' ').trim();

describe('snippets against a loopback echo server', () => {
  for (const [name, text] of HOSTILE) {
    describe(name, () => {
      for (const value of RUNNABLE) {
        it(value, async () => {
          const probe = headerValue(text);
          // Node's header check refuses non-Latin-1 values; keep those in the body only.
          const headerOk = !/[^\x00-\xff]/.test(probe);
          const request = {
            id: 'r',
            name: 'r',
            method: 'POST',
            url: `http://127.0.0.1:${port}/echo/${encodeURIComponent(name)}/$(x)'`,
            params: [kv('q', text)],
            headers: headerOk ? [kv('X-Probe', probe)] : [],
            body: { type: 'raw', subType: 'text', content: text },
          };
          const code = snippetsFor(request)[value];
          received = [];
          const out = await runSnippet(value, code);
          assert.ok(!existsSync(MARKER), 'no command from the request ran');
          assert.equal(received.length, 1, `one request reached the server; output: ${out}`);
          const got = received[0];
          assert.equal(got.method, 'POST');
          const want = new URL(request.url);
          want.search = '?' + new URLSearchParams({ q: text }).toString();
          assert.equal(decodeURIComponent(got.url.replace(/\+/g, ' ')), decodeURIComponent((want.pathname + want.search).replace(/\+/g, ' ')), 'path and query');
          if (headerOk) assert.equal(Buffer.from(got.headers['x-probe'] ?? '', 'latin1').toString(/[^\x00-\x7f]/.test(probe) ? 'utf8' : 'latin1'), probe, 'header value');
          assert.deepEqual([...got.body], [...Buffer.from(text, 'utf8')], 'exact body bytes');
        });
      }
    });
  }

  describe('methods, auth and JSON bodies', () => {
    const cases = [
      ['GET without body', { method: 'GET' }, (g) => assert.equal(g.body.length, 0)],
      ['DELETE without body', { method: 'DELETE' }, (g) => assert.equal(g.method, 'DELETE')],
      ['PUT with a JSON body and bearer auth', {
        method: 'PUT',
        auth: { type: 'bearer', bearer: { token: "t'o$k`en" } },
        body: { type: 'raw', subType: 'json', content: '{"a":[1,true,null],"s":"it\'s \\"q\\" $x"}' },
      }, (g) => {
        assert.equal(g.method, 'PUT');
        assert.equal(g.headers.authorization, "Bearer t'o$k`en");
        assert.deepEqual(JSON.parse(g.body.toString('utf8')), { a: [1, true, null], s: 'it\'s "q" $x' });
      }],
      ['PATCH with basic auth', { method: 'PATCH', auth: { type: 'basic', basic: { username: 'ann', password: "p'w$(x)" } }, body: { type: 'raw', subType: 'text', content: 'x' } }, (g) => {
        assert.equal(g.method, 'PATCH');
        assert.equal(Buffer.from(g.headers.authorization.replace('Basic ', ''), 'base64').toString(), "ann:p'w$(x)");
      }],
    ];
    for (const [name, fields, check] of cases) {
      for (const value of RUNNABLE) {
        it(`${name}: ${value}`, async () => {
          const request = { id: 'r', name: 'r', url: `http://127.0.0.1:${port}/m`, params: [], headers: [], body: { type: 'none' }, ...fields };
          received = [];
          await runSnippet(value, snippetsFor(request)[value]);
          assert.equal(received.length, 1);
          check(received[0]);
        });
      }
    }
  });

  it('Dart: request texts are inert string literals', () => {
    const text = "it's $HOME ${x} \\ \"q\"\nnext";
    const code = snippetsFor({
      id: 'r', name: 'r', method: 'PUT', url: `http://127.0.0.1:${port}/d/$x'`, params: [], headers: [kv('X-A', "a'$b")],
      body: { type: 'raw', subType: 'text', content: text },
    })['dart-HTTP'];
    assert.ok(code.includes(`Uri.parse('http://127.0.0.1:${port}/d/\\$x\\'')`), code);
    assert.ok(code.includes('final body = "it\'s \\$HOME \\${x} \\\\ \\"q\\"\\nnext";'), code);
    assert.ok(code.includes('"X-A": "a\'\\$b"'), code);
    assert.ok(code.includes("http.Request('PUT', uri)"), code);
    // No unescaped $ is left anywhere in a string literal.
    for (const line of code.split('\n')) assert.ok(!/[^\\]\$(?![a-z]*\()/.test(line.replace(/\\\\/g, '')), line);
  });
});
