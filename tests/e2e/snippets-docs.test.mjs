// Code snippets and documentation in the real window: the Code Snippet dialog of a request (pick a
// language, include the automatic headers, copy), the request's Docs sub-tab with the Markdown editor,
// the collection's Docs section with its readiness, and a saved example in its own tab.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { rmSync } from 'node:fs';
import { KEY, Tolvek, byRole, click, findAllByRole, pressInPage, screenshot, typeInto, typeText, waitFor } from './lib/app.mjs';
import { assertAccessible } from './lib/axe.mjs';

const SHOTS = join(process.env.TOLVEK_BUILD_DIR || dirname(process.env.TOLVEK_BINARY || '.'), 'e2e-screens', 'snippets-docs');
const ACTIVE = '[data-tab-view]:not([hidden])';

const REQUEST = {
  id: 'req-snip',
  name: 'Create Item',
  method: 'POST',
  url: 'https://api.test/items',
  params: [{ id: 'p1', key: 'q', value: 'a b', enabled: true }],
  headers: [{ id: 'h1', key: 'X-Tag', value: "it's", enabled: true }],
  body: { type: 'raw', subType: 'json', content: '{"name":"it\'s"}' },
  auth: { type: 'bearer', bearer: { token: 'secret-token' } },
  examples: [
    {
      id: 'ex-1',
      name: 'Created',
      request: { method: 'POST', url: 'https://api.test/items', headers: { 'X-Tag': 'one' }, params: [], body: { type: 'raw', subType: 'json', content: '{"a":1}' } },
      response: { status: 201, statusText: 'Created', time: 12, size: 9, headers: { 'content-type': 'application/json' }, body: '{"id":7}' },
      savedAt: 1,
    },
  ],
};
const FOLDER = { id: 'fold-snip', name: 'Admin', folders: [], requests: [] };
const COLLECTION = { id: 'col-snip', name: 'Snippet API', workspaceId: 'ws-default', requests: [REQUEST], folders: [FOLDER] };

const editorText = (app, selector) =>
  app.exec((s) => {
    const el = document.querySelector(s + ' .cm-content');
    return el ? [...el.querySelectorAll('.cm-line')].map((l) => l.textContent).join('\n') : null;
  }, selector);
const toasts = (app) => app.exec(() => [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent));
const selectOption = (app, label, text) =>
  app.exec(
    (l, t) => {
      const sel = document.querySelector(`select[aria-label="${l}"]`);
      const opt = [...sel.options].find((o) => o.textContent === t);
      sel.value = opt.value;
      sel.dispatchEvent(new Event('change', { bubbles: true }));
      return opt.value;
    },
    label,
    text,
  );
// Opens a collapsed tree row (collection, folder or request with examples) by its chevron.
const expand = (app, name) =>
  app.exec((n) => {
    const row = [...document.querySelectorAll('[role="treeitem"]')].find((e) => e.textContent.includes(n));
    row?.querySelector('[aria-label="Expand"]')?.click();
    return !!row;
  }, name);
const findRequest = async (app) => (await app.state('collections')).collections.find((c) => c.id === COLLECTION.id)?.requests.find((r) => r.id === REQUEST.id);

