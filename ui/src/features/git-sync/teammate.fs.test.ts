// Two people share one workspace through a bare repository with real git: each has a clone, the
// program only writes and reads the folder, and the people's own git client commits, pushes and pulls.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Collection, GitConfig, Request } from '../../model/types';
import { createAppStore } from '../../store/store';
import { addRequestToCollection, moveRequestToFolder, renameFolder, updateRequestInCollection, type AppStore } from '../../store';
import { checkDiskOnFocus } from './focusCheck';
import { gitSyncManager } from './gitService';
import { SECRET_PLACEHOLDER } from './redact';
import { nativeStandIn } from './gitSync.test-support';

const SECRET = 'tok-4f9a1c-never-in-git';
const git = (cwd: string, ...args: string[]) =>
  execFileSync('git', ['-c', 'user.name=T', '-c', 'user.email=t@e', '-c', 'init.defaultBranch=main', ...args], { cwd, encoding: 'utf8' });
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// Real git on a shared machine: a start of git can take seconds under load.
vi.setConfig({ testTimeout: 60_000 });

const req = (id: string, name: string, extra: Partial<Request> = {}): Request =>
  ({ id, name, method: 'GET', url: 'https://api.test/items', params: [], headers: [], body: { type: 'none' }, ...extra }) as Request;

function person(folder: string, remoteUrl: string, collections: Collection[] = [], workspaceId = 'ws-default'): AppStore {
  const gitConfig: GitConfig = { enabled: true, localRepoPath: folder, remoteUrl, branch: 'main', gitPath: 'git', lastSync: 0, syncInterval: 'change' };
  return createAppStore({
    collections: { collections },
    workspaces: {
      list: workspaceId === 'ws-default' ? [{ id: workspaceId, name: 'Default Workspace', gitConfig }] : [{ id: 'ws-default', name: 'Default Workspace' }, { id: workspaceId, name: 'Team', gitConfig }],
      activeId: workspaceId,
    },
  } as never);
}

async function exportNow(store: AppStore) {
  const m = gitSyncManager(store);
  expect(await m.initializeFromSettings()).toBe(true);
  const r = await m.exportFiles();
  expect(r.ok, r.error).toBe(true);
  return r;
}

const shopOf = (store: AppStore) => store.getState().collections.collections.find((c) => c.id === 'c1')!;

