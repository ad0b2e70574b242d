// Collections in the v2.1 format, written by hand and first run by newman against a loopback echo
// server (which proves them legal and shows what each request means), then read by the page's importer.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadBundle } from './lib/bundle.mjs';
import { runPeer } from './lib/peers.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const fixture = join(here, 'fixtures', 'shop.postman_collection.json');
const m = await loadBundle();

/** Answers every request with what it received. */
async function echoServer() {
  const server = createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      res.setHeader('content-type', 'application/json');
      res.end(JSON.stringify({ method: req.method, url: req.url, headers: req.headers, body: Buffer.concat(chunks).toString() }));
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return server;
}

test('newman runs the hand-written collection against loopback with every check passing', async () => {
  const server = await echoServer();
  const reportDir = mkdtempSync(join(tmpdir(), 'tolvek-newman-'));
  try {
    const report = join(reportDir, 'report.json');
    const r = await runPeer('newman', [
      'run', fixture,
      '--env-var', `baseUrl=http://127.0.0.1:${server.address().port}`,
      '--reporters', 'cli,json', '--reporter-json-export', report, '--color', 'off',
    ]);
    assert.equal(r.code, 0, r.stdout + r.stderr);
    const { run } = JSON.parse(readFileSync(report, 'utf8'));
    assert.equal(run.stats.requests.total, 5);
    assert.equal(run.stats.assertions.failed, 0);
    assert.equal(run.stats.assertions.total, 9);
  } finally {
    server.close();
    rmSync(reportDir, { recursive: true, force: true });
  }
});

test('the importer reads the same collection as newman ran it', () => {
  const { collection: c, warnings } = m.importPostman(readFileSync(fixture, 'utf8'));
  assert.deepEqual(warnings, []);
  assert.equal(c.name, 'Shop checks');
  assert.equal(c.description, "Requests against the shop's echo server, each checking what arrived.");
  assert.deepEqual(c.auth, { type: 'bearer', bearer: { token: '{{token}}' } });
  assert.deepEqual(
    c.variables.map(({ id, ...v }) => v),
    [
      { key: 'baseUrl', value: 'http://127.0.0.1:1', enabled: true, type: 'default' },
      { key: 'token', value: 'tok-123', enabled: true, type: 'secret' },
      { key: 'unused', value: 'x', enabled: false, type: 'default', description: 'kept for later' },
    ],
  );

  const [orders, upload] = c.requests;
  assert.equal(orders.name, "Inherits the collection's bearer");
  assert.equal(orders.url, '{{baseUrl}}/orders?page=2&sort=desc&debug=1');
  assert.deepEqual(orders.params.map((p) => [p.key, p.value, p.enabled]), [['page', '2', true], ['sort', 'desc', true], ['debug', '1', false]]);
  assert.equal(orders.params[1].description, 'newest first');
  assert.deepEqual(orders.auth, c.auth);
  assert.match(orders.testScript, /^const echo = pm\.response\.json\(\);\npm\.test\('bearer/);
  assert.deepEqual(upload.body.pairs.map((p) => [p.key, p.value]), [['kind', 'passport']]);
  assert.equal(upload.body.type, 'form-data');
  assert.equal(upload.url, '{{baseUrl}}/documents');

  const [admin] = c.folders;
  assert.equal(admin.name, 'Admin');
  assert.equal(admin.description, 'Basic auth for the whole folder.');
  const [update, ping] = admin.requests;
  assert.equal(update.method, 'PUT');
  assert.equal(update.url, '{{baseUrl}}/orders/:orderId');
  assert.deepEqual(update.pathParams.map((p) => [p.key, p.value, p.description]), [['orderId', '77', 'the order']]);
  assert.deepEqual(update.auth, { type: 'basic', basic: { username: 'admin', password: 'pa:ss' } });
  assert.deepEqual(update.body, { type: 'raw', subType: 'json', content: '{"status": "shipped", "items": [1, 2]}' });
  assert.equal(ping.method, 'GET');
  assert.equal(ping.auth.type, 'none');
  assert.equal(ping.testScript, "pm.test('no auth at all', () => pm.expect(pm.response.json().headers.authorization).to.eql(undefined));");
  const signup = admin.folders[0].requests[0];
  assert.equal(admin.folders[0].name, 'Nested');
  assert.deepEqual(signup.auth, { type: 'apikey', apikey: { key: 'X-Api-Key', value: 'k-9', addTo: 'header' } });
  assert.equal(signup.body.type, 'x-www-form-urlencoded');
  assert.deepEqual(signup.body.pairs.map((p) => [p.key, p.enabled]), [['email', true], ['name', true], ['spam', false]]);
});
