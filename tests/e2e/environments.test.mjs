// The environments view in the real window: opened with Ctrl+E, creating, renaming, colouring,
// duplicating and deleting environments, and the list after a restart.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { KEY, Tolvek, byRole, click, findAllByRole, pressInPage, screenshot, typeText, waitFor } from './lib/app.mjs';
import { assertAccessible } from './lib/axe.mjs';

const SHOTS = join(process.env.TOLVEK_BUILD_DIR || dirname(process.env.TOLVEK_BINARY || '.'), 'e2e-screens', 'environments');

const envs = (app) => app.state('environments');
const pageHas = (app, text) => app.exec((t) => document.body.textContent.includes(t), text);
async function itemMenu(app, name, entry) {
  const items = await findAllByRole(app, 'listitem', null, '.env-list');
  for (const ref of items) {
    const text = await app.exec((el) => el.textContent, ref);
    if (text === name) {
      await click(app, await byRole(app, 'button', 'More options', { within: ref }));
      await click(app, await byRole(app, 'menuitem', entry));
      return;
    }
  }
  throw new Error(`no list item ${name}`);
}

describe('environments view', () => {
  let app;
  let shot = 0;
  const snap = (name) => screenshot(app, SHOTS, `${String(++shot).padStart(2, '0')}-${name}`);
  before(async () => {
    rmSync(SHOTS, { recursive: true, force: true });
    app = await Tolvek.start();
    await app.open();
    await byRole(app, 'tree', 'Collections');
  });
  after(async () => {
    await app?.dispose();
  });

  test('Ctrl+E opens the view with its empty texts', async () => {
    await pressInPage(app, KEY.Control, 'e');
    await byRole(app, 'region', 'Manage Environments');
    await byRole(app, 'button', 'Create environment');
    await byRole(app, 'button', 'Import environment');
    await byRole(app, 'textbox', 'Search environments...');
    await snap('opened');
  });

  test('create, rename inline and refuse an empty name', async () => {
    const before = (await envs(app)).environments.length;
    await click(app, await byRole(app, 'button', 'Create environment'));
    await byRole(app, 'textbox', 'Environment name');
    await waitFor(async () => (await envs(app)).environments.length === before + 1, { message: 'the new environment' });
    const created = (await envs(app)).environments.at(-1);
    assert.equal(created.name, 'New Environment');
    assert.match(created.id, /^env-\d+$/);
    assert.equal(created.workspaceId, 'ws-default');
    // The name is selected: typing replaces it.
    await typeText(app, 'Staging' + KEY.Enter);
    await waitFor(async () => (await envs(app)).environments.some((e) => e.name === 'Staging'), { message: 'the renamed environment' });
    await byRole(app, 'region', 'Environment Staging');
    await snap('created');

    await itemMenu(app, 'Staging', 'Rename');
    await byRole(app, 'textbox', 'Environment name');
    await app.exec(() => document.activeElement.select());
    await typeText(app, KEY.Backspace + KEY.Enter);
    await waitFor(() => pageHas(app, 'Name cannot be empty.'), { message: 'the empty-name notice' });
    assert.ok((await envs(app)).environments.some((e) => e.name === 'Staging'));
    await snap('empty-name');
  });

  test('variables typed into the table are saved at once', async () => {
    await click(app, await byRole(app, 'textbox', 'Add variable', { within: '.env-detail' }));
    await typeText(app, 'host');
    await waitFor(async () => (await envs(app)).environments.find((e) => e.name === 'Staging')?.variables?.[0]?.key === 'host', {
      message: 'the new variable',
    });
    await snap('variable');
  });

  test('the environment editor passes the accessibility check in the dark and light themes', async () => {
    await assertAccessible(app, 'environment editor');
  });

  test('the colour picker sets palette and slider colours', async () => {
    await click(app, await byRole(app, 'button', 'Change color'));
    await click(app, await byRole(app, 'button', '#22c55e'));
    await waitFor(async () => (await envs(app)).environments.find((e) => e.name === 'Staging')?.color === '#22c55e', { message: 'palette colour' });
    await snap('color-picker');
    // A range input: moved the way the browser moves it, by value and an input event.
    await app.exec(() => {
      const el = document.querySelector('input[aria-label="Color hue"]');
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      set.call(el, '240');
      el.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await waitFor(async () => (await envs(app)).environments.find((e) => e.name === 'Staging')?.color === '#0000ff', { message: 'slider colour' });
    await pressInPage(app, KEY.Escape);
    await waitFor(() => app.exec(() => !document.querySelector('input[aria-label="Color hue"]')), { message: 'the picker closes' });
  });

  test('duplicate clears secrets; search filters; delete asks first', async () => {
    // A secret value to clear.
    await app.dispatch({
      type: 'environments/updateEnvironment',
      payload: { ...(await envs(app)).environments.find((e) => e.name === 'Staging'), variables: [{ id: 'v1', key: 'token', value: 'hush', type: 'secret', enabled: true }, { id: 'v2', key: 'host', value: 'h', type: 'default', enabled: true }] },
    });
    await itemMenu(app, 'Staging', 'Duplicate');
    await waitFor(() => pageHas(app, 'Environment duplicated. Secret values were cleared.'), { message: 'the duplicate notice' });
    const copy = (await envs(app)).environments.find((e) => e.name === 'Staging (Copy)');
    assert.deepEqual(copy.variables.map((v) => v.value), ['', 'h']);
    await snap('duplicated');

    await click(app, await byRole(app, 'textbox', 'Search environments...'));
    await typeText(app, 'COPY');
    await waitFor(async () => (await findAllByRole(app, 'listitem', null, '.env-list')).length === 1, { message: 'the filtered list' });
    await snap('search');
    await app.exec(() => document.activeElement.select());
    await typeText(app, 'zzz');
    await waitFor(() => pageHas(app, 'No matches.'), { message: 'no matches' });
    await app.exec(() => document.activeElement.select());
    await typeText(app, KEY.Backspace);

    await itemMenu(app, 'Staging (Copy)', 'Delete');
    const dialog = await byRole(app, 'dialog', 'Delete Environment');
    assert.ok(await pageHas(app, 'Are you sure you want to delete "Staging (Copy)"? This cannot be undone.'));
    await snap('delete-confirm');
    await click(app, await byRole(app, 'button', 'Delete', { within: dialog }));
    await waitFor(() => pageHas(app, 'Environment "Staging (Copy)" deleted.'), { message: 'the delete notice' });
    assert.ok(!(await envs(app)).environments.some((e) => e.name === 'Staging (Copy)'));
  });

  test('the environments are still there after a restart', async () => {
    await app.restart();
    // The rail section is kept: the view is back by itself.
    await byRole(app, 'region', 'Manage Environments');
    const list = (await envs(app)).environments;
    const staging = list.find((e) => e.name === 'Staging');
    assert.ok(staging);
    assert.equal(staging.color, '#0000ff');
    await click(app, await byRole(app, 'button', 'Staging', { within: '.env-list' }));
    await byRole(app, 'region', 'Environment Staging');
    await snap('after-restart');
  });
});
