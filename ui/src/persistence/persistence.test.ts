import 'fake-indexeddb/auto';
import { sendRequestInTab } from '../features/send';
import { IDBFactory } from 'fake-indexeddb';
import Dexie from 'dexie';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../store/store';
import * as collections from '../store/slices/collectionsSlice';
import * as tabs from '../store/slices/tabsSlice';
import * as ws from '../store/slices/workspacesSlice';
import { addHistoryItem } from '../store/slices/historySlice';
import { openModal } from '../store/slices/modalsSlice';
import { initialSettingsState, setUseKeychainStore } from '../store/slices/settingsSlice';
import { addEnvironment, setActiveEnvironment } from '../store/slices/environmentsSlice';
import { subscribeToasts, type ToastEvent } from '../components/toast';
import { newCollection, newHttpRequest } from '../model/defaults';
import type { Collection, Request } from '../model/types';
import { Persistence, type PersistenceOptions } from './persistence';
import { DB_IDB_VERSION, DB_NAME, SCHEMA_V1 } from './constants';
import { freshDatabase, ManualTimers, recordWrites } from './persistence.test-support';
import type { TolvekDatabase } from './db';

interface BootOptions extends Omit<PersistenceOptions, 'db' | 'timers'> {
  failWrites?: () => Error | null;
  before?: (db: TolvekDatabase) => Promise<void>;
}

async function boot(factory: IDBFactory = new IDBFactory(), options: BootOptions = {}) {
  const db = freshDatabase(factory);
  const log = recordWrites(db, { failWrites: options.failWrites });
  if (options.before) await options.before(db);
  const timers = new ManualTimers();
  const persistence = new Persistence({ storage: null, ...options, db, timers });
  const state = await persistence.loadInitialState();
  const store = createAppStore(state, persistence.middleware);
  log.reset();
  /** Lets every pending timer fire and waits until the database work it started is done. */
  const save = async () => {
    timers.fire();
    await persistence.settled();
  };
  return { db, log, timers, persistence, store, save, factory };
}

const req = (id: string, extra: Partial<Request> = {}): Request => newHttpRequest({ id, name: id, ...extra });
const coll = (id: string, workspaceId: string, requests: Request[] = [req(`${id}-r`)]): Collection => ({
  ...newCollection(workspaceId),
  id,
  name: id,
  requests,
});

