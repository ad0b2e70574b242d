// Git-folder sync's focus check in the real window: a teammate's committed change arrives when the
// window gets the focus back; edits in the folder that are not committed ask first, with the notice.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { spawn, execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { Tolvek, byRole, click, findAllByRole, run, screenshot, sleep, tempDir, typeInto, waitFor } from './lib/app.mjs';
import { assertAccessible } from './lib/axe.mjs';

const SHOTS = join(process.env.TOLVEK_BUILD_DIR || dirname(process.env.TOLVEK_BINARY || '.'), 'e2e-screens', 'git-focus');
const pageHas = (app, text) => app.exec((t) => document.body.textContent.includes(t), text);
const git = (cwd, ...args) => execFileSync('git', ['-C', cwd, '-c', 'user.name=Teammate', '-c', 'user.email=t@example.com', ...args], { encoding: 'utf8' });
const writeJson = (path, value) => writeFileSync(path, JSON.stringify(value, null, 2));

/** Another window takes the focus, then the app's window gets it back: one real focus event. */
async function focusAwayAndBack(app) {
  const title = `elsewhere-${Date.now()}`;
  const other = spawn('xmessage', ['-title', title, 'elsewhere'], { stdio: 'ignore' });
  try {
    const id = (await run('xdotool', ['search', '--sync', '--name', `^${title}$`])).trim().split('\n')[0];
    await app.activate(id);
  } finally {
    other.kill();
  }
  await app.activate();
}

/** A teammate's export landing in the folder: one request changed, one added, a later manifest. */
function teammateExport(folder, { url, name }) {
  const dir = join(folder, 'collections', 'Default_Collection');
  const file = readdirSync(dir).find((n) => n.endsWith('.json') && n !== 'collection.json');
  const request = JSON.parse(readFileSync(join(dir, file), 'utf8'));
  writeJson(join(dir, file), { ...request, url });
  writeJson(join(dir, `${name.replace(/ /g, '_')}.json`), { ...request, id: `req-${name.replace(/ /g, '-')}`, name, url: 'https://api.example.test/new' });
  const manifest = JSON.parse(readFileSync(join(folder, 'manifest.json'), 'utf8'));
  writeJson(join(folder, 'manifest.json'), { ...manifest, lastSync: manifest.lastSync + 60_000 });
  return request.id;
}

/** A later manifest, as the teammate's export writes one. */
function bumpManifest(folder) {
  const manifest = JSON.parse(readFileSync(join(folder, 'manifest.json'), 'utf8'));
  writeJson(join(folder, 'manifest.json'), { ...manifest, lastSync: manifest.lastSync + 60_000 });
}

const requestsOf = async (app) => (await app.state('collections')).collections.find((c) => c.name === 'Default Collection').requests;

