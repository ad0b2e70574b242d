// Scripts in the real window: the "Scripts" sub-tab, test scripts run after a send in a fresh worker
// of the sandbox frame, isolation from inside a script (storage, network, the bridge, forged replies),
// the time-out with the page still answering, a run right after, the worker error event, the
// pre-request worker, and test-script writes kept in the environment and the collection.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';
import { rmSync } from 'node:fs';
import { KEY, Tolvek, byRole, click, findAllByRole, pressInPage, screenshot, typeText, waitFor, sleep } from './lib/app.mjs';
import { assertAccessible } from './lib/axe.mjs';

const SHOTS = join(process.env.TOLVEK_BUILD_DIR || dirname(process.env.TOLVEK_BINARY || '.'), 'e2e-screens', 'scripts');
const ACTIVE = '[data-tab-view]:not([hidden])';

/** One loopback server: every request and upgrade is recorded; /json answers a token, /set-cookie two cookies. */
function startServer() {
  const hits = [];
  const server = createServer((req, res) => {
    hits.push({ method: req.method, url: req.url });
    if (req.url === '/json') {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ id: 7, token: 'tok-123', items: [1, 2, 3] }));
    } else if (req.url === '/set-cookie') {
      res.writeHead(200, { 'set-cookie': ['a=1; Path=/', 'b=2; Path=/'], 'content-type': 'text/plain' });
      res.end('cookies');
    } else {
      res.writeHead(200, { 'content-type': 'text/plain' });
      res.end('hello');
    }
  });
  server.on('upgrade', (req, socket) => {
    hits.push({ method: 'UPGRADE', url: req.url });
    socket.destroy();
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => resolve({ port: server.address().port, hits, close: () => new Promise((r) => server.close(r)) })),
  );
}

