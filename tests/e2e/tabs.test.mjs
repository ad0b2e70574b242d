// The tab bar and the request pages in the real window: opening, ordering and closing tabs with the
// mouse, the menus and the keys; saving a new request into a folder; the tabs after a restart.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { KEY, Tolvek, byRole, click, findAllByRole, pressInPage, contextClick, screenshot, typeText, waitFor, sleep } from './lib/app.mjs';
import { assertAccessible } from './lib/axe.mjs';

const SHOTS = join(process.env.TOLVEK_BUILD_DIR || dirname(process.env.TOLVEK_BINARY || '.'), 'e2e-screens', 'tabs');
const EL = 'element-6066-11e4-a52e-4f735466cecf';

const tabNames = (app) => app.exec(() => [...document.querySelectorAll('.tabbar [role="tab"]')].map((t) => t.getAttribute('aria-label')));
const tabsState = (app) => app.state('tabs');
async function menuOn(app, ref, entry) {
  await contextClick(app, ref);
  await click(app, await byRole(app, 'menuitem', entry));
}
const closeButtonOf = (app, name) =>
  app.wd('POST', '/execute/sync', {
    script: `const t = [...document.querySelectorAll('.tabbar [role="tab"]')].find((x) => x.getAttribute('aria-label') === arguments[0]);
             return t ? t.parentElement.querySelector('button[aria-label="Close"]') : null;`,
    args: [name],
  });
const makeDirty = (app, tabId) => app.dispatch({ type: 'tabs/updateRequestUrl', payload: { tabId, url: 'https://example.invalid/changed' } });