describe('git focus check', () => {
  let app;
  let shot = 0;
  const folder = join(tempDir('tolvek-git-focus-'), 'sync');
  const snap = (name) => screenshot(app, SHOTS, `${String(++shot).padStart(2, '0')}-${name}`);
  before(async () => {
    rmSync(SHOTS, { recursive: true, force: true });
    app = await Tolvek.start();
    await app.open();
    await byRole(app, 'tree', 'Collections');
    // Sync on, set up through the workspace page; the user commits with their own client.
    await click(app, await byRole(app, 'button', 'Default Workspace', { within: '.title-bar, header, body' }));
    await click(app, await byRole(app, 'menuitem', 'Manage Workspace'));
    await click(app, await byRole(app, 'tab', 'Git'));
    await click(app, await byRole(app, 'switch', 'Enable git sync'));
    await typeInto(app, await byRole(app, 'textbox', 'Local folder'), folder);
    await click(app, await byRole(app, 'button', 'Initialize git here'));
    await waitFor(() => pageHas(app, `Git sync initialized in ${folder}`), { message: 'the initialized notice' });
    git(folder, 'add', '-A');
    git(folder, 'commit', '-qm', 'mine');
  });
  after(async () => {
    await app?.dispose();
  });

  test('a focus with nothing newer in the folder shows nothing', async () => {
    await focusAwayAndBack(app);
    await sleep(500);
    assert.equal((await findAllByRole(app, 'alertdialog', 'Files updated on disk')).length, 0);
    assert.equal(await pageHas(app, 'Importing changes from disk…'), false);
  });

  test("a teammate's committed export arrives on focus: the changed request and the added one", async () => {
    const changed = teammateExport(folder, { url: 'https://api.example.test/changed', name: 'Added by a teammate' });
    git(folder, 'add', '-A');
    git(folder, 'commit', '-qm', 'teammate');
    await focusAwayAndBack(app);
    await waitFor(async () => (await requestsOf(app)).some((r) => r.name === 'Added by a teammate'), { message: 'the added request' });
    const requests = await requestsOf(app);
    assert.equal(requests.find((r) => r.id === changed).url, 'https://api.example.test/changed');
    await byRole(app, 'treeitem', { re: 'Added by a teammate' });
    await snap('imported');
    // The program now holds that export: no notice, and the next focus reads nothing again.
    const ws = (await app.state('workspaces')).list[0];
    assert.equal(ws.gitConfig.lastSync, JSON.parse(readFileSync(join(folder, 'manifest.json'), 'utf8')).lastSync);
  });

  test('the tree after a teammate export passes the accessibility check in the dark and light themes', async () => {
    await assertAccessible(app, 'tree after a teammate export');
  });

  test('uncommitted edits in the folder ask first: Skip leaves the program as it is, Import reads them', async () => {
    teammateExport(folder, { url: 'https://api.example.test/unstaged', name: 'Second teammate request' });
    await focusAwayAndBack(app);
    const notice = await byRole(app, 'alertdialog', 'Files updated on disk');
    assert.ok((await app.exec((el) => el.textContent, notice)).includes('Local changes may be overwritten.'));
    await byRole(app, 'button', 'Dismiss', { within: notice });
    await snap('conflict-notice');
    await click(app, await byRole(app, 'button', 'Skip', { within: notice }));
    await waitFor(async () => (await findAllByRole(app, 'alertdialog', 'Files updated on disk')).length === 0, { message: 'the notice to close' });
    assert.equal((await requestsOf(app)).some((r) => r.name === 'Second teammate request'), false);

    await focusAwayAndBack(app);
    const again = await byRole(app, 'alertdialog', 'Files updated on disk');
    await click(app, await byRole(app, 'button', 'Import', { within: again }));
    await waitFor(async () => (await requestsOf(app)).some((r) => r.name === 'Second teammate request'), { message: 'the imported request' });
    await waitFor(async () => (await findAllByRole(app, 'alertdialog', 'Files updated on disk')).length === 0, { message: 'the notice to close' });
    await snap('after-import');
  });

  test("a teammate's move into a new folder and that folder's rename arrive on focus; the next export keeps both", async () => {
    git(folder, 'add', '-A');
    git(folder, 'commit', '-qm', 'imported');
    const collectionId = (await app.state('collections')).collections.find((c) => c.name === 'Default Collection').id;
    const dir = join(folder, 'collections', 'Default_Collection');
    // The teammate moves "Added by a teammate" into a new folder "Moved here".
    mkdirSync(join(dir, 'Moved_here'));
    writeJson(join(dir, 'Moved_here', 'folder.json'), { id: 'fold-teammate', name: 'Moved here', collectionId });
    git(folder, 'mv', 'collections/Default_Collection/Added_by_a_teammate.json', 'collections/Default_Collection/Moved_here/Added_by_a_teammate.json');
    bumpManifest(folder);
    git(folder, 'add', '-A');
    git(folder, 'commit', '-qm', 'teammate moves');
    await focusAwayAndBack(app);
    const collection = async () => (await app.state('collections')).collections.find((c) => c.id === collectionId);
    await waitFor(async () => (await collection()).folders.some((f) => f.id === 'fold-teammate' && f.requests.some((r) => r.name === 'Added by a teammate')), { message: 'the moved request' });
    assert.equal((await collection()).requests.some((r) => r.name === 'Added by a teammate'), false);
    await byRole(app, 'treeitem', { re: 'Moved here' });
    await snap('moved-into-folder');

    // Then the teammate renames that folder.
    git(folder, 'mv', 'collections/Default_Collection/Moved_here', 'collections/Default_Collection/Renamed_by_teammate');
    writeJson(join(dir, 'Renamed_by_teammate', 'folder.json'), { id: 'fold-teammate', name: 'Renamed by teammate', collectionId });
    bumpManifest(folder);
    git(folder, 'add', '-A');
    git(folder, 'commit', '-qm', 'teammate renames');
    await focusAwayAndBack(app);
    await waitFor(async () => (await collection()).folders.some((f) => f.name === 'Renamed by teammate'), { message: 'the renamed folder' });
    await byRole(app, 'treeitem', { re: 'Renamed by teammate' });
    await snap('folder-renamed');

    // An edit of another request exports it; the move and the rename stay as the teammate made them.
    const before = (await app.state('workspaces')).list[0].gitConfig.lastSync;
    const other = (await collection()).requests.find((r) => r.name === 'Second teammate request');
    await app.dispatch({ type: 'collections/updateRequestInCollection', payload: { ...other, url: 'https://api.example.test/mine' } });
    // The teammate's manifests were written ahead of this clock: the export's time is another, not a later one.
    await waitFor(async () => (await app.state('workspaces')).list[0].gitConfig.lastSync !== before, { message: 'the export' });
    assert.deepEqual(git(folder, 'status', '--porcelain', '-uall').split('\n').filter(Boolean).sort(), [
      ' M collections/Default_Collection/Second_teammate_request.json',
      ' M manifest.json',
    ]);
  });
});
