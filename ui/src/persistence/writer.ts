import Dexie, { type Table } from 'dexie';
import type { Collection, Environment, HistoryEntry, Workspace } from '../model/types';
import { DEFAULT_WORKSPACE_ID, DEFAULT_WORKSPACE_NAME, historyIdTime } from '../model/ids';
import type { RootState } from '../store/rootReducer';
import type { Tab } from '../store/slices/tabsSlice';
import type { TolvekDatabase, WorkspaceRow } from './db';
import type { LoadedRows } from './load';
import { settingsRowFor, workspaceRowFor, workspaceSignature } from './rows';
import { markMoment, MOMENT_SAVE_OPEN, MOMENT_SAVE_WRITTEN } from '../store/moments';
import { BodyBlobs } from './bodyBlobs';

export type FullSnapshot = Pick<
  RootState,
  'collections' | 'environments' | 'settings' | 'tabs' | 'history' | 'workspaces' | 'cookieJar' | 'vault'
>;
export type UiSnapshot = Pick<RootState, 'tabs' | 'environments' | 'workspaces'>;

export function pickFull(state: RootState): FullSnapshot {
  const { collections, environments, settings, tabs, history, workspaces, cookieJar, vault } = state;
  return { collections, environments, settings, tabs, history, workspaces, cookieJar, vault };
}

export function pickUi(state: RootState): UiSnapshot {
  const { tabs, environments, workspaces } = state;
  return { tabs, environments, workspaces };
}

/** Ids written and removed by one full save, per table. */
export interface SaveReport {
  workspaceId: string;
  put: Record<'collections' | 'environments' | 'tabs' | 'history' | 'workspaces', string[]>;
  deleted: Record<'collections' | 'environments' | 'tabs' | 'history', string[]>;
  settingsWritten: boolean;
}

/** Moves secret fields of the collections about to be written into the keychain. */
export type SecretMover = (collections: Collection[]) => Promise<Collection[]>;

interface Item<S, R> {
  id: string;
  source: S;
  row: () => R;
}

interface TablePlan<S, R> {
  table: Table<R, string>;
  puts: R[];
  deleteIds: string[];
  seen: Item<S, R>[];
  liveIds: Set<string>;
  cache: Map<string, unknown>;
  stored: StoredIds;
}

/**
 * The ids that the database holds per table, by the workspace stamped on each row ('' for none): filled from
 * the rows that loading read and kept by every committed write, so that a save never asks the database for
 * its keys.
 */
export class StoredIds {
  private readonly byWorkspace = new Map<string, Set<string>>();
  private readonly workspaceOf = new Map<string, string>();

  /** After a read: everything (scope null) or one workspace's rows were read just now. */
  reset(rows: { id: string; workspaceId?: string }[], scope: string | null): void {
    if (scope === null) {
      this.byWorkspace.clear();
      this.workspaceOf.clear();
    } else {
      this.dropWorkspace(scope);
    }
    for (const r of rows) this.add(r.id, r.workspaceId ?? '');
  }

  add(id: string, workspaceId: string): void {
    const before = this.workspaceOf.get(id);
    if (before === workspaceId) return;
    if (before !== undefined) this.byWorkspace.get(before)?.delete(id);
    this.workspaceOf.set(id, workspaceId);
    let set = this.byWorkspace.get(workspaceId);
    if (!set) this.byWorkspace.set(workspaceId, (set = new Set()));
    set.add(id);
  }

  remove(id: string): void {
    const before = this.workspaceOf.get(id);
    if (before === undefined) return;
    this.byWorkspace.get(before)?.delete(id);
    this.workspaceOf.delete(id);
  }

  dropWorkspace(workspaceId: string): void {
    for (const id of this.byWorkspace.get(workspaceId) ?? []) this.workspaceOf.delete(id);
    this.byWorkspace.delete(workspaceId);
  }

  /** Ids stored under the workspace (every id when `workspaceId` is null). */
  ids(workspaceId: string | null): Iterable<string> {
    return workspaceId === null ? this.workspaceOf.keys() : (this.byWorkspace.get(workspaceId) ?? []);
  }
}

/**
 * What one table's save writes: every row whose object is not the one last written (or read) under its id
 * is put, and every id the table holds for the workspace that the snapshot no longer has is deleted.
 */
