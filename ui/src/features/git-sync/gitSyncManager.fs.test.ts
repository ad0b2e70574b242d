// The export against a real folder and real git: the native commands are stood in for by node's own
// file and process calls, so every path the manager builds is exercised on disk.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, lstatSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, symlinkSync, unlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, relative } from 'node:path';
import type { Collection, Environment, GitConfig, Request, Workspace } from '../../model/types';
import { GitSyncManager } from './gitSyncManager';
import { listFiles, nativeStandIn } from './gitSync.test-support';

// Real git on a shared machine: a start of git can take seconds under load.
vi.setConfig({ testTimeout: 60_000 });

const req = (id: string, name: string, extra: Partial<Request> = {}): Request =>
  ({ id, name, method: 'GET', url: 'https://x', params: [], headers: [], body: { type: 'none' }, ...extra }) as Request;

describe('export to a real folder', () => {
  let root: string;
  let folder: string;
  let collections: Collection[];
  let environments: Environment[];
  let ws: Workspace;
  let manager: GitSyncManager;

  beforeEach(async () => {
    (globalThis as unknown as { window: unknown }).window = { desktopAPI: nativeStandIn() };
    root = mkdtempSync(join(tmpdir(), 'tolvek-sync-'));
    folder = join(root, 'repo');
    collections = [{ id: 'c1', name: 'Shop', workspaceId: 'w', requests: [req('r1', 'List items'), req('r2', 'Get item')], folders: [{ id: 'f1', name: 'Admin', requests: [req('r3', 'Purge')], folders: [] }] }];
    environments = [{ id: 'e1', name: 'Dev', variables: [{ id: 'v', key: 'token', value: 'super-secret', type: 'secret' }], workspaceId: 'w' }];
    ws = { id: 'w', name: 'W', gitConfig: { enabled: true, localRepoPath: folder, remoteUrl: '', branch: 'main', gitPath: 'git', lastSync: 0, syncInterval: 'change' } };
    manager = new GitSyncManager({
      workspace: () => ws,
      collections: () => collections,
      environments: () => environments,
      setGitConfig: (c: Partial<GitConfig>) => (ws = { ...ws, gitConfig: { ...ws.gitConfig!, ...c } }),
      log: () => {},
    });
    expect(await manager.initializeFromSettings()).toBe(true);
  });
  afterEach(() => rmSync(root, { recursive: true, force: true }));

  it('writes the layout, then only the manifest when nothing changed', async () => {
    const first = await manager.exportFiles(1000);
    expect(first.ok).toBe(true);
    expect(listFiles(folder)).toEqual([
      '.gitattributes',
      '.gitignore',
      'collections/Shop/Admin/Purge.json',
      'collections/Shop/Admin/folder.json',
      'collections/Shop/Get_item.json',
      'collections/Shop/List_items.json',
      'collections/Shop/collection.json',
      'environments/Dev.json',
      'manifest.json',
    ]);
    expect(readFileSync(join(folder, 'environments/Dev.json'), 'utf8')).not.toContain('super-secret');
    expect(ws.gitConfig?.lastSync).toBe(1000);
    writeFileSync(join(folder, '.gitignore'), 'mine\n');
    const second = await manager.exportFiles(2000);
    expect(second.written).toEqual(['manifest.json']);
    expect(readFileSync(join(folder, '.gitignore'), 'utf8')).toBe('mine\n');
  });

  it('reads again only the files written since it wrote or read them; an outside edit is seen, also one of the same size', async () => {
    await manager.exportFiles(1000);
    const api = (globalThis as unknown as { window: { desktopAPI: Record<string, (...a: unknown[]) => unknown> } }).window.desktopAPI;
    const read = api.gitReadFile;
    const readMany = api.gitReadFiles;
    const reads: string[] = [];
    api.gitReadFile = (p: unknown) => (reads.push(String(p)), read(p));
    api.gitReadFiles = (r: unknown, ps: unknown) => (reads.push(...(ps as string[]).map((p) => `${String(r)}/${p}`)), readMany(r, ps));
    expect((await manager.exportFiles(2000)).written).toEqual(['manifest.json']);
    expect(reads.filter((p) => p.includes('/collections/') || p.includes('/environments/'))).toEqual([]);

    // Someone edits a request file in the folder: the next export reads it and writes the record back.
    const file = join(folder, 'collections/Shop/Get_item.json');
    writeFileSync(file, readFileSync(file, 'utf8').replace('"Get item"', '"Get item!"'));
    const r = await manager.exportFiles(3000);
    expect(reads.filter((p) => p.endsWith('/Get_item.json'))).toHaveLength(1);
    expect(r.written).toEqual(['collections/Shop/Get_item.json', 'manifest.json']);
    expect(readFileSync(file, 'utf8')).toContain('"name": "Get item"');

    // The same number of bytes, other bytes: still seen.
    await new Promise((r) => setTimeout(r, 5));
    writeFileSync(file, readFileSync(file, 'utf8').replace('"Get item"', '"Get itex"'));
    expect((await manager.exportFiles(4000)).written).toEqual(['collections/Shop/Get_item.json', 'manifest.json']);
    expect(readFileSync(file, 'utf8')).toContain('"name": "Get item"');
    // A name with characters of several UTF-8 lengths, written by the export itself, is not read back.
    collections = [{ ...collections[0], description: 'Grüße ✓ 𝄞' }];
    expect((await manager.exportFiles(5000)).written).toEqual(['collections/Shop/collection.json', 'manifest.json']);
    reads.length = 0;
    expect((await manager.exportFiles(6000)).written).toEqual(['manifest.json']);
    expect(reads.filter((p) => p.includes('/collections/'))).toEqual([]);
  });

  it('moves renamed records with git mv and deletes files of removed ones', async () => {
    await manager.exportFiles(1000);
    execFileSync('git', ['-C', folder, 'add', '-A']);
    execFileSync('git', ['-C', folder, '-c', 'user.name=T', '-c', 'user.email=t@e', 'commit', '-qm', 'one']);
    collections = [{ ...collections[0], name: 'Store', requests: [req('r1', 'All items')], folders: collections[0].folders }];
    const r = await manager.exportFiles(2000);
    expect(r.ok).toBe(true);
    const files = listFiles(folder);
    expect(files).toContain('collections/Store/All_items.json');
    expect(files).toContain('collections/Store/Admin/Purge.json');
    expect(files.some((f) => f.startsWith('collections/Shop/') && f.endsWith('.json'))).toBe(false);
    expect(files).not.toContain('collections/Store/Get_item.json');
    const status = execFileSync('git', ['-C', folder, 'status', '--porcelain'], { encoding: 'utf8' });
    // Moves are staged as renames, so history follows the files.
    expect(status).toMatch(/^R. collections\/Shop\/List_items\.json -> collections\/Store\/All_items\.json$/m);
    expect(status).toMatch(/^R. collections\/Shop\/collection\.json -> collections\/Store\/collection\.json$/m);
  });

  it('reports a folder that cannot be made as a failure and writes nothing', async () => {
    writeFileSync(join(root, 'plain'), 'x');
    ws = { ...ws, gitConfig: { ...ws.gitConfig!, localRepoPath: join(root, 'plain', 'sub') } };
    await manager.initializeFromSettings();
    const r = await manager.exportFiles(3000);
    expect(r.ok).toBe(false);
    expect(r.written).toEqual([]);
    expect(ws.gitConfig?.lastSync).toBe(0);
  });

  it('a file that cannot be written fails the export with its path; the others are written and listed', async () => {
    await manager.exportFiles(1000);
    // A plain file where the folder's directory should be, and the folder renamed so its file must be written anew.
    writeFileSync(join(folder, 'collections/Shop/Blocked'), 'x');
    collections = [{ ...collections[0], requests: [req('r1', 'List items'), req('r2', 'Get item!')], folders: [{ ...collections[0].folders[0], name: 'Blocked' }] }];
    const r = await manager.exportFiles(2000);
    expect(r.ok).toBe(false);
    expect(r.error).toMatch(/collections\/Shop\/Blocked\/(folder|Purge)\.json/);
    expect(r.written).toEqual(['collections/Shop/Get_item!.json']);
    expect(ws.gitConfig?.lastSync).toBe(1000);
  });

  it('runs one export at a time', async () => {
    const [a, b] = await Promise.all([manager.exportFiles(1), manager.exportFiles(2)]);
    expect(a.ok && !a.skipped).toBe(true);
    expect(b.skipped).toBe(true);
  });
});