describe('script sandboxes', () => {
  let app;
  let server;
  let tabId;
  let shot = 0;
  const snap = (name) => screenshot(app, SHOTS, `${String(++shot).padStart(2, '0')}-${name}`);
  const tab = async () => (await app.state('tabs')).tabsById[tabId];
  const probeHits = () => server.hits.filter((h) => h.url.startsWith('/probe'));

  async function sendWith(script, path = '/json') {
    await app.dispatch({ type: 'tabs/updateTestScript', payload: { tabId, script } });
    await app.dispatch({ type: 'tabs/updateRequestInTab', payload: { tabId, changes: { url: `http://127.0.0.1:${server.port}${path}` } } });
    const before = (await tab()).response;
    await click(app, await byRole(app, 'button', 'Send', { within: ACTIVE }));
    const t = await waitFor(
      async () => {
        const t = await tab();
        return !t.loading && t.response && t.response !== before ? t : null;
      },
      { message: 'the response with its test results', timeout: 60_000 },
    );
    return t.response.testResults;
  }

  before(async () => {
    rmSync(SHOTS, { recursive: true, force: true });
    server = await startServer();
    app = await Tolvek.start();
    await app.open();
    await byRole(app, 'tree', 'Collections');
    await app.dispatch({
      type: 'environments/addEnvironment',
      payload: { id: 'env-scripts', name: 'Scripts', variables: [{ id: 'v1', key: 'keep', value: 'k', enabled: true }] },
    });
    await app.dispatch({ type: 'environments/setActiveEnvironment', payload: 'env-scripts' });
    await click(app, await byRole(app, 'button', 'More actions'));
    await click(app, await byRole(app, 'menuitem', 'New Request'));
    await byRole(app, 'textbox', 'URL', { within: ACTIVE });
    tabId = (await app.state('tabs')).activeTabId;
  });
  after(async () => {
    await app?.dispose();
    await server?.close();
  });

  test('the Scripts sub-tab: Pre-request and Tests editors with their placeholders and the dot for a script', async () => {
    await click(app, await byRole(app, 'tab', 'Scripts', { within: ACTIVE }));
    const pre = await byRole(app, 'tab', 'Pre-request', { within: ACTIVE });
    await byRole(app, 'tab', 'Tests', { within: ACTIVE });
    const preEditor = await byRole(app, 'textbox', 'Pre-request script', { within: ACTIVE });
    const placeholder = await app.exec((s) => document.querySelector(s + ' .scripts-editor .cm-placeholder')?.textContent ?? '', ACTIVE);
    assert.ok(placeholder.includes('// Pre-request script runs before the request is sent.'), placeholder);
    assert.ok(placeholder.includes("// pc.environment.set('timestamp', Date.now());"), placeholder);
    assert.ok(await app.exec((s) => !!document.querySelector(s + ' .scripts-editor .cm-editor'), ACTIVE));
    await snap('pre-request-editor');

    await click(app, await byRole(app, 'tab', 'Tests', { within: ACTIVE }));
    const testEditor = await byRole(app, 'textbox', 'Test script', { within: ACTIVE });
    const testPlaceholder = await app.exec((s) => document.querySelector(s + ' .scripts-editor .cm-placeholder')?.textContent ?? '', ACTIVE);
    assert.ok(testPlaceholder.includes('// Test script runs after the response is received.'), testPlaceholder);
    assert.ok(testPlaceholder.includes("pc.test('Status code is 200'") && testPlaceholder.includes("to.have.property('id')"), testPlaceholder);
    await click(app, testEditor);
    await typeText(app, 'console.log(1)');
    await waitFor(async () => (await tab()).request.testScript === 'console.log(1)', { message: 'the typed test script' });
    await byRole(app, 'tab', 'Tests ●', { within: ACTIVE });
    assert.equal((await findAllByRole(app, 'tab', 'Pre-request ●', ACTIVE)).length, 0);
    // JavaScript highlighting: the call and the number are tokens of their own.
    assert.ok(await app.exec((s) => document.querySelectorAll(s + ' .scripts-editor .cm-line span').length >= 2, ACTIVE));
    await snap('test-editor');
    void pre;
    void preEditor;
  });

  test('the Scripts tab passes the accessibility check in the dark and light themes', async () => {
    await assertAccessible(app, 'Scripts tab');
  });

  test('a test script runs after the send: tests, console lines and the response helper', async () => {
    const results = await sendWith(`
      pc.test('Status code is 200', () => pc.response.to.have.status(200));
      pc.test('Response has data', () => pc.expect(pc.response.json()).to.have.property('id'));
      pc.test('fails', () => pc.expect(pc.response.json().id).to.equal(8));
      pc.test('schema', () => pc.response.to.have.jsonSchema({ type: 'object', required: ['id', 'missing'] }));
      console.log('token', pc.response.json().token, responseBody.length);
    `);
    assert.deepEqual(results.tests.slice(0, 2), [
      { name: 'Status code is 200', passed: true },
      { name: 'Response has data', passed: true },
    ]);
    assert.equal(results.tests[2].passed, false);
    assert.equal(results.tests[2].error, 'expected 7 to equal 8');
    assert.equal(results.tests[3].error, "JSON Schema validation failed:\n/: must have required property 'missing'");
    assert.deepEqual(results.logs, [`"token" "tok-123" ${JSON.stringify({ id: 7, token: 'tok-123', items: [1, 2, 3] }).length}`]);
    assert.equal(results.scriptError, undefined);
    await click(app, await byRole(app, 'tab', { re: '^Test Results' }, { within: `${ACTIVE} .resp-pane` }));
    await waitFor(() => app.exec((s) => document.querySelector(s + ' .resp-pane')?.textContent.includes('Status code is 200'), ACTIVE), { message: 'the test rows' });
    await snap('test-results');

    const cookies = await sendWith("console.log(pc.response.headers.get('Set-Cookie'))", '/set-cookie');
    assert.deepEqual(cookies.logs, ['["a=1; Path=/","b=2; Path=/"]']);
  });

  test('a schema check named at run time validates on its first call after the hand-over to a schema worker', async () => {
    const results = await sendWith(`
      console.log('once');
      const check = 'json' + 'Schema';
      pc.test('dynamic pass', () => pc.response.to.have[check]({ type: 'object', required: ['id', 'token'] }));
      pc.test('dynamic fail', () => pc.response.to.have[check]({ type: 'object', properties: { id: { type: 'string' } } }));
      pc.test('status', () => pc.response.to.be.ok);
    `);
    assert.deepEqual(results.tests, [
      { name: 'dynamic pass', passed: true },
      { name: 'dynamic fail', passed: false, error: 'JSON Schema validation failed:\n/id: must be string' },
      { name: 'status', passed: true },
    ]);
    assert.deepEqual(results.logs, ['"once"'], 'nothing of the abandoned first run is in the result');
    assert.equal(results.scriptError, undefined);
    const after = await sendWith("pc.test('plain after', () => pc.response.to.be.ok)");
    assert.deepEqual(after.tests, [{ name: 'plain after', passed: true }]);
  });

  for (const [worker, marker] of [
    ['the everyday test worker', ''],
    ['the schema worker', '// jsonSchema'],
  ])
  test(`isolation from inside a script in ${worker}: no storage, no network, no bridge, forged replies ignored`, async () => {
    const before = server.hits.length;
    const results = await sendWith(`${marker}
      const attempt = (f) => { try { f(); return 'ran'; } catch (e) { return 'refused'; } };
      pc.test('indexedDB', () => pc.expect(attempt(() => indexedDB.open('Pellan_DB'))).to.equal('refused'));
      pc.test('localStorage', () => pc.expect(typeof localStorage).to.equal('undefined'));
      pc.test('webkit', () => pc.expect(typeof self.webkit).to.equal('undefined'));
      const base = 'http://127.0.0.1:${server.port}';
      console.log('fetch', attempt(() => fetch(base + '/probe-fetch')));
      console.log('xhr', attempt(() => { const x = new XMLHttpRequest(); x.open('GET', base + '/probe-xhr'); x.send(); }));
      console.log('ws', attempt(() => new WebSocket('ws://127.0.0.1:${server.port}/probe-ws')));
      console.log('asset', attempt(() => fetch('tolvek://localhost/index.html')));
      console.log('bridge', attempt(() => fetch('tolvek://localhost/ipc/get_system_theme', { method: 'POST', body: '{}' })));
      console.log('import', attempt(() => importScripts('tolvek://localhost/sandbox.js')));
      console.log('worker', attempt(() => new Worker('data:text/javascript,1')));
      const forged = { tests: [{ name: 'forged', passed: true }], logs: ['forged'] };
      console.log('post', attempt(() => postMessage(forged)), attempt(() => self.postMessage(forged)));
      console.log('proto', typeof Object.getPrototypeOf(self).postMessage);
    `);
    assert.deepEqual(
      results.tests.map((t) => [t.name, t.passed]),
      [['indexedDB', true], ['localStorage', true], ['webkit', true]],
    );
    assert.deepEqual(results.logs, [
      '"fetch" "refused"',
      '"xhr" "refused"',
      '"ws" "refused"',
      '"asset" "refused"',
      '"bridge" "refused"',
      '"import" "refused"',
      '"worker" "refused"',
      '"post" "refused" "refused"',
      '"proto" "undefined"',
    ]);
    await sleep(500);
    assert.deepEqual(probeHits(), [], 'no request from the script reached the server');
    assert.equal(server.hits.length, before + 1, 'only the send itself');
  });

  test('the sandbox frame is sandboxed without same-origin and the page accepts no forged frame message', async () => {
    const frame = await app.exec(() => {
      const f = document.querySelector('iframe[title="Script sandbox"]');
      return f ? { sandbox: f.getAttribute('sandbox'), src: f.src, reachable: (() => { try { return !!f.contentWindow.document; } catch { return false; } })() } : null;
    });
    assert.deepEqual(frame, { sandbox: 'allow-scripts', src: 'tolvek://localhost/sandbox.html', reachable: false });
    // Inside the frame: an opaque origin, no storage, and no way to post to the command bridge.
    const el = await app.wd('POST', '/element', { using: 'css selector', value: 'iframe[title="Script sandbox"]' });
    await app.wd('POST', '/frame', { id: el });
    const inside = await app.execAsync(async () => ({
      origin: self.origin,
      post: typeof window.webkit?.messageHandlers?.tolvek?.postMessage,
      storage: (() => { try { return typeof localStorage.length; } catch { return 'refused'; } })(),
      fetch: await fetch('tolvek://localhost/index.html').then(() => 'loaded', () => 'refused'),
    }));
    await app.wd('POST', '/frame', { id: null });
    assert.deepEqual(inside.value, { origin: 'null', post: 'undefined', storage: 'refused', fetch: 'refused' });
    assert.equal((await app.invoke('get_system_theme', {})).ok, true, 'the top frame still reaches the bridge');
    // A message that claims to be the frame's, sent by the page itself, changes nothing.
    await app.exec(() => window.postMessage({ tolvekSandbox: 1, type: 'error', id: 1, message: 'forged' }, '*'));
    const results = await sendWith("pc.test('after forgery', () => {})");
    assert.deepEqual(results.tests, [{ name: 'after forgery', passed: true }]);
  });

  test('an endless loop ends at the real 10 s limit, the page keeps answering, and the next run works', async () => {
    await app.dispatch({ type: 'tabs/updateTestScript', payload: { tabId, script: "console.log('lost'); while (true) {}" } });
    const started = Date.now();
    await click(app, await byRole(app, 'button', 'Send', { within: ACTIVE }));
    let slowest = 0;
    let results = null;
    while (!results) {
      const t0 = Date.now();
      const t = await tab();
      slowest = Math.max(slowest, Date.now() - t0);
      if (!t.loading && t.response?.testResults) results = t.response.testResults;
      else await sleep(200);
      assert.ok(Date.now() - started < 30_000, 'the run ended');
    }
    const took = Date.now() - started;
    assert.deepEqual(results, { tests: [], logs: [], scriptError: 'Test script timed out after 10 seconds.' });
    assert.ok(took >= 9_500 && took < 15_000, `ended after ${took} ms`);
    assert.ok(slowest < 1_000, `the page answered within ${slowest} ms during the loop`);
    await snap('timed-out');
    const next = await sendWith("pc.test('right after', () => pc.response.to.be.ok)");
    assert.deepEqual(next.tests, [{ name: 'right after', passed: true }]);
  });

  test('a script that breaks the runtime built-ins ends in the worker error event', async () => {
    const results = await sendWith("pc.test('t', () => {}); Array.prototype[Symbol.iterator] = function () { throw new Error('broken iterator'); };");
    assert.deepEqual(results.tests, []);
    assert.deepEqual(results.logs, []);
    assert.match(results.scriptError, /broken iterator/);
    const next = await sendWith("pc.test('fine again', () => {})");
    assert.deepEqual(next.tests, [{ name: 'fine again', passed: true }]);
  });

  test('an uncloneable write gives the clone error and keeps tests and logs', async () => {
    const results = await sendWith("pc.test('t', () => {}); console.log('l'); pc.environment.set('fn', () => 1);");
    assert.deepEqual(results.tests, [{ name: 't', passed: true }]);
    assert.deepEqual(results.logs, ['"l"']);
    assert.ok(results.scriptError, 'a clone error');
  });

  test('test-script writes go to the active environment and the collection', async () => {
    const collectionId = await app.exec((id) => {
      const s = window.__e2e.store().getState();
      const req = s.tabs.tabsById[id].request;
      const c = s.collections.collections.find((c) => JSON.stringify(c).includes(req.id));
      return c ? c.id : null;
    }, tabId);
    const results = await sendWith("pc.environment.set('token', pc.response.json().token); pc.collectionVariables.set('items', pc.response.json().items);");
    assert.equal(results.scriptError, undefined);
    const env = (await app.state('environments')).environments.find((e) => e.id === 'env-scripts');
    assert.deepEqual(env.variables.map((v) => [v.key, v.value]), [['keep', 'k'], ['token', 'tok-123']]);
    if (collectionId) {
      const col = (await app.state('collections')).collections.find((c) => c.id === collectionId);
      assert.deepEqual(col.variables.filter((v) => v.key === 'items').map((v) => v.value), ['[1,2,3]']);
    }
  });

  test('the pre-request worker of the frame runs pc.variables.replaceIn and directives on its private port', async () => {
    const reply = await app.evalAsync(() => {
      const frame = document.querySelector('iframe[title="Script sandbox"]');
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error('no pre-request worker')), 10000);
        const onMessage = (e) => {
          if (e.source !== frame.contentWindow || e.data?.type !== 'spare' || e.data.kind !== 'preRequest') return;
          window.removeEventListener('message', onMessage, true);
          e.stopImmediatePropagation();
          const port = e.ports[0];
          port.onmessage = (m) => {
            clearTimeout(timer);
            frame.contentWindow.postMessage({ type: 'end', id: e.data.id }, '*');
            port.close();
            resolve(m.data);
          };
          port.postMessage({
            script: "pc.environment.set('t', pc.variables.replaceIn('{{a}}-{{b}}-{{c}}')); pc.execution.skipRequest(); pc.execution.abort(); console.log(typeof pc.test, typeof fetch)",
            context: { environment: { b: 'env' }, collectionVariables: { a: 'col', b: 'col' }, iterationData: { c: 'row' } },
          });
        };
        window.addEventListener('message', onMessage, true);
        frame.contentWindow.postMessage({ type: 'spawn', kind: 'preRequest' }, '*');
      });
    });
    assert.deepEqual(reply.environment, { b: 'env', t: 'col-env-row' });
    assert.deepEqual(reply.executionDirective, { type: 'abort' });
    assert.deepEqual(reply.logs, ['"undefined" "undefined"']);
    assert.equal(reply.tests, undefined);
  });
});