describe('a teammate flow through a bare repository', () => {
  let root: string;
  beforeEach(() => {
    (globalThis as unknown as { window: unknown }).window = { desktopAPI: nativeStandIn() };
    root = mkdtempSync(join(tmpdir(), 'tolvek-team-'));
  });
  afterEach(() => rmSync(root, { recursive: true, force: true }));

  it('cloning an empty remote says so and marks it empty', async () => {
    const origin = join(root, 'origin.git');
    git(root, 'init', '-q', '--bare', origin);
    const store = person(join(root, 'a'), origin);
    const m = gitSyncManager(store);
    await m.initializeFromSettings();
    expect(await m.setupLocalRepo()).toMatchObject({ success: false, emptyRepo: true, message: "Repository is empty or branch 'main' does not exist" });
  });

  it('a clone, a change and an added request in the second clone, a pull, the focus check: both arrive and the next export changes no file', async () => {
    const origin = join(root, 'origin.git');
    git(root, 'init', '-q', '--bare', origin);
    const a = join(root, 'alice');
    const b = join(root, 'bob');

    // Alice starts the folder without a remote, commits and pushes with her own git client.
    const mine: Collection = {
      id: 'c1',
      name: 'Shop',
      workspaceId: 'ws-default',
      requests: [req('r1', 'List items', { headers: [{ id: 'h1', key: 'Authorization', value: `Bearer ${SECRET}`, enabled: true }], updatedAt: Date.now() - 1000 })],
      folders: [],
      updatedAt: Date.now() - 1000,
    };
    const alice = person(a, '', [mine]);
    await exportNow(alice);
    git(a, 'add', '-A');
    git(a, 'commit', '-qm', 'first');
    git(a, 'remote', 'add', 'origin', origin);
    git(a, 'push', '-q', 'origin', 'main');

    // Bob clones through the program, into a workspace of his own id, and reads the folder in on focus.
    await sleep(5);
    const bob = person(b, origin, [], 'ws-bob-team');
    const setup = await (async () => {
      const m = gitSyncManager(bob);
      await m.initializeFromSettings();
      return m.setupLocalRepo();
    })();
    expect(setup).toMatchObject({ success: true, message: 'Repository cloned successfully' });
    expect(await checkDiskOnFocus(bob)).toBe('imported');
    const bobsShop = shopOf(bob);
    expect(bobsShop.requests.map((r) => r.name)).toEqual(['List items']);
    // Filed under his workspace, so his exports keep it in the folder.
    expect(bobsShop.workspaceId).toBe('ws-bob-team');
    // Bob never gets Alice's token, only the placeholder.
    expect(bobsShop.requests[0].headers[0].value).toBe(SECRET_PLACEHOLDER);

    // Bob changes the request and adds one, exports, commits and pushes.
    await sleep(5);
    bob.dispatch(updateRequestInCollection({ ...bobsShop.requests[0], url: 'https://api.test/items?page=2' }));
    bob.dispatch(addRequestToCollection({ collectionId: 'c1', request: req('r2', 'Create item', { method: 'POST' }) }));
    await exportNow(bob);
    expect(git(b, 'status', '--porcelain', '-uall').split('\n').filter(Boolean).sort()).toEqual([' M collections/Shop/List_items.json', ' M manifest.json', '?? collections/Shop/Create_item.json']);
    git(b, 'add', '-A');
    git(b, 'commit', '-qm', 'bob');
    git(b, 'push', '-q', 'origin', 'main');

    // Alice pulls; the next focus brings both in and keeps her own token.
    git(a, 'pull', '-q', '--ff-only', 'origin', 'main');
    expect(await checkDiskOnFocus(alice)).toBe('imported');
    const shop = shopOf(alice);
    expect(shop.requests.map((r) => [r.id, r.name, r.url])).toEqual([
      ['r1', 'List items', 'https://api.test/items?page=2'],
      ['r2', 'Create item', 'https://api.test/items'],
    ]);
    expect(shop.requests[0].headers[0].value).toBe(`Bearer ${SECRET}`);
    // A second focus finds nothing newer.
    expect(await checkDiskOnFocus(alice)).toBe('idle');

    // Her next export rewrites only the manifest's time: no record file changes, none appears or goes.
    const r = await exportNow(alice);
    expect(r.written).toEqual(['manifest.json']);
    expect(git(a, 'status', '--porcelain', '-uall')).toBe(' M manifest.json\n');
    expect(() => git(a, 'grep', '-q', SECRET)).toThrow();
    expect(readFileSync(join(a, 'collections/Shop/List_items.json'), 'utf8')).toContain(SECRET_PLACEHOLDER);
  }, 60_000);

  it('a request moved to another folder and a folder renamed by the teammate arrive despite a later local edit, and the next export keeps them', async () => {
    const origin = join(root, 'origin.git');
    git(root, 'init', '-q', '--bare', origin);
    const a = join(root, 'alice');
    const b = join(root, 'bob');
    const t = Date.now() - 1000;
    const mine: Collection = {
      id: 'c1',
      name: 'Shop',
      workspaceId: 'ws-default',
      requests: [req('r1', 'List items', { updatedAt: t }), req('r2', 'Get item', { updatedAt: t })],
      folders: [
        { id: 'f1', name: 'Orders', requests: [req('r3', 'List orders', { updatedAt: t })], folders: [] },
        { id: 'f2', name: 'Admin', requests: [req('r4', 'Users', { updatedAt: t })], folders: [] },
      ],
      updatedAt: t,
    };
    const alice = person(a, '', [mine]);
    await exportNow(alice);
    git(a, 'add', '-A');
    git(a, 'commit', '-qm', 'first');
    git(a, 'remote', 'add', 'origin', origin);
    git(a, 'push', '-q', 'origin', 'main');

    await sleep(5);
    const bob = person(b, origin, [], 'ws-bob-team');
    const m = gitSyncManager(bob);
    await m.initializeFromSettings();
    expect(await m.setupLocalRepo()).toMatchObject({ success: true });
    expect(await checkDiskOnFocus(bob)).toBe('imported');
    // Bob moves "List items" into "Orders" and renames "Admin", exports, commits and pushes.
    await sleep(5);
    bob.dispatch(moveRequestToFolder({ collectionId: 'c1', requestId: 'r1', targetFolderId: 'f1' }));
    bob.dispatch(renameFolder({ collectionId: 'c1', folderId: 'f2', name: 'Administration' }));
    await exportNow(bob);
    git(b, 'add', '-A');
    git(b, 'commit', '-qm', 'bob moves and renames');
    git(b, 'push', '-q', 'origin', 'main');
    const bobsFiles = git(b, 'ls-files', 'collections').split('\n').filter(Boolean);
    expect(bobsFiles).toContain('collections/Shop/Orders/List_items.json');
    expect(bobsFiles.filter((f) => f === 'collections/Shop/List_items.json' || f.startsWith('collections/Shop/Admin/'))).toEqual([]);

    // Alice edits another request after Bob's export (her collection's time is now the later one),
    // then pulls; the focus check brings the move and the rename in, and her edit stays.
    await sleep(5);
    alice.dispatch(updateRequestInCollection({ ...shopOf(alice).requests[1], url: 'https://api.test/items/1' }));
    git(a, 'pull', '-q', '--ff-only', 'origin', 'main');
    expect(await checkDiskOnFocus(alice)).toBe('imported');
    const shop = shopOf(alice);
    expect(shop.requests.map((r) => [r.id, r.url])).toEqual([['r2', 'https://api.test/items/1']]);
    expect(shop.folders.map((f) => [f.id, f.name, f.requests.map((r) => r.id)])).toEqual([
      ['f1', 'Orders', ['r3', 'r1']],
      ['f2', 'Administration', ['r4']],
    ]);

    // Her export writes her edit and the manifest; the move and the rename stay as Bob made them.
    const r = await exportNow(alice);
    expect(r.written.sort()).toEqual(['collections/Shop/Get_item.json', 'manifest.json']);
    expect(git(a, 'status', '--porcelain', '-uall').split('\n').filter(Boolean).sort()).toEqual([' M collections/Shop/Get_item.json', ' M manifest.json']);
    expect(git(a, 'ls-files', 'collections').split('\n').filter(Boolean).sort()).toEqual([
      'collections/Shop/Administration/Users.json',
      'collections/Shop/Administration/folder.json',
      'collections/Shop/Get_item.json',
      'collections/Shop/Orders/List_items.json',
      'collections/Shop/Orders/List_orders.json',
      'collections/Shop/Orders/folder.json',
      'collections/Shop/collection.json',
    ]);
  }, 60_000);

  it('initializing with the remote exports only after reading the team\'s files in: nothing of theirs is deleted, his own collection joins', async () => {
    const origin = join(root, 'origin.git');
    git(root, 'init', '-q', '--bare', origin);
    const a = join(root, 'alice');
    const b = join(root, 'bob');
    const alice = person(a, '', [{ id: 'c1', name: 'Shop', workspaceId: 'ws-default', requests: [req('r1', 'List items')], folders: [] }]);
    await exportNow(alice);
    git(a, 'add', '-A');
    git(a, 'commit', '-qm', 'first');
    git(a, 'remote', 'add', 'origin', origin);
    git(a, 'push', '-q', 'origin', 'main');

    // Bob already has a collection of his own; "Initialize" clones and exports at once.
    await sleep(5);
    const bob = person(b, origin, [{ id: 'c9', name: 'Bobs', workspaceId: 'ws-bob-team', requests: [req('r9', 'Mine')], folders: [] }], 'ws-bob-team');
    const r = await exportNow(bob);
    expect(r.written).toContain('collections/Bobs/Mine.json');
    expect(git(b, 'status', '--porcelain', '-uall').split('\n').filter(Boolean).sort()).toEqual([' M manifest.json', '?? collections/Bobs/Mine.json', '?? collections/Bobs/collection.json']);
    expect(bob.getState().collections.collections.map((c) => c.id).sort()).toEqual(['c1', 'c9']);

    // Bob's export pulled while the folder holds an uncommitted edit: the export refuses and writes nothing.
    git(a, 'pull', '-q', '--ff-only', 'origin', 'main');
    git(b, 'add', '-A');
    git(b, 'commit', '-qm', 'bob');
    git(b, 'push', '-q', 'origin', 'main');
    git(a, 'pull', '-q', '--ff-only', 'origin', 'main');
    writeFileSync(join(a, 'collections/Shop/List_items.json'), readFileSync(join(a, 'collections/Shop/List_items.json'), 'utf8').replace('List items', 'Edited in the folder'));
    const m = gitSyncManager(alice);
    expect(await m.initializeFromSettings()).toBe(true);
    const refused = await m.exportFiles();
    expect(refused).toMatchObject({ ok: false, error: 'Files updated on disk: import them before exporting', written: [] });
    expect(readFileSync(join(a, 'collections/Shop/List_items.json'), 'utf8')).toContain('Edited in the folder');
    expect(shopOf(alice).requests.map((x) => x.name)).toEqual(['List items']);

    // "Skip" on the notice: her records stand and the next export writes over the folder's edit.
    m.keepLocalOver(await m.getDiskManifestLastSync());
    const over = await m.exportFiles();
    expect(over.ok).toBe(true);
    expect(readFileSync(join(a, 'collections/Shop/List_items.json'), 'utf8')).not.toContain('Edited in the folder');
  }, 60_000);

  it('a local edit made after the teammate exported stays; the focus check asks first when the folder has unstaged edits', async () => {
    const a = join(root, 'a');
    const alice = person(a, '', [{ id: 'c1', name: 'Shop', workspaceId: 'ws-default', requests: [req('r1', 'Old')], folders: [] }]);
    await exportNow(alice);
    git(a, 'add', '-A');
    git(a, 'commit', '-qm', 'one');
    // Someone else's export lands in the folder (a later manifest, a changed request file)…
    const file = join(a, 'collections/Shop/Old.json');
    const theirs = JSON.parse(readFileSync(file, 'utf8'));
    execFileSync('node', ['-e', `require('fs').writeFileSync(${JSON.stringify(file)}, JSON.stringify(${JSON.stringify({ ...theirs, url: 'https://theirs' })}, null, 2))`]);
    const manifestPath = join(a, 'manifest.json');
    const m = JSON.parse(readFileSync(manifestPath, 'utf8'));
    execFileSync('node', ['-e', `require('fs').writeFileSync(${JSON.stringify(manifestPath)}, JSON.stringify(${JSON.stringify({ ...m, lastSync: m.lastSync + 1 })}, null, 2))`]);
    // …while unstaged: the user is asked before anything is read.
    expect(await checkDiskOnFocus(alice)).toBe('conflict');
    expect(shopOf(alice).requests[0].url).toBe('https://api.test/items');
    git(a, 'add', '-A');
    git(a, 'commit', '-qm', 'theirs');
    // Committed, but Alice edited the request after that export: her edit stays.
    await sleep(5);
    alice.dispatch(updateRequestInCollection({ ...shopOf(alice).requests[0], url: "https://mine" }));
    expect(await checkDiskOnFocus(alice)).toBe('imported');
    expect(shopOf(alice).requests[0].url).toBe('https://mine');
  }, 30_000);
});