function planTable<S, R>(
  table: Table<R, string>,
  stored: StoredIds,
  scope: string | null,
  items: Item<S, R>[],
  cache: Map<string, unknown>,
): TablePlan<S, R> {
  const liveIds = new Set(items.map((i) => i.id));
  const seen = items.filter((i) => cache.get(i.id) !== i.source);
  const puts = seen.map((i) => i.row());
  const deleteIds: string[] = [];
  for (const id of stored.ids(scope)) if (!liveIds.has(id)) deleteIds.push(id);
  return { table, puts, deleteIds, seen, liveIds, cache, stored };
}

async function applyPlan<S, R>(plan: TablePlan<S, R>): Promise<void> {
  if (plan.deleteIds.length) await plan.table.bulkDelete(plan.deleteIds);
  if (plan.puts.length) await plan.table.bulkPut(plan.puts);
}

function rememberPlan<S, R>(plan: TablePlan<S, R>): void {
  for (const item of plan.seen) plan.cache.set(item.id, item.source);
  for (const id of [...plan.cache.keys()]) if (!plan.liveIds.has(id)) plan.cache.delete(id);
  for (const id of plan.deleteIds) plan.stored.remove(id);
  for (const row of plan.puts) {
    const r = row as { id: string; workspaceId?: string };
    plan.stored.add(r.id, r.workspaceId ?? '');
  }
}

const idsOf = <R>(plan: TablePlan<unknown, R> | null) =>
  plan ? plan.puts.map((r) => (r as { id: string }).id) : [];

const rowsEqual = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

function mapFor<K, V>(maps: Map<K, V>, key: K, make: () => V): V {
  let v = maps.get(key);
  if (!v) maps.set(key, (v = make()));
  return v;
}

/**
 * Asks the database to commit the running transaction now that its last request has been made, instead of
 * when the page next goes idle.
 */
function commitNow(): void {
  const idb = (Dexie.currentTransaction as unknown as { idbtrans?: IDBTransaction } | null)?.idbtrans;
  try {
    idb?.commit?.();
  } catch {
    // Already committing or not supported: it commits on its own.
  }
}

/** Incremental writer of the store's state into the database, with its caches of what was written. */
export class StateWriter {
  private collectionsSlice = new Map<string, unknown>();
  private tabsSlice = new Map<string, unknown>();
  private collectionRows = new Map<string, Map<string, unknown>>();
  private tabRows = new Map<string, Map<string, unknown>>();
  private environmentRows = new Map<string, unknown>();
  private historyRows = new Map<string, unknown>();
  private environments: unknown;
  private history: unknown;
  private settings: unknown;
  private cookieJar: unknown;
  private vault: unknown;
  private settingsWorkspace: string | undefined;
  private lastWorkspace: string | undefined;
  private signatures = new Map<string, string>();
  private workspaceList: unknown;
  private readonly bodies = new BodyBlobs();
  private readonly stored = {
    collections: new StoredIds(),
    environments: new StoredIds(),
    tabs: new StoredIds(),
    history: new StoredIds(),
  };

  constructor(
    private readonly db: TolvekDatabase,
    private readonly moveSecrets: () => Promise<SecretMover>,
  ) {}

  /** Rows just read from the database count as written. */
  prime(rows: LoadedRows): void {
    const c = mapFor(this.collectionRows, rows.workspaceId, () => new Map());
    for (const r of rows.collections) c.set(r.id, r);
    const t = mapFor(this.tabRows, rows.workspaceId, () => new Map());
    for (const r of rows.tabs) t.set(r.id, r);
    for (const r of rows.environments) this.environmentRows.set(r.id, r);
    for (const r of rows.history) this.historyRows.set(r.id, r);
    for (const b of rows.bodies ?? []) this.bodies.remember(b.tabId, b.body, b.stored);
    const read = rows.read;
    this.stored.collections.reset(read.collections, read.allCollections ? null : rows.workspaceId);
    this.stored.environments.reset(read.environments, rows.workspaceId);
    this.stored.tabs.reset(read.tabs, rows.workspaceId);
    this.stored.history.reset(read.history, null);
  }

  /** The workspace's rows were deleted from the database. */
  forgetWorkspace(workspaceId: string): void {
    this.stored.collections.dropWorkspace(workspaceId);
    this.stored.environments.dropWorkspace(workspaceId);
    this.stored.tabs.dropWorkspace(workspaceId);
  }

