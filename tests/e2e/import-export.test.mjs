// Import and export in the real window: pasting an OpenAPI document, choosing a Postman file for
// the page's file field, exporting a collection through the native save dialog and reading the
// file back, cURL commands pasted into the URL bar (a browser's copy sent whole, with its cookies,
// to a loopback server), a bare path template sent to a loopback server, and GitHub's 12 MiB REST
// description.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { createServer } from 'node:http';
import { KEY, Tolvek, answerFileDialog, byRole, click, contextClick, findAllByRole, pressInPage, screenshot, tempDir, typeInto, typeText, waitFor } from './lib/app.mjs';
import { assertAccessible } from './lib/axe.mjs';

const SHOTS = join(process.env.TOLVEK_BUILD_DIR || dirname(process.env.TOLVEK_BINARY || '.'), 'e2e-screens', 'import-export');

const collections = (app) => app.state('collections').then((s) => s.collections);

describe('import and export', () => {
  let app;
  let dir;
  let shot = 0;
  const snap = (name) => screenshot(app, SHOTS, `${String(++shot).padStart(2, '0')}-${name}`);
  before(async () => {
    rmSync(SHOTS, { recursive: true, force: true });
    dir = tempDir('tolvek-import-');
    mkdirSync(join(dir, 'out'));
    app = await Tolvek.start();
    await app.open();
    await byRole(app, 'tree', 'Collections');
  });
  after(async () => {
    await app?.dispose();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test('the import dialog passes the accessibility check in the dark and light themes', async () => {
    await app.keys('ctrl+o');
    await byRole(app, 'dialog', 'Import');
    await assertAccessible(app, 'import dialog');
    await click(app, await byRole(app, 'button', 'Close import'));
    await waitFor(async () => (await findAllByRole(app, 'dialog', 'Import')).length === 0, { message: 'the import dialog to close' });
  });

  test('Ctrl+O opens the import dialog; a pasted OpenAPI document becomes a collection', async () => {
    await app.keys('ctrl+o');
    await byRole(app, 'dialog', 'Import');
    await snap('dialog');
    await click(app, await byRole(app, 'tab', 'Paste text'));
    const doc = {
      openapi: '3.0.3',
      info: { title: 'Pasted Pets' },
      servers: [{ url: 'https://pets.test' }],
      paths: { '/pets/{id}': { get: { summary: 'Get pet', parameters: [{ name: 'id', in: 'path', example: '7' }] } } },
    };
    await typeInto(app, await byRole(app, 'textbox', 'Import content'), JSON.stringify(doc));
    await waitFor(async () => (await app.exec(() => document.querySelector('.import-detected')?.textContent)) === 'OpenAPI detected', {
      message: 'the detected format',
    });
    await snap('openapi-detected');
    await click(app, await byRole(app, 'button', 'Import', { within: '[role="dialog"]' }));
    await byRole(app, 'treeitem', 'Pasted Pets');
    const made = (await collections(app)).find((c) => c.name === 'Pasted Pets');
    assert.equal(made.requests[0].url, 'https://pets.test/pets/:id');
    assert.deepEqual(made.requests[0].pathParams.map((p) => [p.key, p.value]), [['id', '7']]);
    await snap('imported');
  });

  test('a Postman file handed to the file field is imported', async () => {
    const file = join(dir, 'shop.postman_collection.json');
    writeFileSync(
      file,
      JSON.stringify({
        info: { name: 'Shop From File', schema: 'https://schema.getpostman.com/json/collection/v2.1.0/collection.json' },
        item: [{ name: 'Orders', item: [{ name: 'List orders', request: { method: 'GET', url: 'https://shop.test/orders' } }] }],
      }),
    );
    await app.keys('ctrl+o');
    await byRole(app, 'dialog', 'Import');
    await click(app, await byRole(app, 'tab', 'Upload file'));
    await byRole(app, 'button', { re: 'Drop a file or click to browse' });
    // Under automation the web view shows no file chooser of its own; WebDriver hands the file
    // to the page's file field instead, as a chosen file.
    const input = await app.wd('POST', '/element', { using: 'css selector', value: '[data-testid="import-file"]' });
    await app.wd('POST', `/element/${input['element-6066-11e4-a52e-4f735466cecf']}/value`, { text: file });
    await waitFor(async () => (await app.exec(() => document.querySelector('.import-detected')?.textContent)) === 'Postman detected', {
      message: 'the file to be read',
    });
    await snap('postman-file');
    await click(app, await byRole(app, 'button', 'Import', { within: '[role="dialog"]' }));
    await byRole(app, 'treeitem', 'Shop From File');
    const made = (await collections(app)).find((c) => c.name === 'Shop From File');
    assert.equal(made.folders[0].requests[0].name, 'List orders');
  });

  test('a collection exported through the save dialog reads back as written', async () => {
    await contextClick(app, await byRole(app, 'treeitem', 'Pasted Pets'));
    await click(app, await byRole(app, 'menuitem', 'More'));
    await click(app, await byRole(app, 'menuitem', 'Export collection'));
    const target = join(dir, 'out', 'pets.json');
    await answerFileDialog(app, target);
    await waitFor(() => app.exec(() => [...document.querySelectorAll('[data-sonner-toast]')].some((t) => t.textContent.includes('Exported to'))), {
      message: 'the export notice',
    });
    const file = JSON.parse(readFileSync(target, 'utf8'));
    assert.equal(file.type, 'collection');
    assert.equal(file.version, 1);
    assert.equal(file.collection.name, 'Pasted Pets');
    assert.equal(file.collection.requests[0].url, 'https://pets.test/pets/:id');
    await snap('exported');
  });

  test('a cURL command pasted into the URL bar replaces the request', async () => {
    await click(app, await byRole(app, 'button', 'New Request', { within: '.tabbar' }));
    const url = await byRole(app, 'textbox', 'URL');
    await click(app, url);
    await app.exec((text) => {
      const target = document.activeElement;
      const data = new DataTransfer();
      data.setData('text/plain', text);
      target.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, "curl -X PUT 'https://api.test/items/9?full=1' -H 'X-Trace: abc' -u user:pw");
    await waitFor(() => app.exec(() => [...document.querySelectorAll('[data-sonner-toast]')].some((t) => t.textContent.includes('cURL imported successfully'))), {
      message: 'the cURL notice',
    });
    const tabs = await app.state('tabs');
    const tab = tabs.tabsById[tabs.activeTabId];
    assert.equal(tab.request.method, 'PUT');
    assert.equal(tab.request.url, 'https://api.test/items/9?full=1');
    assert.deepEqual(tab.request.params.map((p) => [p.key, p.value]), [['full', '1']]);
    assert.deepEqual(tab.request.auth, { type: 'basic', basic: { username: 'user', password: 'pw' } });
    assert.ok(tab.request.headers.some((h) => h.key === 'X-Trace' && h.value === 'abc'));
    await snap('curl-pasted');
  });

  test("a browser's copy with $'…' and -b pasted into the URL bar sends the whole body and the cookies", async () => {
    const seen = [];
    const server = createServer((req, res) => {
      const chunks = [];
      req.on('data', (c) => chunks.push(c));
      req.on('end', () => {
        seen.push({ method: req.method, url: req.url, cookie: req.headers.cookie, body: Buffer.concat(chunks) });
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end('{"ok":true}');
      });
    });
    const port = await new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
    try {
      await click(app, await byRole(app, 'button', 'New Request', { within: '.tabbar' }));
      const tabId = (await app.state('tabs')).activeTabId;
      await click(app, await byRole(app, 'textbox', 'URL', { within: '[data-tab-view]:not([hidden])' }));
      // As a browser's "Copy as cURL (bash)" writes it: the apostrophes escaped inside $'…'.
      const command = [
        `curl 'http://127.0.0.1:${port}/api/messages' \\`,
        "  -H 'accept: application/json' \\",
        "  -H 'content-type: application/json' \\",
        "  -b 'a=1; b=2' \\",
        String.raw`  --data-raw $'{"text":"It\'s O\'Brien\'s turn","city":"Zürich"}'`,
      ].join('\n');
      await app.exec((text) => {
        const data = new DataTransfer();
        data.setData('text/plain', text);
        document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      }, command);
      await waitFor(async () => (await app.state('tabs')).tabsById[tabId].request.method === 'POST', { message: 'the pasted request' });
      await click(app, await byRole(app, 'button', 'Send', { within: '[data-tab-view]:not([hidden])' }));
      await waitFor(async () => (await app.state('tabs')).tabsById[tabId].response?.status === 200, { message: 'the response' });
      assert.equal(seen.length, 1);
      assert.equal(seen[0].method, 'POST');
      assert.equal(seen[0].url, '/api/messages');
      assert.equal(seen[0].cookie, 'a=1; b=2');
      assert.equal(seen[0].body.toString('hex'), Buffer.from(`{"text":"It's O'Brien's turn","city":"Zürich"}`).toString('hex'));
      await snap('curl-ansi-c-sent');
    } finally {
      server.close();
    }
  });

  test('a path template nobody declared becomes a path variable: its field shows and sending fills it', async () => {
    const seen = [];
    const server = createServer((req, res) => {
      seen.push(req.url);
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end('{"ok":true}');
    });
    const port = await new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
    try {
      await app.keys('ctrl+o');
      const dialog = await byRole(app, 'dialog', 'Import');
      await click(app, await byRole(app, 'tab', 'Paste text', { within: dialog }));
      const doc = ['openapi: 3.0.0', 'info: {title: Bare}', `servers: [{url: 'http://127.0.0.1:${port}'}]`, 'paths:', '  /users/{id}:', '    get: {responses: {}}'];
      // Each line ends with the Enter key, as typed.
      await typeInto(app, await byRole(app, 'textbox', 'Import content', { within: dialog }), doc.map((line) => line + KEY.Enter).join(''));
      await waitFor(async () => (await app.exec(() => document.querySelector('.import-detected')?.textContent)) === 'OpenAPI detected', { message: 'the detected format' });
      await click(app, await byRole(app, 'button', 'Import', { within: '.dialog-footer' }));
      await byRole(app, 'treeitem', 'Bare');
      const stored = (await collections(app)).find((c) => c.name === 'Bare').requests[0];
      assert.equal(stored.url, `http://127.0.0.1:${port}/users/:id`);
      assert.deepEqual(stored.pathParams.map((p) => [p.key, p.value, p.enabled]), [['id', '', true]]);

      await click(app, await byRole(app, 'treeitem', { re: '/users/\\{id\\}$' }));
      const pane = '[data-tab-view]:not([hidden]) .request-editor';
      const table = await byRole(app, 'table', 'Path Variables', { within: pane });
      // One row, its key read-only.
      const keys = await app.exec((el) => [...el.querySelectorAll('input[aria-label="Key"]')].map((i) => [i.value, i.readOnly]), table);
      assert.deepEqual(keys, [['id', true]]);
      await click(app, await byRole(app, 'textbox', 'Value', { within: table }));
      await typeText(app, '42');
      const tabId = (await app.state('tabs')).activeTabId;
      await waitFor(async () => (await app.state('tabs')).tabsById[tabId].request.pathParams?.[0]?.value === '42', { message: 'the value in the row' });
      await snap('bare-path-variable');
      await click(app, await byRole(app, 'textbox', 'URL', { within: '[data-tab-view]:not([hidden])' }));
      await pressInPage(app, KEY.Control, KEY.Enter);
      await waitFor(() => seen.includes('/users/42'), { message: 'the substituted path at the server' });
      await waitFor(async () => (await app.state('tabs')).tabsById[tabId].response?.status === 200, { message: 'the response' });
      assert.ok(!seen.some((u) => u.includes(':id')), seen.join());
      await snap('bare-path-sent');
    } finally {
      server.close();
    }
  });

  test("GitHub's REST description chosen as a file becomes one collection with every operation", async () => {
    const file = join(dirname(new URL(import.meta.url).pathname), '..', 'peers', 'node_modules', '@octokit', 'openapi', 'generated', 'api.github.com.json');
    const doc = JSON.parse(readFileSync(file, 'utf8'));
    const operations = Object.values(doc.paths).reduce(
      (n, item) => n + ['get', 'post', 'put', 'patch', 'delete', 'head', 'options', 'trace'].filter((m) => item[m]).length,
      0,
    );
    await app.keys('ctrl+o');
    await byRole(app, 'dialog', 'Import');
    await click(app, await byRole(app, 'tab', 'Upload file'));
    const input = await app.wd('POST', '/element', { using: 'css selector', value: '[data-testid="import-file"]' });
    await app.wd('POST', `/element/${input['element-6066-11e4-a52e-4f735466cecf']}/value`, { text: file });
    await waitFor(async () => (await app.exec(() => document.querySelector('.import-detected')?.textContent)) === 'OpenAPI detected', {
      message: 'the file to be read',
      timeout: 60_000,
    });
    await click(app, await byRole(app, 'button', 'Import', { within: '[role="dialog"]' }));
    await byRole(app, 'treeitem', doc.info.title, { timeout: 60_000 });
    await waitFor(() => app.exec((t) => [...document.querySelectorAll('[data-sonner-toast]')].some((x) => x.textContent.includes(t)), `Imported "${doc.info.title}".`), {
      message: 'the import notice',
    });
    await snap('github-imported');
    const made = (await collections(app)).find((c) => c.name === doc.info.title);
    const count = (c) => c.requests.length + c.folders.reduce((n, f) => n + count(f), 0);
    assert.equal(count(made), operations);
  });
});