let errors: unknown[][];
beforeEach(() => {
  errors = [];
  vi.spyOn(console, 'error').mockImplementation((...args: unknown[]) => {
    errors.push(args);
  });
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe('schema', () => {
  it('has the six tables with their indexes at version 20', async () => {
    const { db } = await boot();
    const idb = db.backendDB();
    expect(idb.name).toBe(DB_NAME);
    expect(idb.version).toBe(DB_IDB_VERSION);
    expect(DB_IDB_VERSION).toBe(20);
    const tx = idb.transaction([...idb.objectStoreNames], 'readonly');
    const layout = Object.fromEntries(
      [...idb.objectStoreNames].map((n) => {
        const s = tx.objectStore(n);
        return [n, { key: s.keyPath, indexes: [...s.indexNames].sort() }];
      }),
    );
    expect(layout).toEqual({
      collections: { key: 'id', indexes: ['name', 'workspaceId'] },
      environments: { key: 'id', indexes: ['name', 'workspaceId'] },
      tabs: { key: 'id', indexes: ['name', 'requestId', 'workspaceId'] },
      history: { key: 'id', indexes: ['level', 'timestamp'] },
      workspaces: { key: 'id', indexes: ['name'] },
      settings: { key: 'id', indexes: [] },
    });
  });

  it('upgrades a version 1 database by adding the environment workspace index', async () => {
    const factory = new IDBFactory();
    const v1 = new Dexie(DB_NAME, { indexedDB: factory, IDBKeyRange });
    v1.version(1).stores(SCHEMA_V1);
    await v1.table('environments').put({ id: 'e1', name: 'Old', variables: [], workspaceId: 'ws-default' });
    await v1.table('workspaces').put({ id: 'ws-default', name: 'Default Workspace' });
    v1.close();
    const { store, db } = await boot(factory);
    expect(db.backendDB().version).toBe(20);
    expect(store.getState().environments.environments.map((e) => e.id)).toEqual(['e1']);
    expect(await db.environments.where('workspaceId').equals('ws-default').count()).toBe(1);
  });
});

describe('first start', () => {
  it('seeds exactly the sample collection, two environments and the settings row', async () => {
    const { db, store } = await boot();
    expect(await db.workspaces.toArray()).toEqual([{ id: 'ws-default', name: 'Default Workspace', description: null, locked: false, gitConfig: null }]);
    const rows = await db.collections.toArray();
    expect(rows.map((c) => [c.id, c.workspaceId, c.requests.length])).toEqual([['default-collection', 'ws-default', 2]]);
    const envs = await db.environments.toArray();
    expect(envs.map((e) => e.name).sort()).toEqual(['Development', 'Production']);
    expect(envs.every((e) => e.workspaceId === undefined)).toBe(true);
    const settingsRows = await db.settings.toArray();
    expect(settingsRows.map((s) => s.id)).toEqual(['global']);
    expect(settingsRows[0]).toMatchObject({ theme: 'dark', requestTimeout: 5000, responseLayout: 'vertical', sidebarActiveTab: 'collections', redactSensitiveHeaders: true, redactMode: 'mask', sidebarOpenSections: { history: true }, sslVerificationEnabled: true, clientCertificates: [], editorFontSize: 12 });
    expect(await db.tabs.count()).toBe(0);
    expect(await db.history.count()).toBe(0);

    const s = store.getState();
    expect(s.workspaces).toEqual({ list: [{ id: 'ws-default', name: 'Default Workspace', locked: false }], activeId: 'ws-default' });
    expect(s.settings).toMatchObject({ theme: 'dark', followRedirectsDefault: true, maxRedirectsDefault: 10 });
    expect(s.settings).not.toHaveProperty('id');
    expect(s.environments.activeEnvironmentId).toBe(s.environments.environments[0].id);
    expect(s.vault).toEqual({ isUnlocked: false, hasVault: false, vaultKeyStored: false, vaultKeyHash: null, secrets: [] });
  });

  it('every first start opens on "Development", listed first; a stored choice of the seeded "Production" still wins', async () => {
    // Random ids once made this a coin toss: 40 starts would all pass by chance once in 10^12.
    for (let i = 0; i < 40; i++) {
      const { store } = await boot();
      const { environments, activeEnvironmentId } = store.getState().environments;
      expect(environments.map((e) => e.name)).toEqual(['Development', 'Production']);
      expect(environments.find((e) => e.id === activeEnvironmentId)?.name).toBe('Development');
    }
    const first = await boot();
    const production = first.store.getState().environments.environments.find((e) => e.name === 'Production')!;
    first.store.dispatch(setActiveEnvironment(production.id));
    await first.save();
    first.db.close();
    const again = await boot(first.factory);
    expect(again.store.getState().environments.activeEnvironmentId).toBe(production.id);
  });

  it("the first start's row and state are the settings' defaults with the dark theme; the row leaves out three settings", async () => {
    const { db, store } = await boot();
    const { id, ...row } = (await db.settings.get('global'))!;
    const { showHistoryTimestamp, followRedirectsDefault, maxRedirectsDefault, ...rest } = { ...initialSettingsState, theme: 'dark' };
    expect(id).toBe('global');
    expect(row).toEqual(rest);
    expect({ showHistoryTimestamp, followRedirectsDefault, maxRedirectsDefault }).toEqual({ showHistoryTimestamp: false, followRedirectsDefault: true, maxRedirectsDefault: 10 });
    expect(store.getState().settings).toEqual({ ...initialSettingsState, theme: 'dark' });
  });

  it('with data but no settings row, the state has the same settings as a first start', async () => {
    const { store } = await boot(new IDBFactory(), { before: async (db) => void (await db.collections.put(coll('mine', 'ws-default'))) });
    expect(store.getState().settings).toEqual({ ...initialSettingsState, theme: 'dark' });
  });

  it.each([
    ['collections but no environments', async (db: TolvekDatabase) => void (await db.collections.put(coll('mine', 'ws-default')))],
    ['environments but no collections', async (db: TolvekDatabase) => void (await db.environments.put({ id: 'e', name: 'E', variables: [] }))],
  ])('a database with %s gets no seed data', async (_t, before) => {
    const { db, store } = await boot(new IDBFactory(), { before });
    expect((await db.collections.toArray()).map((c) => c.id)).not.toContain('default-collection');
    expect(await db.settings.count()).toBe(0);
    expect(store.getState().settings.theme).toBe('dark');
  });

  it('restores the active workspace, tab and environment; tabs come back in id order', async () => {
    const before = async (db: TolvekDatabase) => {
      await db.workspaces.bulkPut([
        { id: 'ws-default', name: 'Default Workspace', description: null, locked: false, gitConfig: null },
        { id: 'w2', name: 'Two', description: 'd', locked: true, gitConfig: null, activeTabId: 't-b', activeEnvironmentId: 'e2' },
      ]);
      await db.settings.put({ id: 'global', lastActiveWorkspaceId: 'w2', theme: 'nord', clientCertificates: 'bad' as never, cookieJar: { cookies: [] }, vault: { hasVault: true, vaultKeyStored: false, vaultKeyHash: null, secrets: [] } });
      await db.collections.bulkPut([coll('c1', 'ws-default'), coll('c2', 'w2')]);
      await db.environments.bulkPut([{ id: 'e1', name: 'one', variables: [], workspaceId: 'w2' }, { id: 'e2', name: 'two', variables: [], workspaceId: 'w2' }, { id: 'e3', name: 'none', variables: [] }]);
      const tab = (id: string, workspaceId: string) => ({ id, workspaceId, name: id, request: req(id), response: null, loading: true, error: null, isDirty: false });
      await db.tabs.bulkPut([tab('t-c', 'w2'), tab('t-a', 'w2'), tab('t-b', 'w2'), tab('t-x', 'ws-default')]);
    };
    const storage = { getItem: (k: string) => ({ 'tolvek-vault-key-hash': 'abc', 'tolvek-vault-secret-keys': '[{"id":"s","key":"k","enabled":true}]' } as Record<string, string>)[k] ?? null };
    const { store } = await boot(new IDBFactory(), { before, storage });
    const s = store.getState();
    expect(s.workspaces.activeId).toBe('w2');
    expect(s.workspaces.list.find((w) => w.id === 'w2')).toEqual({ id: 'w2', name: 'Two', description: 'd', locked: true });
    expect(s.collections.collections.map((c) => c.id)).toEqual(['c1', 'c2']);
    expect(s.environments.environments.map((e) => e.id)).toEqual(['e1', 'e2']);
    expect(s.environments.activeEnvironmentId).toBe('e2');
    expect(s.tabs.tabOrder).toEqual(['t-a', 't-b', 't-c']);
    expect(s.tabs.activeTabId).toBe('t-b');
    expect(s.tabs.previewTabId).toBeNull();
    expect(Object.values(s.tabs.tabsById).every((t) => t.loading === false)).toBe(true);
    expect(s.settings).toMatchObject({ theme: 'nord', clientCertificates: [], followRedirectsDefault: true, editorFontFamily: "'IBM Plex Mono', Monaco, 'Courier New', monospace" });
    expect(s.cookieJar).toEqual({ jarJSON: { cookies: [] } });
    expect(s.vault).toEqual({ isUnlocked: false, hasVault: true, vaultKeyStored: false, vaultKeyHash: 'abc', secrets: [{ id: 's', key: 'k', enabled: true }] });
  });

  it('stored settings of the wrong kind or an unknown choice come back as their defaults', async () => {
    const before = async (db: TolvekDatabase) => {
      await db.settings.put({
        id: 'global',
        theme: 7,
        editorFontSize: 'abc',
        maxRedirectsDefault: -3,
        requestTimeout: 'x',
        responseLayout: 'diagonal',
        redactMode: 'rot13',
        sendNoCacheHeader: 'yes',
        sidebarOpenSections: ['x'],
        editorFontFamily: '',
      } as never);
    };
    const { store } = await boot(new IDBFactory(), { before });
    expect(store.getState().settings).toMatchObject({
      theme: 'system',
      editorFontSize: 12,
      maxRedirectsDefault: 10,
      requestTimeout: 5000,
      responseLayout: 'vertical',
      redactMode: 'mask',
      sendNoCacheHeader: false,
      sidebarOpenSections: { history: true },
      editorFontFamily: "'IBM Plex Mono', Monaco, 'Courier New', monospace",
      redactSensitiveHeaders: true,
    });
  });

  it('removes the legacy request member `settings` everywhere and writes the cleaned rows', async () => {
    const legacy = (id: string) => ({ ...req(id), settings: { old: true } });
    const before = async (db: TolvekDatabase) => {
      await db.workspaces.put({ id: 'ws-default', name: 'Default Workspace', description: null, locked: false, gitConfig: null });
      await db.collections.put({ ...coll('c', 'ws-default', [legacy('root')]), folders: [{ id: 'f', name: 'f', requests: [], folders: [{ id: 'g', name: 'g', folders: [], requests: [legacy('deep')] }] }] });
      await db.environments.put({ id: 'e', name: 'e', variables: [], workspaceId: 'ws-default' });
      await db.tabs.put({ id: 't', workspaceId: 'ws-default', name: 't', request: legacy('tab'), response: null, loading: false, error: null, isDirty: false });
      await db.history.put({ ...legacy('hist-1'), timestamp: '2024-01-01T00:00:00.000Z' });
    };
    const { store, db, save } = await boot(new IDBFactory(), { before });
    const text = JSON.stringify([store.getState().collections, store.getState().tabs, store.getState().history]);
    expect(text).not.toContain('"settings"');
    expect(text).toContain('"deep"');
    store.dispatch(openModal('settings'));
    await save();
    const rows = JSON.stringify([await db.collections.toArray(), await db.tabs.toArray(), await db.history.toArray()]);
    expect(rows).not.toContain('"settings"');
  });
});

describe('debounced incremental saves', () => {
  async function bigWorkspace() {
    const before = async (db: TolvekDatabase) => {
      await db.workspaces.put({ id: 'ws-default', name: 'Default Workspace', description: null, locked: false, gitConfig: null });
      await db.environments.put({ id: 'e', name: 'e', variables: [], workspaceId: 'ws-default' });
      await db.collections.bulkPut(Array.from({ length: 5 }, (_, i) => coll(`c${i}`, 'ws-default', [req(`c${i}-a`), req(`c${i}-b`)])));
    };
    return boot(new IDBFactory(), { before });
  }

  it('a burst of edits is one transaction 500 ms after the last, writing only the changed row', async () => {
    const env = await bigWorkspace();
    // the first save after loading writes no collection: what was read counts as written
    env.store.dispatch(openModal('settings'));
    await env.save();
    expect(env.log.puts('collections')).toEqual([]);
    env.log.reset();

    for (let i = 0; i < 10; i++) env.store.dispatch(collections.renameRequest({ id: 'c3-b', name: `n${i}` }));
    expect(env.timers.delays()).toEqual([500]);
    expect(env.log.mutations).toEqual([]);
    await env.save();
    expect(env.log.readwriteTransactions).toBe(1);
    expect(env.log.mutations).toEqual([{ table: 'collections', type: 'put', keys: ['c3'] }]);
    expect((await env.db.collections.get('c3'))!.requests[1].name).toBe('n9');
  });

  it('deleted rows are removed and nothing is written when nothing changed', async () => {
    const env = await bigWorkspace();
    env.store.dispatch(collections.deleteCollection('c1'));
    env.store.dispatch(collections.deleteRequest('c2-a'));
    await env.save();
    expect(env.log.deletes('collections')).toEqual(['c1']);
    expect(env.log.puts('collections')).toEqual(['c2']);
    expect(await env.db.collections.get('c1')).toBeUndefined();
    env.log.reset();
    env.store.dispatch(openModal('import'));
    await env.save();
    expect(env.log.readwriteTransactions).toBe(0);
  });

  it('a tab switch alone writes only the workspace row after 160 ms, once for ten switches', async () => {
    const env = await bigWorkspace();
    env.store.dispatch(tabs.openTabNew(req('x')));
    env.store.dispatch(tabs.openTabNew(req('y')));
    await env.save();
    env.log.reset();
    const [a, b] = env.store.getState().tabs.tabOrder;
    for (let i = 0; i < 10; i++) env.store.dispatch(tabs.setActiveTab(i % 2 ? a : b));
    expect(env.timers.delays()).toEqual([160]);
    await env.save();
    expect(env.log.readwriteTransactions).toBe(1);
    expect(env.log.mutations.map((m) => m.table)).toEqual(['workspaces']);
    expect((await env.db.workspaces.get('ws-default'))!.activeTabId).toBe(a);
  });

  it('a quick switch back after opening a tab is the active tab stored', async () => {
    const env = await boot();
    const a = newHttpRequest({ id: 'qa', name: 'A' });
    const b = newHttpRequest({ id: 'qb', name: 'B' });
    env.store.dispatch(tabs.openTab(a));
    env.store.dispatch(tabs.openTabNew(b));
    const first = env.store.getState().tabs.tabOrder[0];
    env.store.dispatch(tabs.setActiveTab(first));
    // As the clock runs them: the tab switch's short wait ends before the full save's.
    env.timers.fire(160);
    await env.persistence.settled();
    env.timers.fire(500);
    await env.persistence.settled();
    const row = await env.db.workspaces.get('ws-default');
    expect(row?.activeTabId).toBe(first);
  });

  it('tabs with their responses and the workspace row are stored', async () => {
    const env = await bigWorkspace();
    env.store.dispatch(tabs.openTabNew(req('x')));
    const tabId = env.store.getState().tabs.activeTabId!;
    env.store.dispatch(setActiveEnvironment('e'));
    env.store.dispatch(ws.updateWorkspaceDescription({ id: 'ws-default', description: 'hello' }));
    await env.save();
    expect(await env.db.tabs.get(tabId)).toMatchObject({ workspaceId: 'ws-default', requestId: 'x' });
    expect(await env.db.workspaces.get('ws-default')).toEqual({ id: 'ws-default', name: 'Default Workspace', description: 'hello', locked: false, gitConfig: null, activeTabId: tabId, activeEnvironmentId: 'e', order: 0 });
    expect(await env.db.settings.get('global')).toMatchObject({ lastActiveWorkspaceId: 'ws-default', cookieJar: null, vault: { hasVault: false, secrets: [] } });
    env.store.dispatch(tabs.closeTab(tabId));
    await env.save();
    expect(await env.db.tabs.count()).toBe(0);
  });

  it('the close hook writes pending edits at once', async () => {
    const env = await bigWorkspace();
    env.store.dispatch(collections.renameCollection({ id: 'c0', name: 'renamed' }));
    await env.persistence.flushBeforeClose();
    expect(env.timers.delays()).toEqual([]);
    expect((await env.db.collections.get('c0'))!.name).toBe('renamed');
  });

  it('cancelPendingSave forgets the remembered snapshots', async () => {
    const env = await bigWorkspace();
    env.store.dispatch(collections.renameCollection({ id: 'c0', name: 'renamed' }));
    env.persistence.cancelPendingSave();
    await env.persistence.flushSaveState();
    expect((await env.db.collections.get('c0'))!.name).toBe('c0');
  });
});

describe('workspace switch, add and delete', () => {
  it('an edit just before a switch is stored in its own workspace; a new workspace starts empty with history kept', async () => {
    const env = await boot();
    env.store.dispatch(addHistoryItem(req('h1')));
    env.store.dispatch(tabs.openTabNew(req('t1')));
    env.store.dispatch(collections.addRequestToCollection({ collectionId: 'default-collection', request: req('late') }));
    env.store.dispatch(ws.addWorkspace({ name: 'Workspace 2' }));
    const w2 = env.store.getState().workspaces.activeId;
    await env.persistence.settled();

    const stored = await env.db.collections.get('default-collection');
    expect(stored!.requests.map((r) => r.id)).toContain('late');
    expect(stored!.workspaceId).toBe('ws-default');
    const s = env.store.getState();
    expect(s.collections.collections).toEqual([]);
    expect(s.tabs.tabOrder).toEqual([]);
    expect(s.history.requests.map((h) => h.name)).toEqual(['h1']);
    // the seed environments had no workspace: ws-default took them on its first save
    expect(s.environments.environments).toEqual([]);
    expect((await env.db.workspaces.get(w2))!.name).toBe('Workspace 2');
    expect((await env.db.settings.get('global'))!.lastActiveWorkspaceId).toBe(w2);

    env.store.dispatch(collections.importCollection(coll('w2c', w2)));
    env.store.dispatch(addHistoryItem(req('h2')));
    env.store.dispatch(ws.setActiveWorkspace('ws-default'));
    await env.persistence.settled();
    const back = env.store.getState();
    expect(back.collections.collections.map((c) => c.id)).toEqual(['default-collection']);
    expect(back.tabs.tabOrder).toHaveLength(1);
    expect(back.tabs.tabsById[back.tabs.tabOrder[0]].requestId).toBe('t1');
    expect(back.history.requests.map((h) => h.name)).toEqual(['h2', 'h1']);
    expect(back.environments.environments.map((e) => e.name).sort()).toEqual(['Development', 'Production']);
    expect((await env.db.collections.get('w2c'))!.workspaceId).toBe(w2);
  });

  it('the tabs of the workspace left go at once; what is done while the next one loads is kept and stored there', async () => {
    const env = await boot();
    env.store.dispatch(tabs.openTabNew(req('t1')));
    env.store.dispatch(ws.addWorkspace({ name: 'Workspace 2' }));
    const w2 = env.store.getState().workspaces.activeId;
    // Before the new workspace's rows are read: no tab of the old one is left on the bar.
    expect(env.store.getState().tabs.tabOrder).toEqual([]);
    env.store.dispatch(tabs.openTabNew(req('quick')));
    env.store.dispatch(collections.importCollection(coll('quick-c', w2)));
    env.store.dispatch(addHistoryItem(req('h-quick')));
    await env.persistence.settled();
    const s = env.store.getState();
    expect(s.tabs.tabOrder.map((id) => s.tabs.tabsById[id].requestId)).toEqual(['quick']);
    expect(s.tabs.activeTabId).toBe(s.tabs.tabOrder[0]);
    expect(s.collections.collections.map((c) => c.id)).toEqual(['quick-c']);
    expect(s.history.requests.map((h) => h.name)).toEqual(['h-quick']);
    await env.save();
    const stored = await env.db.tabs.toArray();
    expect(Object.fromEntries(stored.map((t) => [t.request.id, t.workspaceId]))).toEqual({ t1: 'ws-default', quick: w2 });

    // Two switches in a row: the last one's workspace is in place, with the tab opened after it.
    env.store.dispatch(ws.addWorkspace({ name: 'Workspace 3' }));
    env.store.dispatch(ws.setActiveWorkspace('ws-default'));
    env.store.dispatch(tabs.openTabNew(req('back')));
    await env.persistence.settled();
    const back = env.store.getState();
    expect(back.workspaces.activeId).toBe('ws-default');
    expect(back.tabs.tabOrder.map((id) => back.tabs.tabsById[id].requestId)).toEqual(['t1', 'back']);
    expect(back.collections.collections.map((c) => c.id)).toEqual(['default-collection']);
  });

  it('the flush for the workspace being left runs before its rows are replaced', async () => {
    const env = await boot();
    env.store.dispatch(ws.addWorkspace({ name: 'B' }));
    await env.persistence.settled();
    env.store.dispatch(collections.importCollection(coll('only-b', env.store.getState().workspaces.activeId)));
    env.log.reset();
    env.store.dispatch(ws.setActiveWorkspace('ws-default'));
    // saving is suspended during the switch: nothing else is queued by actions dispatched meanwhile
    env.store.dispatch(openModal('env'));
    expect(env.timers.delays()).toEqual([]);
    await env.persistence.settled();
    expect(env.log.mutations[0]).toEqual({ table: 'collections', type: 'put', keys: ['only-b'] });
    expect(env.store.getState().collections.collections.map((c) => c.id)).toEqual(['default-collection']);
    expect(env.store.getState().modals.isEnvModalOpen).toBe(true);
  });

  it('deleting a workspace removes its rows; environments without a workspace stay', async () => {
    const before = async (db: TolvekDatabase) => {
      await db.workspaces.bulkPut([
        { id: 'ws-default', name: 'Default Workspace', description: null, locked: false, gitConfig: null },
        { id: 'w2', name: 'Two', description: null, locked: false, gitConfig: null },
      ]);
      await db.settings.put({ id: 'global', lastActiveWorkspaceId: 'w2' });
      await db.collections.bulkPut([coll('keep', 'ws-default'), coll('gone', 'w2')]);
      await db.environments.bulkPut([{ id: 'e-gone', name: 'x', variables: [], workspaceId: 'w2' }, { id: 'e-free', name: 'free', variables: [] }, { id: 'e-keep', name: 'k', variables: [], workspaceId: 'ws-default' }]);
      await db.tabs.put({ id: 't-gone', workspaceId: 'w2', name: 't', request: req('t'), response: null, loading: false, error: null, isDirty: false });
    };
    const env = await boot(new IDBFactory(), { before });
    env.store.dispatch(ws.deleteWorkspace('ws-default'));
    env.store.dispatch(ws.deleteWorkspace('missing'));
    await env.save();
    expect(await env.db.workspaces.count()).toBe(2);

    env.store.dispatch(ws.setWorkspaceLocked({ id: 'w2', locked: true }));
    env.store.dispatch(ws.deleteWorkspace('w2'));
    await env.persistence.settled();
    expect((await env.db.workspaces.toArray()).map((w) => w.id)).toEqual(['ws-default']);
    expect((await env.db.collections.toArray()).map((c) => c.id)).toEqual(['keep']);
    expect((await env.db.environments.toArray()).map((e) => e.id).sort()).toEqual(['e-free', 'e-keep']);
    expect(await env.db.tabs.count()).toBe(0);
    const s = env.store.getState();
    expect(s.workspaces.activeId).toBe('ws-default');
    expect(s.collections.collections.map((c) => c.id)).toEqual(['keep']);
    expect(s.environments.environments.map((e) => e.id)).toEqual(['e-keep']);
  });

  it('the workspace list comes back in its own order after a restart, not in id order', async () => {
    const factory = new IDBFactory();
    const env = await boot(factory);
    env.store.dispatch(ws.addWorkspace({ name: 'Zed', id: 'b-second' }));
    env.store.dispatch(ws.addWorkspace({ name: 'Alpha', id: 'a-third' }));
    await env.persistence.settled();
    await env.save();
    const again = await boot(factory);
    expect(again.store.getState().workspaces.list.map((w) => w.id)).toEqual(['ws-default', 'b-second', 'a-third']);
  });

  it('history is global, newest first after a restart, and capped at 50 in the database', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    try {
      const factory = new IDBFactory();
      const env = await boot(factory);
      for (let i = 0; i < 51; i++) {
        vi.setSystemTime(1_000_000 + i);
        env.store.dispatch(addHistoryItem(req(`r${i}`)));
      }
      env.store.dispatch(ws.addWorkspace({ name: 'Other' }));
      await env.persistence.settled();
      expect(env.store.getState().history.requests).toHaveLength(50);
      env.db.close();
      const again = await boot(factory);
      const list = again.store.getState().history.requests;
      expect(list.map((h) => h.name).slice(0, 2)).toEqual(['r50', 'r49']);
      expect(list).toHaveLength(50);
      expect(list.map((h) => h.name)).not.toContain('r0');
      expect(await again.db.history.count()).toBe(50);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('failures are shown', () => {
  it('a failed write shows "Could not save changes: <reason>" and the next change writes again', async () => {
    let fail = false;
    const env = await boot(new IDBFactory(), { failWrites: () => (fail ? new Error('disk full') : null) });
    const toasts: ToastEvent[] = [];
    const off = subscribeToasts((t) => toasts.push(t));
    try {
      fail = true;
      env.store.dispatch(collections.renameCollection({ id: 'default-collection', name: 'first' }));
      await env.save();
      expect(errors.some((e) => e[0] === 'saveStateDebounced error:')).toBe(true);
      expect(toasts.map((t) => [t.kind, t.text])).toEqual([['error', expect.stringMatching(/^Could not save changes: .*disk full/)]]);
      expect(env.store.getState().collections.collections[0].name).toBe('first');

      fail = false;
      env.store.dispatch(openModal('vault'));
      await env.save();
      expect((await env.db.collections.get('default-collection'))!.name).toBe('first');

      fail = true;
      env.store.dispatch(collections.renameCollection({ id: 'default-collection', name: 'second' }));
      await env.persistence.flushSaveState();
      expect(errors.some((e) => e[0] === 'flushSaveState error:')).toBe(true);
      expect(toasts).toHaveLength(2);
    } finally {
      off();
    }
  });

  it('a failed load rejects initStore, and Retry with a working database succeeds', async () => {
    vi.resetModules();
    const { getStore } = await import('../store/store');
    const { startStore: initStore, beforeClose } = await import('../app/startup');
    const broken = new Persistence({ db: freshDatabase(), timers: new ManualTimers(), storage: null });
    vi.spyOn(broken, 'loadInitialState').mockRejectedValue(new Error('quota'));
    await expect(initStore({ persistence: broken })).rejects.toThrow('quota');
    expect(() => getStore()).toThrow('Store not initialized. Call initStore first.');
    const working = new Persistence({ db: freshDatabase(), timers: new ManualTimers(), storage: null });
    const store = await initStore({ persistence: working });
    expect(getStore()).toBe(store);
    expect(store.getState().collections.collections[0].id).toBe('default-collection');

    // the close hook writes the pending edits of the store that was started
    store.dispatch(collections.renameCollection({ id: 'default-collection', name: 'closing' }));
    await beforeClose();
    expect((await working.db.collections.get('default-collection'))!.name).toBe('closing');
  });

  it('a failed workspace load keeps saving off instead of overwriting that workspace', async () => {
    const env = await boot();
    const toasts: ToastEvent[] = [];
    const off = subscribeToasts((t) => toasts.push(t));
    try {
      vi.spyOn(env.db.collections, 'where').mockImplementationOnce(() => {
        throw new Error('read failed');
      });
      env.store.dispatch(ws.addWorkspace({ name: 'X' }));
      await env.persistence.settled();
      expect(toasts.map((t) => t.text)).toEqual(['Could not load workspace: read failed']);
      env.log.reset();
      env.store.dispatch(openModal('git'));
      expect(env.timers.delays()).toEqual([]);
    } finally {
      off();
    }
  });
});

describe('keychain step', () => {
  function keychain(options: { failFor?: string } = {}) {
    const entries: Record<string, string> = { 'tolvek-vault-secret:api': 'same-as-vault' };
    const sets: string[] = [];
    const native: Record<string, (a: { key: string; value: string }) => Promise<unknown>> = {
      keychain_read_all: async () => ({ ok: true, data: { ...entries } }),
      keychain_get: async ({ key }) => ({ ok: true, data: entries[key] ?? null }),
      keychain_delete: async ({ key }) => {
        delete entries[key];
        return { ok: true, data: true };
      },
      keychain_set: async ({ key, value }) => {
        if (value === options.failFor) throw new Error('denied');
        sets.push(key);
        entries[key] = value;
        return { ok: true, data: true };
      },
    };
    vi.stubGlobal('window', { __TOLVEK_IPC__: { invoke: (cmd: string, args: never) => native[cmd](args), listen: () => () => {} } });
    return { entries, sets };
  }

  it('moves secret auth fields of changed collections into references, keeping clear values in memory', async () => {
    const kc = keychain({ failFor: 'bad-token' });
    const env = await boot();
    env.store.dispatch(setUseKeychainStore(true));
    env.store.dispatch(collections.importCollection({
      ...coll('sec', 'ws-default', [req('r1', { auth: { type: 'bearer', bearer: { token: 'same-as-vault' } } })]),
      auth: { type: 'basic', basic: { username: 'u', password: 'pw' } },
      folders: [{ id: 'f', name: 'f', folders: [], requests: [req('r2', { auth: { type: 'oauth2', oauth2Config: { clientSecret: 'cs', accessToken: '{{keychain:secret-x}}', refreshToken: '' } } }), req('r3', { auth: { type: 'bearer', bearer: { token: 'bad-token' } } })] }],
    }));
    await env.save();
    const row = (await env.db.collections.get('sec'))!;
    const isRef = (v: unknown) => typeof v === 'string' && /^\{\{keychain:secret-[0-9a-f-]{36}\}\}$/.test(v);
    expect(isRef(row.auth!.basic!.password)).toBe(true);
    expect(isRef(row.requests[0].auth!.bearer!.token)).toBe(true);
    expect(isRef(row.folders[0].requests[0].auth!.oauth2Config!.clientSecret)).toBe(true);
    expect(row.folders[0].requests[0].auth!.oauth2Config!.accessToken).toBe('{{keychain:secret-x}}');
    expect(row.folders[0].requests[1].auth!.bearer!.token).toBe('bad-token');
    expect(errors.some((e) => e[0] === 'Keychain store failed for bearer token:')).toBe(true);
    expect(kc.sets).toHaveLength(3);
    expect(Object.keys(kc.entries)).toContain('tolvek-vault-secret:api');
    expect(env.store.getState().collections.collections.find((c) => c.id === 'sec')!.auth!.basic!.password).toBe('pw');
  });

  it('a token that is already a reference stores nothing new; a missing keychain skips the step', async () => {
    const kc = keychain();
    const env = await boot();
    env.store.dispatch(setUseKeychainStore(true));
    env.store.dispatch(collections.importCollection(coll('ref', 'ws-default', [req('r', { auth: { type: 'bearer', bearer: { token: '{{keychain:secret-1}}' } } })])));
    await env.save();
    expect(kc.sets).toEqual([]);
    vi.stubGlobal('window', {});
    env.store.dispatch(collections.importCollection(coll('plain', 'ws-default', [req('p', { auth: { type: 'bearer', bearer: { token: 'clear' } } })])));
    await env.save();
    expect(errors.some((e) => e[0] === 'transformAndStoreSecrets skipped:')).toBe(true);
    expect((await env.db.collections.get('plain'))!.requests[0].auth!.bearer!.token).toBe('clear');
  });
});

describe('environments stamping', () => {
  it('an environment added without a workspace is stored in the active one', async () => {
    const env = await boot();
    env.store.dispatch(addEnvironment({ id: 'env-1', name: 'New Environment', variables: [] }));
    await env.save();
    expect((await env.db.environments.get('env-1'))!.workspaceId).toBe('ws-default');
  });
});

describe('saves know which rows the database holds', () => {
  const twoWorkspaces = async (db: TolvekDatabase) => {
    await db.workspaces.bulkPut([
      { id: 'ws-default', name: 'Default Workspace', description: null, locked: false, gitConfig: null },
      { id: 'w2', name: 'Two', description: null, locked: false, gitConfig: null },
    ]);
    await db.settings.put({ id: 'global', lastActiveWorkspaceId: 'ws-default' });
    await db.collections.bulkPut([coll('a1', 'ws-default'), coll('a2', 'ws-default'), coll('b1', 'w2'), coll('b2', 'w2')]);
    await db.environments.bulkPut([{ id: 'e1', name: 'one', variables: [], workspaceId: 'ws-default' }, { id: 'e2', name: 'two', variables: [], workspaceId: 'w2' }]);
  };
  const storedIds = async (db: TolvekDatabase) => (await db.collections.toArray()).map((c) => `${c.workspaceId}:${c.id}`).sort();

  it('after a workspace switch a save deletes and puts only that workspace’s changed rows, without asking for keys', async () => {
    const env = await boot(new IDBFactory(), { before: twoWorkspaces });
    env.store.dispatch(ws.setActiveWorkspace('w2'));
    await env.persistence.settled();
    expect(env.store.getState().collections.collections.map((c) => c.id)).toEqual(['b1', 'b2']);
    env.log.reset();

    const where = vi.spyOn(env.db.collections, 'where');
    const whole = vi.spyOn(env.db.collections, 'toCollection');
    env.store.dispatch(collections.deleteCollection('b1'));
    env.store.dispatch(collections.renameRequest({ id: 'b2-r', name: 'renamed' }));
    env.store.dispatch(collections.importCollection(coll('b3', 'w2')));
    await env.save();
    expect(env.log.readwriteTransactions).toBe(1);
    expect(env.log.deletes('collections')).toEqual(['b1']);
    expect(env.log.puts('collections')).toEqual(['b2', 'b3']);
    // a row the save itself wrote is known to be stored: deleting it removes it
    env.log.reset();
    env.store.dispatch(collections.deleteCollection('b3'));
    await env.save();
    expect(env.log.mutations).toEqual([{ table: 'collections', type: 'delete', keys: ['b3'] }]);
    expect(where).not.toHaveBeenCalled();
    expect(whole).not.toHaveBeenCalled();
    where.mockRestore();
    whole.mockRestore();

    env.store.dispatch(ws.setActiveWorkspace('ws-default'));
    await env.persistence.settled();
    env.log.reset();
    env.store.dispatch(collections.deleteCollection('a1'));
    await env.save();
    expect(env.log.deletes('collections')).toEqual(['a1']);
    expect(env.log.puts('collections')).toEqual([]);
    expect(await storedIds(env.db)).toEqual(['w2:b2', 'ws-default:a2']);
  });

  it('a collection moved to another workspace stays stored through saves and switches of both', async () => {
    const env = await boot(new IDBFactory(), { before: twoWorkspaces });
    env.store.dispatch(collections.moveCollectionToWorkspace({ collectionId: 'a2', workspaceId: 'w2' }));
    await env.save();
    expect(await storedIds(env.db)).toEqual(['w2:a2', 'w2:b1', 'w2:b2', 'ws-default:a1']);
    env.store.dispatch(ws.setActiveWorkspace('w2'));
    await env.persistence.settled();
    expect(env.store.getState().collections.collections.map((c) => c.id).sort()).toEqual(['a2', 'b1', 'b2']);
    env.store.dispatch(collections.renameCollection({ id: 'a2', name: 'moved' }));
    env.store.dispatch(ws.setActiveWorkspace('ws-default'));
    await env.persistence.settled();
    env.store.dispatch(collections.renameCollection({ id: 'a1', name: 'stays' }));
    await env.save();
    expect(await storedIds(env.db)).toEqual(['w2:a2', 'w2:b1', 'w2:b2', 'ws-default:a1']);
    expect((await env.db.collections.get('a2'))!.name).toBe('moved');
    expect(env.store.getState().collections.collections.map((c) => c.id)).toEqual(['a1']);
  });

  it('deleting a workspace forgets its rows: a later workspace with a reused collection id is written anew', async () => {
    const env = await boot(new IDBFactory(), { before: twoWorkspaces });
    env.store.dispatch(ws.setActiveWorkspace('w2'));
    await env.persistence.settled();
    env.store.dispatch(ws.deleteWorkspace('w2'));
    await env.persistence.settled();
    expect(await storedIds(env.db)).toEqual(['ws-default:a1', 'ws-default:a2']);
    env.store.dispatch(collections.importCollection(coll('b1', 'ws-default')));
    await env.save();
    expect(await storedIds(env.db)).toEqual(['ws-default:a1', 'ws-default:a2', 'ws-default:b1']);
  });
});

describe('large response bodies of tabs', () => {
  const respond = (store: ReturnType<typeof createAppStore>, tabId: string, body: unknown) =>
    store.dispatch(sendRequestInTab.fulfilled({ tabId, response: { status: 200, statusText: 'OK', headers: {}, body, time: 1, size: 1 } as never }, 'r', tabId));
  // Over a million characters: the Blob is made of pieces, and a euro sign and an emoji sit on the
  // first piece border.
  const text = 'a'.repeat((1 << 20) - 1) + '\u{1F600}€' + '{"x":"é"}\n'.repeat(20_000);
  const base64 = 'QUJD'.repeat(30_000);

  it.each([
    ['a text body', text, (row: unknown) => (row as { storedBlob: unknown }).storedBlob],
    ['a base64 body', { type: 'base64', data: base64 }, (row: unknown) => (row as { data: { storedBlob: unknown } }).data.storedBlob],
  ])('%s is stored apart as a Blob, comes back whole after a restart, and a later edit reuses it', async (_name, body, blobOfRow) => {
    const env = await boot();
    env.store.dispatch(tabs.openTabNew(req('big')));
    const tabId = env.store.getState().tabs.activeTabId!;
    respond(env.store, tabId, body);
    await env.save();
    const row = await env.db.tabs.get(tabId);
    expect(blobOfRow(row!.response!.body)).toBeInstanceOf(Blob);

    const again = await boot(env.factory);
    const loaded = again.store.getState().tabs.tabsById[tabId];
    expect(loaded.response!.body).toEqual(body);
    // An edit of the request writes the row again, with the stored body as it was.
    again.store.dispatch(tabs.updateRequestUrl({ tabId, url: 'https://example.com/edited' }));
    await again.save();
    expect(again.log.puts('tabs')).toEqual([tabId]);
    const third = await boot(env.factory);
    const tab = third.store.getState().tabs.tabsById[tabId];
    expect(tab.request.url).toBe('https://example.com/edited');
    expect(tab.response!.body).toEqual(body);
  });

  it('small bodies and a text with a lone surrogate stay in the row as text; a new response replaces the old', async () => {
    const env = await boot();
    env.store.dispatch(tabs.openTabNew(req('t')));
    const tabId = env.store.getState().tabs.activeTabId!;
    const lone = 'b'.repeat(70_000) + '\uD800' + 'c';
    for (const body of ['{"small":true}', lone, text]) {
      respond(env.store, tabId, body);
      await env.save();
      const stored = (await env.db.tabs.get(tabId))!.response!.body;
      expect(typeof stored === 'string').toBe(body !== text);
      expect((await boot(env.factory)).store.getState().tabs.tabsById[tabId].response!.body).toBe(body);
    }
  });

  it('a Blob that cannot be read leaves that tab without its response and loads the rest', async () => {
    const env = await boot();
    env.store.dispatch(tabs.openTabNew(req('bad')));
    const tabId = env.store.getState().tabs.activeTabId!;
    respond(env.store, tabId, text);
    await env.save();
    vi.spyOn(Blob.prototype, 'text').mockRejectedValue(new Error('gone'));
    const again = await boot(env.factory);
    expect(again.store.getState().tabs.tabsById[tabId].response).toBeNull();
    expect(again.store.getState().tabs.tabsById[tabId].request.id).toBe('bad');
  });
});