  async writeFull(snap: FullSnapshot): Promise<SaveReport | null> {
    const db = this.db;
    const W = snap.workspaces.activeId || DEFAULT_WORKSPACE_ID;
    const ws = snap.workspaces.list.find((w) => w.id === W);
    const collectionsChanged = this.collectionsSlice.get(W) !== snap.collections;
    const tabsChanged = this.tabsSlice.get(W) !== snap.tabs;
    const environmentsChanged = this.environments !== snap.environments;
    const historyChanged = this.history !== snap.history;
    const settingsChanged =
      this.settings !== snap.settings ||
      this.cookieJar !== snap.cookieJar ||
      this.vault !== snap.vault ||
      this.settingsWorkspace !== W;
    const signature = workspaceSignature(ws, snap.tabs.activeTabId, snap.environments.activeEnvironmentId);
    const workspacesChanged =
      this.signatures.get(W) !== signature || this.workspaceList !== snap.workspaces.list || this.lastWorkspace !== W;
    if (
      !collectionsChanged &&
      !tabsChanged &&
      !environmentsChanged &&
      !historyChanged &&
      !settingsChanged &&
      !workspacesChanged
    ) {
      return null;
    }

    const collectionCache = mapFor(this.collectionRows, W, () => new Map());
    const tabCache = mapFor(this.tabRows, W, () => new Map());

    const collectionItems: Item<Collection, Collection>[] = collectionsChanged
      ? snap.collections.collections.map((c) => ({
          id: c.id,
          source: c,
          row: () => (c.workspaceId ? c : { ...c, workspaceId: W }),
        }))
      : [];
    if (collectionsChanged && snap.settings.useKeychainStore) {
      await this.secureCollections(collectionItems, collectionCache);
    }

    const report: SaveReport = {
      workspaceId: W,
      put: { collections: [], environments: [], tabs: [], history: [], workspaces: [] },
      deleted: { collections: [], environments: [], tabs: [], history: [] },
      settingsWritten: false,
    };

    const collections = collectionsChanged
      ? planTable(db.collections, this.stored.collections, W, collectionItems, collectionCache)
      : null;
    const environments = environmentsChanged
      ? planTable<Environment, Environment>(
          db.environments,
          this.stored.environments,
          W,
          snap.environments.environments.map((e) => ({
            id: e.id,
            source: e,
            row: () => (e.workspaceId ? e : { ...e, workspaceId: W }),
          })),
          this.environmentRows,
        )
      : null;
    if (tabsChanged) {
      // Large bodies of the tabs about to be written become Blobs first (once per response).
      const all = Object.values(snap.tabs.tabsById);
      await this.bodies.prepare(
        all.filter((t) => tabCache.get(t.id) !== t),
        new Set(all.map((t) => t.id)),
      );
    }
    const bodies = this.bodies;
    const tabs = tabsChanged
      ? planTable<Tab, Tab & { workspaceId: string }>(
          db.tabs,
          this.stored.tabs,
          W,
          Object.values(snap.tabs.tabsById).map((t) => ({
            id: t.id,
            source: t,
            row: () => {
              const row = bodies.rowOf(t);
              return (row as Tab & { workspaceId?: string }).workspaceId === W
                ? (row as Tab & { workspaceId: string })
                : { ...row, workspaceId: W };
            },
          })),
          tabCache,
        )
      : null;
    const history = historyChanged
      ? planTable<HistoryEntry, HistoryEntry>(
          db.history,
          this.stored.history,
          null,
          snap.history.requests.map((h) => ({
            id: h.id,
            source: h,
            row: () => (h.timestamp ? h : { ...h, timestamp: historyTimestamp(h) }),
          })),
          this.historyRows,
        )
      : null;
    // eslint-disable-next-line @typescript-eslint/no-explicit-any
    const plans = [collections, environments, tabs, history].filter((p) => p !== null) as TablePlan<any, any>[];
    const writing = plans.filter((p) => p.puts.length || p.deleteIds.length);
    // One transaction over the four tables (and the settings and workspaces) makes them change together;
    // with nothing to write there is none.
    if (writing.length || settingsChanged || workspacesChanged) {
      const scope = [db.collections, db.environments, db.tabs, db.history, db.workspaces, db.settings];
      await db.transaction('rw', scope, async () => {
        markMoment(MOMENT_SAVE_OPEN);
        if (settingsChanged) {
          await db.settings.put(settingsRowFor(snap.settings, W, snap.cookieJar, snap.vault));
          report.settingsWritten = true;
        }
        for (const plan of writing) await applyPlan(plan);
        if (workspacesChanged) {
          report.put.workspaces = await this.writeWorkspaceRows(snap, W);
        }
        markMoment(MOMENT_SAVE_WRITTEN);
        commitNow();
      });
    }
    report.put.collections = idsOf(collections);
    report.put.environments = idsOf(environments);
    report.put.tabs = idsOf(tabs);
    report.put.history = idsOf(history);
    report.deleted.collections = collections?.deleteIds ?? [];
    report.deleted.environments = environments?.deleteIds ?? [];
    report.deleted.tabs = tabs?.deleteIds ?? [];
    report.deleted.history = history?.deleteIds ?? [];

    // Only what committed is remembered; a failed save is retried by the next change.
    for (const plan of plans) rememberPlan(plan);
    if (collectionsChanged) this.collectionsSlice.set(W, snap.collections);
    if (tabsChanged) this.tabsSlice.set(W, snap.tabs);
    if (environmentsChanged) this.environments = snap.environments;
    if (historyChanged) this.history = snap.history;
    if (settingsChanged) {
      this.settings = snap.settings;
      this.cookieJar = snap.cookieJar;
      this.vault = snap.vault;
      this.settingsWorkspace = W;
    }
    if (workspacesChanged) {
      this.signatures.set(W, signature);
      this.workspaceList = snap.workspaces.list;
      this.lastWorkspace = W;
    }
    return report;
  }

