// The workspace page in the real window: overview, the lock after a restart, and git-folder sync
// with real git in a temporary folder.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { Tolvek, byRole, click, findAllByRole, screenshot, tempDir, typeInto, waitFor } from './lib/app.mjs';
import { assertAccessible } from './lib/axe.mjs';

const SHOTS = join(process.env.TOLVEK_BUILD_DIR || dirname(process.env.TOLVEK_BINARY || '.'), 'e2e-screens', 'workspace-page');
const pageHas = (app, text) => app.exec((t) => document.body.textContent.includes(t), text);
const workspaces = (app) => app.state('workspaces');

async function workspaceMenu(app, current, entry) {
  await click(app, await byRole(app, 'button', current, { within: '.title-bar, header, body' }));
  await click(app, await byRole(app, 'menuitem', entry));
}

describe('workspace page', () => {
  let app;
  let shot = 0;
  const folder = join(tempDir('tolvek-ws-git-'), 'sync');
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

  test('Manage Workspace opens the overview; the default workspace has no Danger Zone', async () => {
    await workspaceMenu(app, 'Default Workspace', 'Manage Workspace');
    await byRole(app, 'region', 'Manage Workspace');
    await byRole(app, 'tab', 'Overview');
    assert.ok(await pageHas(app, 'Recent Activity'));
    assert.equal((await findAllByRole(app, 'region', 'Danger Zone')).length, 0);
    await snap('overview-default');
  });

  test('the workspace page passes the accessibility check in the dark and light themes', async () => {
    await assertAccessible(app, 'workspace page');
  });

  test('git: initialize in a new folder writes the layout; Sync now tells the truth', async () => {
    await click(app, await byRole(app, 'tab', 'Git'));
    await click(app, await byRole(app, 'switch', 'Enable git sync'));
    const init = await byRole(app, 'button', 'Initialize git here');
    assert.equal(await app.exec((el) => el.disabled, init), true);
    assert.ok(await pageHas(app, 'Enter a local folder path first'));
    await typeInto(app, await byRole(app, 'textbox', 'Local folder'), folder);
    await snap('git-config');
    await click(app, await byRole(app, 'button', 'Initialize git here'));
    await waitFor(() => pageHas(app, `Git sync initialized in ${folder}`), { message: 'the initialized notice' });
    assert.ok(existsSync(join(folder, '.git')));
    const manifest = JSON.parse(readFileSync(join(folder, 'manifest.json'), 'utf8'));
    assert.equal(manifest.version, '2.0.0');
    assert.ok(existsSync(join(folder, 'collections', 'Default_Collection', 'collection.json')));
    assert.ok(!readFileSync(join(folder, 'manifest.json'), 'utf8').endsWith('\n'));
    assert.ok(readFileSync(join(folder, '.gitignore'), 'utf8').startsWith('# Machine-local Tolvek state'));
    const ws = (await workspaces(app)).list[0];
    assert.equal(ws.gitConfig.lastSync, manifest.lastSync);
    await byRole(app, 'button', 'Sync now');
    await waitFor(() => pageHas(app, 'No commits yet. Use your git client to commit changes.'), { message: 'no commits' });
    await snap('git-synced');

    // A commit made by the user's own git client shows in the list.
    execFileSync('git', ['-C', folder, 'add', '-A']);
    execFileSync('git', ['-C', folder, '-c', 'user.name=Ann', '-c', 'user.email=a@example.com', 'commit', '-qm', 'first sync']);
    await click(app, await byRole(app, 'button', 'Sync now'));
    await waitFor(() => pageHas(app, 'Files synced'), { message: 'the synced notice' });
    await waitFor(() => pageHas(app, 'first sync'), { message: 'the commit in the list' });
    // Nothing changed since the commit: only the manifest's time is new.
    assert.equal(execFileSync('git', ['-C', folder, 'status', '--porcelain', '-uall']).toString(), ' M manifest.json\n');
    await snap('git-commit');

    // A folder that cannot be created: the export fails and says so.
    const blocker = join(dirname(folder), 'plain-file');
    writeFileSync(blocker, 'x');
    await click(app, await byRole(app, 'button', { re: '^Configuration' }));
    const field = await byRole(app, 'textbox', 'Local folder');
    await app.wd('POST', `/element/${field['element-6066-11e4-a52e-4f735466cecf']}/clear`, {});
    await typeInto(app, field, join(blocker, 'sub'));
    await click(app, await byRole(app, 'button', 'Sync now'));
    await waitFor(() => pageHas(app, 'Sync failed'), { message: 'the failure notice' });
    await snap('git-sync-failed');
  });

  test('a new workspace is unlocked, can be locked, and the lock survives a restart', async () => {
    await workspaceMenu(app, 'Default Workspace', 'Add Workspace');
    await waitFor(async () => (await workspaces(app)).list.length === 2, { message: 'the new workspace' });
    assert.equal((await workspaces(app)).list[1].name, 'Workspace 2');
    await workspaceMenu(app, 'Workspace 2', 'Manage Workspace');
    await click(app, await byRole(app, 'tab', 'Overview'));
    const zone = await byRole(app, 'region', 'Danger Zone');
    const del = await byRole(app, 'button', 'Delete', { within: zone });
    assert.equal(await app.exec((el) => el.disabled, del), false);
    await click(app, await byRole(app, 'switch', 'Lock workspace', { within: zone }));
    await waitFor(async () => (await workspaces(app)).list[1].locked === true, { message: 'locked' });
    assert.equal(await app.exec((el) => el.disabled, del), true);
    await snap('locked');
    await app.restart();
    await waitFor(async () => (await workspaces(app)).list.find((w) => w.name === 'Workspace 2')?.locked === true, { message: 'the lock after a restart' });
  });

  test('deleting the active workspace closes its tabs; the list keeps its order after a restart', async () => {
    await waitFor(async () => (await workspaces(app)).list.length === 2, { message: 'the store after the restart' });
    const ws = await workspaces(app);
    const current = ws.list.find((w) => w.id === ws.activeId).name;
    await workspaceMenu(app, current, 'Add Workspace');
    await waitFor(async () => (await workspaces(app)).list.length === 3, { message: 'the third workspace' });
    await click(app, await byRole(app, 'button', 'New Request', { within: '.tabbar' }));
    const tab = await waitFor(async () => (await app.state('tabs')).activeTabId, { message: 'the new tab' });
    await workspaceMenu(app, 'Workspace 3', 'Manage Workspace');
    await click(app, await byRole(app, 'tab', 'Overview'));
    const zone = await byRole(app, 'region', 'Danger Zone');
    await click(app, await byRole(app, 'button', 'Delete', { within: zone }));
    const dialog = await byRole(app, 'dialog', 'Delete Workspace');
    await snap('delete-workspace');
    await click(app, await byRole(app, 'button', 'Delete', { within: dialog }));
    await waitFor(async () => (await workspaces(app)).list.length === 2, { message: 'the workspace to go' });
    assert.equal((await workspaces(app)).activeId, 'ws-default');
    await waitFor(async () => !(await app.state('tabs')).tabOrder.includes(tab), { message: 'its tab to close' });
    await app.restart();
    await waitFor(async () => (await workspaces(app)).list.length === 2, { message: 'the store after the restart' });
    assert.deepEqual((await workspaces(app)).list.map((w) => w.name), ['Default Workspace', 'Workspace 2']);
    assert.ok(!(await app.state('tabs')).tabOrder.includes(tab));
  });
});