describe('code snippets and documentation', () => {
  let app;
  let shot = 0;
  const snap = (name) => screenshot(app, SHOTS, `${String(++shot).padStart(2, '0')}-${name}`);

  before(async () => {
    rmSync(SHOTS, { recursive: true, force: true });
    app = await Tolvek.start();
    await app.open();
    await byRole(app, 'tree', 'Collections');
    await app.dispatch({ type: 'collections/importCollection', payload: COLLECTION });
  });
  after(async () => {
    await app?.dispose();
  });

  test('the Code Snippet dialog: eight languages, exact code, automatic headers, copy', async () => {
    if ((await findAllByRole(app, 'treeitem', 'POST Create Item')).length === 0) await click(app, await byRole(app, 'treeitem', 'Snippet API'));
    await click(app, await byRole(app, 'treeitem', 'POST Create Item'));
    await click(app, await byRole(app, 'button', 'Generate code', { within: ACTIVE }));
    const dialog = '[role="dialog"][aria-label="Code Snippet"]';
    await byRole(app, 'dialog', 'Code Snippet');
    const labels = await app.exec(() => [...document.querySelector('select[aria-label="Select code snippet language"]').options].map((o) => o.textContent));
    assert.deepEqual(labels, ['Shell - cURL', 'JavaScript - Fetch', 'JavaScript - Axios', 'Python - Requests', 'Node - HTTP', 'PHP - cURL', 'Java - OkHTTP', 'Dart - HTTP']);
    const curl = await waitFor(() => editorText(app, dialog), { message: 'the cURL snippet' });
    assert.equal(
      curl,
      [
        "curl --request POST 'https://api.test/items?q=a+b'",
        "  --header 'X-Tag: it'\\''s'",
        "  --header 'Authorization: Bearer secret-token'",
        "  --data '{\"name\":\"it'\\''s\"}'",
        "  --header 'Content-Type: application/json'",
      ].join(' \\\n'),
    );
    await snap('dialog-curl');

    assert.equal(await selectOption(app, 'Select code snippet language', 'Python - Requests'), 'python-Requests');
    const python = await waitFor(async () => {
      const t = await editorText(app, dialog);
      return t?.startsWith('import requests') ? t : null;
    }, { message: 'the Python snippet' });
    assert.ok(python.includes('payload = json.dumps({\n    "name": "it\'s"\n})'), python);
    assert.ok(!python.includes('User-Agent'));

    await click(app, await byRole(app, 'switch', 'Include auto-generated headers'));
    await waitFor(async () => (await editorText(app, dialog))?.includes('"User-Agent": "PellanRestClient/1.0"'), { message: 'automatic headers in the snippet' });
    await snap('dialog-python-auto-headers');

    await click(app, await byRole(app, 'button', 'Copy code snippet'));
    const notice = await waitFor(async () => (await toasts(app)).find((t) => /clipboard/.test(t)), { message: 'the copy notice' });
    assert.equal(notice, 'Code snippet copied to clipboard');
    const copied = await app.exec(() => navigator.clipboard.readText().catch(() => null));
    if (copied !== null) assert.ok(copied.startsWith('import requests') && copied.includes('PellanRestClient/1.0'), copied);
    await snap('copied');
    await pressInPage(app, KEY.Escape);
    await waitFor(async () => (await findAllByRole(app, 'dialog', 'Code Snippet')).length === 0, { message: 'the dialog closed' });
  });

  test('the request with its snippet and docs tools passes the accessibility check in the dark and light themes', async () => {
    await assertAccessible(app, 'request with its snippet and docs tools');
  });

  test("the request's Docs sub-tab: Markdown editing with the Ctrl keys, stored in the collection at once", async () => {
    await click(app, await byRole(app, 'tab', 'Docs', { within: ACTIVE }));
    const view = await byRole(app, 'button', 'Edit request description', { within: ACTIVE });
    assert.ok((await app.exec((s) => document.querySelector(s + ' .md-editor').textContent, ACTIVE)).includes('Document this endpoint…'));
    await click(app, view);
    const area = await byRole(app, 'textbox', 'Request description', { within: ACTIVE });
    await typeInto(app, area, 'Creates an item. ');
    // Ctrl+I wraps the default text in underscores.
    await pressInPage(app, KEY.Control, 'i');
    await waitFor(async () => (await app.exec((s) => document.querySelector(s + ' textarea').value, ACTIVE)) === 'Creates an item. _italic text_', { message: 'Ctrl+I' });
    await snap('docs-editing');
    await pressInPage(app, KEY.Control, KEY.Enter);
    await waitFor(async () => (await findRequest(app))?.description === 'Creates an item. _italic text_', { message: 'the description stored' });
    assert.equal(await app.exec((s) => document.querySelector(s + ' .md-editor em')?.textContent ?? null, ACTIVE), 'italic text');
    const tab = (await app.state('tabs')).tabsById[(await app.state('tabs')).activeTabId];
    assert.equal(tab.isDirty, false, 'a stored description leaves the tab clean');

    // Escape discards a draft.
    await click(app, await byRole(app, 'button', 'Edit request description', { within: ACTIVE }));
    await typeText(app, ' more');
    await pressInPage(app, KEY.Escape);
    await byRole(app, 'button', 'Edit request description', { within: ACTIVE });
    assert.equal((await findRequest(app)).description, 'Creates an item. _italic text_');
    await snap('docs-rendered');
  });

  test('collection Docs: endpoint documentation, masked secrets, readiness popover', async () => {
    await click(app, await byRole(app, 'treeitem', 'Snippet API'));
    await click(app, await byRole(app, 'tab', 'Docs'));
    const docs = await waitFor(() => app.exec(() => document.querySelector('.docs-view')?.textContent ?? null), { message: 'collection docs' });
    assert.ok(docs.includes('No description provided for this collection.'), docs);
    assert.ok(docs.includes('Creates an item.'), docs);
    assert.ok(docs.includes("-H 'Authorization: Bearer secr••••••••'"), docs);
    assert.ok(!docs.includes('secret-token'), 'the token never shows in clear');
    const button = await byRole(app, 'button', 'Documentation readiness');
    // Named, with a URL, described, with a body, in a collection with a folder; nothing else.
    assert.equal(await app.exec(() => document.querySelector('[aria-label="Documentation readiness"]').textContent), '50% ready');
    assert.ok(docs.includes('Admin 0 endpoints'), docs);
    await snap('collection-docs');
    await click(app, button);
    await byRole(app, 'dialog', 'Documentation Readiness');
    const items = await app.exec(() => [...document.querySelectorAll('.docs-readiness-list li')].map((li) => li.className + ':' + li.textContent));
    assert.equal(items.length, 10);
    assert.ok(items[0].startsWith('failed:Collection description'), items[0]);
    assert.ok(items.at(-1).startsWith('ok:'), items.at(-1));
    await snap('readiness');
    await pressInPage(app, KEY.Escape);
  });

  test('the folder page: its Markdown description is stored at once', async () => {
    await expand(app, 'Snippet API');
    await click(app, await byRole(app, 'treeitem', 'Admin'));
    await click(app, await byRole(app, 'button', 'Edit folder description', { within: ACTIVE }));
    await typeInto(app, await byRole(app, 'textbox', 'Folder description', { within: ACTIVE }), 'Admin **only**');
    await click(app, await byRole(app, 'button', { re: '^Save \\(' }, { within: ACTIVE }));
    await waitFor(async () => (await app.state('collections')).collections.find((c) => c.id === COLLECTION.id).folders[0].description === 'Admin **only**', {
      message: 'the folder description stored',
    });
    assert.equal(await app.exec((s) => document.querySelector(s + ' .md-editor strong')?.textContent ?? null, ACTIVE), 'only');
    await snap('folder-page');
  });

  test('a saved example in its own tab: request, snippet box, stored response, delete', async () => {
    // The example row sits under its request in the tree, behind the request's chevron.
    await expand(app, 'Snippet API');
    await waitFor(() => expand(app, 'Create Item'), { message: 'the request row' });
    await click(app, await byRole(app, 'treeitem', 'Created'));
    await byRole(app, 'button', 'Example name Created', { within: ACTIVE });
    const page = await app.exec((s) => document.querySelector(s).textContent, ACTIVE);
    assert.ok(page.includes('Request Body · raw / json') && page.includes('Code Snippet'), page);
    const labels = await app.exec(() => [...document.querySelector('select[aria-label="Snippet language"]').options].map((o) => o.textContent));
    assert.equal(labels[0], 'Shell · cURL');
    const snippet = await editorText(app, `${ACTIVE} .example-snippet`);
    assert.ok(snippet.startsWith("curl --request POST 'https://api.test/items'"), snippet);
    await waitFor(async () => (await app.exec((s) => document.querySelector(s + ' .resp-status')?.textContent ?? null, ACTIVE))?.startsWith('201'), { message: 'the stored response' });
    await snap('example');
    await click(app, await byRole(app, 'button', 'Delete', { within: ACTIVE }));
    await waitFor(async () => (await toasts(app)).includes('Example deleted'), { message: 'the delete notice' });
    assert.equal((await findRequest(app)).examples.length, 0);
    assert.equal((await app.state('tabs')).tabsById['example-ex-1'], undefined);
    await snap('example-deleted');
  });
});