  private async writeWorkspaceRows(snap: FullSnapshot, W: string): Promise<string[]> {
    const stored = new Map((await this.db.workspaces.toArray()).map((r) => [r.id, r] as const));
    const active = { activeTabId: snap.tabs.activeTabId, activeEnvironmentId: snap.environments.activeEnvironmentId };
    const rows = snap.workspaces.list
      .map((w: Workspace, i: number) => workspaceRowFor(w, stored.get(w.id), w.id === W ? active : null, i))
      .filter((row) => !stored.has(row.id) || !rowsEqual(stored.get(row.id), row));
    if (rows.length) await this.db.workspaces.bulkPut(rows);
    return rows.map((r) => r.id);
  }

  /** The keychain step: never stops a save. */
  private async secureCollections(items: Item<Collection, Collection>[], cache: Map<string, unknown>) {
    const pending = items.filter((i) => cache.get(i.id) !== i.source);
    if (!pending.length) return;
    try {
      const move = await this.moveSecrets();
      const moved = await move(pending.map((i) => i.row()));
      pending.forEach((item, k) => {
        const row = moved[k];
        item.row = () => row;
      });
    } catch (err) {
      console.error('transformAndStoreSecrets skipped:', err);
    }
  }

  /** Writes only the active workspace's chosen tab and environment. */
  async writeUi(snap: UiSnapshot): Promise<boolean> {
    const db = this.db;
    const W = snap.workspaces.activeId || DEFAULT_WORKSPACE_ID;
    const activeTabId = snap.tabs.activeTabId;
    const activeEnvironmentId = snap.environments.activeEnvironmentId;
    return db.transaction('rw', db.workspaces, async () => {
      const row = await db.workspaces.get(W);
      if (!row) {
        const ws = snap.workspaces.list.find((w) => w.id === W);
        const fresh: WorkspaceRow = {
          id: W,
          name: ws?.name || DEFAULT_WORKSPACE_NAME,
          activeTabId,
          activeEnvironmentId,
        } as WorkspaceRow;
        await db.workspaces.put(fresh);
        return true;
      }
      if (row.activeTabId === activeTabId && row.activeEnvironmentId === activeEnvironmentId) return false;
      await db.workspaces.update(W, { activeTabId, activeEnvironmentId });
      return true;
    });
  }
}

function historyTimestamp(h: HistoryEntry): string {
  const t = historyIdTime(h.id);
  return new Date(t ?? Date.now()).toISOString();
}