describe('tab bar and request pages', () => {
  let app;
  let shot = 0;
  const snap = (name) => screenshot(app, SHOTS, `${String(++shot).padStart(2, '0')}-${name}`);
  before(async () => {
    rmSync(SHOTS, { recursive: true, force: true }); // only this run's screens
    app = await Tolvek.start();
    await app.open();
    await byRole(app, 'tree', 'Collections');
  });
  after(async () => {
    await app?.dispose();
  });

  test('open from the tree (the preview tab is reused), in a new tab, and New Request', async () => {
    await click(app, await byRole(app, 'treeitem', 'GET Get Countries'));
    await byRole(app, 'tab', 'GET Get Countries');
    await click(app, await byRole(app, 'treeitem', 'POST Create Post'));
    await byRole(app, 'tab', 'POST Create Post');
    assert.deepEqual(await tabNames(app), ['POST Create Post']); // the unmodified preview tab was reused
    await menuOn(app, await byRole(app, 'treeitem', 'GET Get Countries'), 'Open in new tab');
    await waitFor(async () => (await tabNames(app)).length === 2, { message: 'a second tab' });
    await click(app, await byRole(app, 'button', 'New Request', { within: '.tabbar' }));
    await waitFor(async () => JSON.stringify(await tabNames(app)) === JSON.stringify(['POST Create Post', 'GET Get Countries', 'GET New Request']), {
      message: 'three tabs',
    });
    // The request page: header with the breadcrumb, the name and Save (disabled while unmodified).
    await click(app, (await findAllByRole(app, 'tab', 'GET Get Countries'))[0]);
    await byRole(app, 'navigation', 'Request location');
    const save = await byRole(app, 'button', 'Save', { within: '[data-tab-view]:not([hidden]) .request-header' });
    assert.equal(await app.wd('GET', `/element/${save[EL]}/enabled`), false);
    await snap('three-tabs');
  });

  test('the tab bar with three tabs passes the accessibility check in the dark and light themes', async () => {
    await assertAccessible(app, 'tab bar with three tabs');
  });

  test('order rules: a duplicated tab goes to the end of the bar; the context menu entries', async () => {
    const first = (await findAllByRole(app, 'tab', 'POST Create Post'))[0];
    await contextClick(app, first);
    const menu = await byRole(app, 'menu', 'Tab menu');
    const entries = await app.exec(
      (m) => [...document.querySelectorAll('[role="menu"] [role="menuitem"]')].map((e) => e.querySelector('.menu-item-label').textContent),
      menu,
    );
    assert.deepEqual(entries, ['New Request', 'Duplicate Tab', 'Close Tab', 'Close Other Tabs', 'Close All']);
    await snap('tab-menu');
    await click(app, await byRole(app, 'menuitem', 'Duplicate Tab'));
    await waitFor(async () => (await tabNames(app)).length === 4, { message: 'the duplicate' });
    assert.deepEqual(await tabNames(app), ['POST Create Post', 'GET Get Countries', 'GET New Request', 'POST Create Post']);
    // In the slice the copy sits right after its source; the bar keeps its own order.
    const s = await tabsState(app);
    assert.equal(s.tabOrder.indexOf(s.activeTabId), 1);
  });

  test('closing: a modified tab asks "Save changes?", Ctrl+W closes the active one, the close button an unmodified one', async () => {
    const s = await tabsState(app);
    const dup = s.activeTabId;
    await makeDirty(app, dup);
    const closeBtns = await app.exec(() => [...document.querySelectorAll('.tabbar button[aria-label="Close"]')].length);
    assert.equal(closeBtns, 4);
    const last = (await app.wd('POST', '/execute/sync', { script: `return [...document.querySelectorAll('.tabbar button[aria-label="Close"]')].pop();`, args: [] }));
    await click(app, last);
    const dialog = await byRole(app, 'dialog', 'Save changes?');
    await byRole(app, 'checkbox', 'Always discard unsaved changes when closing a tab', { within: dialog });
    await snap('unsaved-dialog');
    await click(app, await byRole(app, 'button', "Don't Save", { within: dialog }));
    await waitFor(async () => (await tabNames(app)).length === 3, { message: 'the modified tab to close' });

    // Ctrl+W is the native menu's close-tab: the active tab closes without asking.
    await click(app, (await findAllByRole(app, 'tab', 'GET New Request'))[0]);
    await makeDirty(app, (await tabsState(app)).activeTabId);
    await app.keys('ctrl+w');
    await waitFor(async () => JSON.stringify(await tabNames(app)) === JSON.stringify(['POST Create Post', 'GET Get Countries']), { message: 'Ctrl+W' });
    assert.equal((await tabsState(app)).tabsById[(await tabsState(app)).tabOrder[1]].isDirty, false);
    await click(app, await closeButtonOf(app, 'GET Get Countries'));
    await waitFor(async () => JSON.stringify(await tabNames(app)) === JSON.stringify(['POST Create Post']), { message: 'the close button' });
    await snap('after-closing');
  });

  test('"Close Unmodified Tabs" is disabled when every tab is modified; "Close All" clears the bar and the collection page', async () => {
    await makeDirty(app, (await tabsState(app)).activeTabId);
    await click(app, await byRole(app, 'button', 'Tab actions'));
    const item = await byRole(app, 'menuitem', 'Close Unmodified Tabs');
    assert.equal(await app.wd('GET', `/element/${item[EL]}/attribute/aria-disabled`), 'true');
    await snap('tab-actions');
    await pressInPage(app, KEY.Escape);

    // A collection page joins the bar as a special tab.
    await click(app, await byRole(app, 'treeitem', 'Default Collection'));
    await byRole(app, 'tab', 'Default Collection');
    await byRole(app, 'tablist', 'Collection sections');
    await snap('collection-page');
    await menuOn(app, await byRole(app, 'tab', 'Default Collection'), { re: '^Close All' });
    await waitFor(async () => (await tabNames(app)).length === 0, { message: 'an empty bar' });
    const s = await tabsState(app);
    assert.deepEqual(s.tabOrder, []);
    await byRole(app, 'button', { re: '^New Request' }, { within: '.view-area' }).catch(() => null);
    await snap('closed-all');
  });

  test('a new request saved with Ctrl+S goes through "Save Request" into a new folder', async () => {
    await click(app, await byRole(app, 'button', 'New Request', { within: '.tabbar' }));
    await byRole(app, 'tab', 'GET New Request');
    await makeDirty(app, (await tabsState(app)).activeTabId);
    await app.keys('ctrl+s');
    const picker = await byRole(app, 'dialog', 'Save Request');
    await click(app, await byRole(app, 'textbox', 'Request name', { within: picker }));
    await typeText(app, 'Saved from test');
    await click(app, await byRole(app, 'button', { re: 'Default Collection' }, { within: picker }));
    await click(app, await byRole(app, 'button', 'New folder', { within: picker }));
    await click(app, await byRole(app, 'textbox', 'Name your folder', { within: picker }));
    await typeText(app, 'Inbox' + KEY.Enter);
    await click(app, await byRole(app, 'button', { re: 'Inbox' }, { within: picker }));
    await snap('save-request-picker');
    await click(app, await byRole(app, 'button', 'Save', { within: picker }));
    await waitFor(async () => JSON.stringify(await tabNames(app)) === JSON.stringify(['GET Saved from test']), { message: 'the renamed tab' });
    const s = await tabsState(app);
    assert.equal(s.tabsById[s.activeTabId].isDirty, false);
    const cs = (await app.state('collections')).collections;
    const inbox = cs.find((c) => c.id === 'default-collection').folders.find((f) => f.name === 'Inbox');
    assert.deepEqual(inbox.requests.map((r) => r.name), ['Saved from test']);
    await snap('saved');
  });

  test('the same tabs and active tab after a restart', async () => {
    // Opening the collection page above also collapsed the collection.
    if ((await findAllByRole(app, 'treeitem', 'GET Get Countries')).length === 0) await click(app, await byRole(app, 'button', 'Expand', { within: '.sidebar' }));
    await click(app, await byRole(app, 'treeitem', 'GET Get Countries'));
    await menuOn(app, await byRole(app, 'treeitem', 'POST Create Post'), 'Open in new tab');
    await waitFor(async () => (await tabNames(app)).length === 3, { message: 'three tabs' });
    await click(app, (await findAllByRole(app, 'tab', 'GET Get Countries'))[0]);
    await sleep(300);
    const before = await tabsState(app);
    const activeName = before.tabsById[before.activeTabId].name;
    await app.restart();
    await byRole(app, 'tree', 'Collections');
    await waitFor(async () => (await tabNames(app)).length === 3, { message: 'the tabs back' });
    const s = await tabsState(app);
    assert.deepEqual(Object.keys(s.tabsById).sort(), Object.keys(before.tabsById).sort());
    assert.equal(s.tabsById[s.activeTabId].name, activeName);
    const selected = await app.exec(() => document.querySelector('.tabbar [role="tab"][aria-selected="true"]')?.getAttribute('aria-label'));
    assert.equal(selected, `${before.tabsById[before.activeTabId].request.method} ${activeName}`);
    await snap('after-restart');
  });
});