describe('import from a real folder', () => {
  it('adds what is missing, also inside a known collection, and starts no export', async () => {
    const { createAppStore } = await import('../../store/store');
    const { importFromDisk } = await import('./importFromDisk');
    const { EXPORTING_ACTIONS } = await import('./autoExport');
    (globalThis as unknown as { window: unknown }).window = { desktopAPI: nativeStandIn() };
    const root = mkdtempSync(join(tmpdir(), 'tolvek-import-'));
    try {
      const mine: Collection = { id: 'c1', name: 'Shop', workspaceId: 'ws-default', requests: [req('r1', 'Mine, edited locally', { updatedAt: 10 })], folders: [], updatedAt: 10 };
      // A teammate's folder, written (at 5) before the local edit (at 10): the same collection with one
      // more request and a folder, a new collection, an environment.
      let ws: Workspace = { id: 'ws-default', name: 'D', gitConfig: { enabled: true, localRepoPath: root, remoteUrl: '', branch: 'main', gitPath: 'git', lastSync: 0, syncInterval: 'change' } };
      const theirs = new GitSyncManager({
        workspace: () => ws,
        collections: () => [
          { ...mine, requests: [req('r1', 'Theirs'), req('r9', 'Added by a teammate')], folders: [{ id: 'f1', name: 'New folder', requests: [req('r8', 'Inside')], folders: [] }] },
          { id: 'c2', name: 'Billing', workspaceId: 'ws-default', requests: [], folders: [] },
        ],
        environments: () => [{ id: 'e1', name: 'Shared', variables: [], workspaceId: 'ws-default' }],
        setGitConfig: (c) => (ws = { ...ws, gitConfig: { ...ws.gitConfig!, ...c } }),
        log: () => {},
      });
      await theirs.initializeFromSettings();
      expect((await theirs.exportFiles(5)).ok).toBe(true);

      const seen: { type: string; meta?: { fromDisk?: boolean } }[] = [];
      const store = createAppStore({ collections: { collections: [mine] } as never });
      store.subscribe(() => {});
      const dispatch = store.dispatch;
      store.dispatch = ((a: { type: string; meta?: { fromDisk?: boolean } }) => {
        seen.push(a);
        return dispatch(a as never);
      }) as typeof store.dispatch;
      const counters = await importFromDisk(store, root);
      expect(counters).toMatchObject({ collectionsAdded: 1, requestsAdded: 1, foldersAdded: 1, environmentsAdded: 1 });
      const shop = store.getState().collections.collections.find((c) => c.id === 'c1')!;
      expect(shop.requests.map((r) => r.name)).toEqual(['Mine, edited locally', 'Added by a teammate']);
      expect(shop.folders.map((f) => f.name)).toEqual(['New folder']);
      expect(store.getState().collections.collections.some((c) => c.id === 'c2')).toBe(true);
      expect(store.getState().environments.environments.map((e) => e.id)).toContain('e1');
      for (const a of seen) if (EXPORTING_ACTIONS.has(a.type)) expect(a.meta?.fromDisk, a.type).toBe(true);
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });
});

describe("a folder renamed in the sync folder, against the program's last sync", () => {
  // The teammate's export is at 5. The folder itself carries no time in the program: it counts as
  // unchanged since the last sync, whatever else in its collection changed later.
  it.each([
    { case: 'synced before the teammate, the collection edited after: the name comes', since: 1, collectionTime: 50, want: 'Renamed' },
    { case: 'synced after the teammate: the own name stays', since: 9, collectionTime: 50, want: 'Mine' },
    { case: 'never synced, nothing edited: the name comes', since: 0, collectionTime: undefined, want: 'Renamed' },
  ])('$case', async ({ since, collectionTime, want }) => {
    const { createAppStore } = await import('../../store/store');
    const { importFromDisk } = await import('./importFromDisk');
    (globalThis as unknown as { window: unknown }).window = { desktopAPI: nativeStandIn() };
    const root = mkdtempSync(join(tmpdir(), 'tolvek-rename-'));
    try {
      const folder = (name: string): Collection['folders'][number] => ({ id: 'f1', name, requests: [req('r1', 'Inside', { updatedAt: 1 })], folders: [] });
      const theirs: Collection = { id: 'c1', name: 'Shop', workspaceId: 'ws-default', requests: [], folders: [folder('Renamed')] };
      let ws: Workspace = { id: 'ws-default', name: 'D', gitConfig: { enabled: true, localRepoPath: root, remoteUrl: '', branch: 'main', gitPath: 'git', lastSync: 0, syncInterval: 'change' } };
      const m = new GitSyncManager({ workspace: () => ws, collections: () => [theirs], environments: () => [], setGitConfig: (c) => (ws = { ...ws, gitConfig: { ...ws.gitConfig!, ...c } }), log: () => {} });
      await m.initializeFromSettings();
      expect((await m.exportFiles(5)).ok).toBe(true);
      const gitConfig: GitConfig = { ...ws.gitConfig!, lastSync: since };
      const store = createAppStore({
        collections: { collections: [{ ...theirs, folders: [folder('Mine')], updatedAt: collectionTime }] },
        workspaces: { list: [{ id: 'ws-default', name: 'D', gitConfig }], activeId: 'ws-default' },
      } as never);
      await importFromDisk(store, root);
      expect(store.getState().collections.collections[0].folders.map((f) => f.name)).toEqual([want]);
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });
});

describe('links in the sync folder', () => {
  it('are neither read by an import nor written through by an export', async () => {
    const { createAppStore } = await import('../../store/store');
    const { importFromDisk } = await import('./importFromDisk');
    (globalThis as unknown as { window: unknown }).window = { desktopAPI: nativeStandIn() };
    const root = mkdtempSync(join(tmpdir(), 'tolvek-links-'));
    try {
      const folder = join(root, 'sync');
      const outside = join(root, 'outside');
      mkdirSync(outside);
      const shop: Collection = { id: 'c1', name: 'Shop', workspaceId: 'ws-default', requests: [req('r1', 'List items')], folders: [] };
      let ws: Workspace = { id: 'ws-default', name: 'D', gitConfig: { enabled: true, localRepoPath: folder, remoteUrl: '', branch: 'main', gitPath: 'git', lastSync: 0, syncInterval: 'change' } };
      const m = new GitSyncManager({ workspace: () => ws, collections: () => [shop], environments: () => [], setGitConfig: (c) => (ws = { ...ws, gitConfig: { ...ws.gitConfig!, ...c } }), log: () => {} });
      await m.initializeFromSettings();
      expect((await m.exportFiles(5)).ok).toBe(true);
      // A teammate commits links: one to a request-shaped file outside, one in place of a record file.
      writeFileSync(join(outside, 'secret.json'), JSON.stringify(req('r-secret', 'Private'), null, 2));
      symlinkSync(join(outside, 'secret.json'), join(folder, 'collections/Shop/Leak.json'));
      writeFileSync(join(outside, 'target.json'), 'untouched');
      unlinkSync(join(folder, 'collections/Shop/List_items.json'));
      symlinkSync(join(outside, 'target.json'), join(folder, 'collections/Shop/List_items.json'));

      const store = createAppStore({ collections: { collections: [{ ...shop, requests: [] }] } as never });
      await importFromDisk(store, folder);
      expect(store.getState().collections.collections[0].requests.map((r) => r.id)).toEqual([]);

      const r = await m.exportFiles(6);
      expect(r.ok, r.error).toBe(true);
      expect(r.written).toContain('collections/Shop/List_items.json');
      expect(readFileSync(join(outside, 'target.json'), 'utf8')).toBe('untouched');
      expect(lstatSync(join(folder, 'collections/Shop/List_items.json')).isSymbolicLink()).toBe(false);
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });
});

describe('import of an environment another workspace holds', () => {
  it('is skipped instead of being added under a new id', async () => {
    const { createAppStore } = await import('../../store/store');
    const { importFromDisk } = await import('./importFromDisk');
    (globalThis as unknown as { window: unknown }).window = { desktopAPI: nativeStandIn() };
    const root = mkdtempSync(join(tmpdir(), 'tolvek-env-'));
    try {
      mkdirSync(join(root, 'environments'));
      writeFileSync(join(root, 'manifest.json'), JSON.stringify({ version: '2.0.0', lastSync: 5, collections: [], environments: [{ id: 'e1', name: 'Stage' }] }));
      writeFileSync(join(root, 'environments', 'Stage.json'), JSON.stringify({ id: 'e1', name: 'Stage', variables: [] }));
      const store = createAppStore({ environments: { environments: [{ id: 'e1', name: 'Stage', variables: [], workspaceId: 'other' }], activeEnvironmentId: null, globalVariables: [] } } as never);
      vi.spyOn(console, 'error').mockImplementation(() => {});
      expect((await importFromDisk(store, root)).environmentsAdded).toBe(0);
      expect(store.getState().environments.environments.map((e) => e.id)).toEqual(['e1']);
    } finally {
      vi.restoreAllMocks();
      rmSync(root, { recursive: true, force: true });
    }
  });
});

describe('import of the old two-file layout', () => {
  it('merges collections.json and environments.json into the store, newer records replacing older ones', async () => {
    const { createAppStore } = await import('../../store/store');
    const { importFromDisk } = await import('./importFromDisk');
    (globalThis as unknown as { window: unknown }).window = { desktopAPI: nativeStandIn() };
    const root = mkdtempSync(join(tmpdir(), 'tolvek-legacy-'));
    try {
      writeFileSync(join(root, 'manifest.json'), JSON.stringify({ version: '1.0.0', lastSync: 50 }));
      writeFileSync(
        join(root, 'collections.json'),
        JSON.stringify({ collections: [{ id: 'c1', name: 'Shop (theirs)', updatedAt: 30, requests: [], folders: [] }, { id: 'c2', name: 'Old tool', requests: [], folders: [] }] }),
      );
      writeFileSync(join(root, 'environments.json'), JSON.stringify({ environments: [{ id: 'e1', name: 'Stage', variables: [] }] }));
      const store = createAppStore({ collections: { collections: [{ id: 'c1', name: 'Shop', workspaceId: 'ws-default', requests: [], folders: [], updatedAt: 20 }] } } as never);
      const counters = await importFromDisk(store, root);
      expect(counters).toMatchObject({ collectionsAdded: 1, collectionsUpdated: 1, environmentsAdded: 1 });
      const cs = store.getState().collections.collections;
      expect(cs.map((c) => [c.id, c.name, c.workspaceId])).toEqual([
        ['c1', 'Shop (theirs)', 'ws-default'],
        ['c2', 'Old tool', 'ws-default'],
      ]);
      expect(store.getState().environments.environments.map((e) => e.name)).toEqual(['Stage']);
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });

  it('a folder that is not a sync folder is an error and changes nothing', async () => {
    const { createAppStore } = await import('../../store/store');
    const { importFromDisk } = await import('./importFromDisk');
    (globalThis as unknown as { window: unknown }).window = { desktopAPI: nativeStandIn() };
    const root = mkdtempSync(join(tmpdir(), 'tolvek-legacy-'));
    try {
      writeFileSync(join(root, 'manifest.json'), 'not json');
      const store = createAppStore();
      const before = store.getState();
      await expect(importFromDisk(store, root)).rejects.toThrow();
      expect(store.getState().collections).toBe(before.collections);
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });
});

describe('clone into a folder under the home folder', () => {
  it('lands in the home folder, not in a folder named "~"', async () => {
    const root = mkdtempSync(join(tmpdir(), 'tolvek-clone-'));
    const home = join(root, 'home');
    mkdirSync(home);
    const oldHome = process.env.HOME;
    process.env.HOME = home;
    try {
      const origin = join(root, 'origin');
      execFileSync('git', ['init', '-q', '-b', 'main', origin]);
      writeFileSync(join(origin, 'manifest.json'), '{}');
      execFileSync('git', ['-C', origin, 'add', '-A']);
      execFileSync('git', ['-C', origin, '-c', 'user.name=T', '-c', 'user.email=t@e', 'commit', '-qm', 'one']);
      (globalThis as unknown as { window: unknown }).window = { desktopAPI: nativeStandIn() };
      let ws: Workspace = {
        id: 'w',
        name: 'W',
        gitConfig: { enabled: true, localRepoPath: '~/clones/shop', remoteUrl: origin, branch: 'main', gitPath: 'git', lastSync: 0, syncInterval: 'change' },
      };
      const manager = new GitSyncManager({
        workspace: () => ws,
        collections: () => [],
        environments: () => [],
        setGitConfig: (c: Partial<GitConfig>) => (ws = { ...ws, gitConfig: { ...ws.gitConfig!, ...c } }),
        log: () => {},
      });
      expect(await manager.initializeFromSettings()).toBe(true);
      const r = await manager.setupLocalRepo();
      expect(r).toMatchObject({ success: true, message: 'Repository cloned successfully' });
      expect(existsSync(join(home, 'clones', 'shop', 'manifest.json'))).toBe(true);
      expect(existsSync(join(process.cwd(), '~'))).toBe(false);
    } finally {
      process.env.HOME = oldHome;
      rmSync(root, { recursive: true, force: true });
    }
  });
});
