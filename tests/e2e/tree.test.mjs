// The sidebar's collection tree in the real window: creating, renaming, moving, duplicating and
// deleting through the item menu, the keyboard, and the tree after a restart.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { KEY, Tolvek, byRole, click, findAllByRole, pressInPage, contextClick, screenshot, typeText, waitFor } from './lib/app.mjs';
import { assertAccessible } from './lib/axe.mjs';

const SHOTS = join(process.env.TOLVEK_BUILD_DIR || dirname(process.env.TOLVEK_BINARY || '.'), 'e2e-screens', 'tree');

const tree = (app) => app.state('collections').then((s) => s.collections);
const names = async (app) => {
  const items = await findAllByRole(app, 'treeitem');
  const out = [];
  for (const ref of items) out.push(await app.wd('GET', `/element/${ref['element-6066-11e4-a52e-4f735466cecf']}/attribute/aria-label`));
  return out;
};
async function menuEntry(app, row, entry) {
  await contextClick(app, await byRole(app, 'treeitem', row));
  await click(app, await byRole(app, 'menuitem', entry));
}

describe('collection tree', () => {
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

  test('the seed collection is listed, expanded, with its requests', async () => {
    await byRole(app, 'treeitem', 'GET Get Countries');
    assert.deepEqual(await names(app), ['Default Collection', 'GET Get Countries', 'POST Create Post']);
    await snap('seed');
  });

  test('the collection tree passes the accessibility check in the dark and light themes', async () => {
    await assertAccessible(app, 'collection tree');
  });

  test('a right click opens the item menu and leaves the expansion alone', async () => {
    await contextClick(app, await byRole(app, 'treeitem', 'Default Collection'));
    await byRole(app, 'menuitem', 'Add folder');
    await pressInPage(app, KEY.Escape);
    assert.deepEqual(await names(app), ['Default Collection', 'GET Get Countries', 'POST Create Post']);
    assert.deepEqual((await app.state('settings')).sidebarOpenSections, { history: true });
  });

  test('create a collection, rename it inline, add a folder and a request through the item menu', async () => {
    await click(app, await byRole(app, 'button', 'More actions', { within: '.sidebar-header' }));
    await click(app, await byRole(app, 'menuitem', 'New Collection'));
    await byRole(app, 'treeitem', 'New Collection');
    await snap('new-collection');

    await menuEntry(app, 'New Collection', 'Rename');
    await byRole(app, 'textbox', 'Rename collection');
    assert.equal(await app.exec(() => document.activeElement.getAttribute('aria-label')), 'Rename collection');
    await snap('rename-field');
    // The text is selected: typing replaces it.
    await typeText(app, '  Orders  ' + KEY.Enter);
    await waitFor(async () => (await tree(app)).some((c) => c.name === 'Orders'), { message: 'the renamed collection' });
    await byRole(app, 'treeitem', 'Orders');

    await menuEntry(app, 'Orders', 'Add folder');
    const dialog = await byRole(app, 'dialog', 'New Folder');
    await snap('new-folder-dialog');
    await click(app, await byRole(app, 'textbox', 'Folder Name', { within: dialog }));
    await typeText(app, 'Drafts');
    await click(app, await byRole(app, 'button', 'Save', { within: dialog }));
    await waitFor(async () => (await tree(app)).find((c) => c.name === 'Orders')?.folders?.[0]?.name === 'Drafts', { message: 'the folder' });

    // A folder opens with one click (it was never toggled) and shows its empty text.
    await click(app, await byRole(app, 'treeitem', 'Drafts'));
    await waitFor(async () => (await app.exec(() => document.body.textContent.includes('This folder is empty.'))), { message: 'the empty folder text' });
    await menuEntry(app, 'Drafts', 'Add request');
    await waitFor(async () => (await tree(app)).find((c) => c.name === 'Orders')?.folders?.[0]?.requests?.length === 1, { message: 'the new request' });
    // It opens in a tab at once.
    await byRole(app, 'tab', 'GET New Request');
    await snap('request-added');
  });

  test('duplicate, move into another collection and delete through the item menu', async () => {
    await menuEntry(app, 'GET Get Countries', 'Duplicate');
    await byRole(app, 'treeitem', 'GET Get Countries Copy');
    await waitFor(() => app.exec(() => document.body.textContent.includes('Request duplicated')), { message: 'the notice' });
    await snap('duplicated');

    await menuEntry(app, 'GET Get Countries Copy', 'Move');
    const picker = await byRole(app, 'dialog', 'Move Request');
    await byRole(app, 'button', { re: 'Orders' }, { within: picker });
    await snap('move-picker');
    await click(app, await byRole(app, 'button', { re: 'Orders' }, { within: picker }));
    await click(app, await byRole(app, 'button', { re: 'Drafts' }, { within: picker }));
    await snap('move-picker-inside');
    await click(app, await byRole(app, 'button', 'Move', { within: picker }));
    await waitFor(
      async () => {
        const cs = await tree(app);
        const orders = cs.find((c) => c.name === 'Orders');
        const def = cs.find((c) => c.id === 'default-collection');
        return orders.folders[0].requests.some((r) => r.name === 'Get Countries Copy') && !def.requests.some((r) => r.name === 'Get Countries Copy');
      },
      { message: 'the moved request' },
    );

    await menuEntry(app, 'POST Create Post', 'Delete');
    await waitFor(async () => !(await tree(app)).find((c) => c.id === 'default-collection').requests.some((r) => r.name === 'Create Post'), {
      message: 'the deleted request',
    });
    await snap('after-delete');
  });

  test('moving a folder: the folder itself cannot be entered', async () => {
    await menuEntry(app, 'Drafts', 'Move');
    const picker = await byRole(app, 'dialog', 'Move Folder');
    await click(app, await byRole(app, 'button', { re: 'Orders' }, { within: picker }));
    const own = await byRole(app, 'button', { re: 'Drafts' }, { within: picker });
    assert.equal(await app.wd('GET', `/element/${own['element-6066-11e4-a52e-4f735466cecf']}/enabled`), false);
    await snap('move-folder-disabled');
    await pressInPage(app, KEY.Escape);
    await waitFor(async () => (await findAllByRole(app, 'dialog')).length === 0, { message: 'the picker to close' });
  });

  test('keyboard: arrows move, right and left expand and collapse, Enter opens, the menu key opens the item menu', async () => {
    await click(app, await byRole(app, 'treeitem', 'Default Collection')); // collapses it and opens its page
    const active = () => app.exec(() => document.querySelector('[role="tree"]').getAttribute('aria-activedescendant'));
    const focusedName = () =>
      app.exec(() => {
        const id = document.querySelector('[role="tree"]').getAttribute('aria-activedescendant');
        return id ? document.getElementById(id)?.getAttribute('aria-label') : null;
      });
    assert.equal(await focusedName(), 'Default Collection');
    await pressInPage(app, KEY.ArrowRight); // expands again
    await byRole(app, 'treeitem', 'GET Get Countries');
    await pressInPage(app, KEY.ArrowDown);
    assert.equal(await focusedName(), 'GET Get Countries');
    await pressInPage(app, KEY.Enter);
    await byRole(app, 'tab', 'GET Get Countries');
    await pressInPage(app, KEY.ArrowLeft); // to the parent
    assert.equal(await focusedName(), 'Default Collection');
    await pressInPage(app, KEY.ArrowLeft); // collapses
    await waitFor(async () => !(await names(app)).includes('GET Get Countries'), { message: 'the collapse' });
    await pressInPage(app, KEY.ArrowDown);
    assert.equal(await focusedName(), 'Orders');
    await pressInPage(app, KEY.Shift, '\uE03A'); // Shift+F10
    await byRole(app, 'menuitem', 'Add folder');
    await snap('keyboard-menu');
    await pressInPage(app, KEY.Escape);
    assert.ok(await active());
  });

  test('the tree and its expansion are the same after a restart', async () => {
    const before = await names(app);
    await app.restart();
    await byRole(app, 'tree', 'Collections');
    await waitFor(async () => JSON.stringify(await names(app)) === JSON.stringify(before), { message: 'the same rows' });
    await snap('after-restart');
  });
});
