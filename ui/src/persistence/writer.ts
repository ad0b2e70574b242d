import type { Table } from 'dexie';
import type { Collection, Environment, HistoryEntry, Workspace } from '../model/types';
import { DEFAULT_WORKSPACE_ID, DEFAULT_WORKSPACE_NAME, historyIdTime } from '../model/ids';
import type { RootState } from '../store/rootReducer';
import type { Tab } from '../store/slices/tabsSlice';
import type { PellanDatabase, WorkspaceRow } from './db';
import type { LoadedRows } from './load';
import { settingsRowFor, workspaceRowFor, workspaceSignature } from './rows';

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
}

const rowsEqual = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/**
 * Compares the snapshot's rows with what was last written: only rows whose object changed are compared with
 * the stored row, and only rows whose JSON differs are put; stored ids missing from the snapshot are deleted.
 */
async function planTable<S, R>(
  table: Table<R, string>,
  storedIds: () => Promise<string[]>,
  items: Item<S, R>[],
  cache: Map<string, unknown>,
): Promise<TablePlan<S, R>> {
  const ids = await storedIds();
  const liveIds = new Set(items.map((i) => i.id));
  const seen = items.filter((i) => cache.get(i.id) !== i.source);
  const rows = seen.map((i) => i.row());
  const stored = seen.length ? await table.bulkGet(seen.map((i) => i.id)) : [];
  const puts = rows.filter((row, k) => stored[k] === undefined || !rowsEqual(stored[k], row));
  return { table, puts, deleteIds: ids.filter((id) => !liveIds.has(id)), seen, liveIds, cache };
}

async function applyPlan<S, R>(plan: TablePlan<S, R>): Promise<void> {
  if (plan.deleteIds.length) await plan.table.bulkDelete(plan.deleteIds);
  if (plan.puts.length) await plan.table.bulkPut(plan.puts);
}

function rememberPlan<S, R>(plan: TablePlan<S, R>): void {
  for (const item of plan.seen) plan.cache.set(item.id, item.source);
  for (const id of [...plan.cache.keys()]) if (!plan.liveIds.has(id)) plan.cache.delete(id);
}

const idsOf = <R>(plan: TablePlan<unknown, R> | null) =>
  plan ? plan.puts.map((r) => (r as { id: string }).id) : [];

function mapFor<K, V>(maps: Map<K, V>, key: K, make: () => V): V {
  let v = maps.get(key);
  if (!v) maps.set(key, (v = make()));
  return v;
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

  constructor(
    private readonly db: PellanDatabase,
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
    // eslint-disable-next-line @typescript-eslint/no-explicit-any
    const plans: TablePlan<any, any>[] = [];

    await db.transaction(
      'rw',
      [db.collections, db.environments, db.tabs, db.history, db.workspaces, db.settings],
      async () => {
        if (settingsChanged) {
          await db.settings.put(settingsRowFor(snap.settings, W, snap.cookieJar, snap.vault));
          report.settingsWritten = true;
        }
        const collections = collectionsChanged
          ? await planTable(
              db.collections,
              () => db.collections.where('workspaceId').equals(W).primaryKeys(),
              collectionItems,
              collectionCache,
            )
          : null;
        const environments = environmentsChanged
          ? await planTable<Environment, Environment>(
              db.environments,
              () => db.environments.where('workspaceId').equals(W).primaryKeys(),
              snap.environments.environments.map((e) => ({
                id: e.id,
                source: e,
                row: () => (e.workspaceId ? e : { ...e, workspaceId: W }),
              })),
              this.environmentRows,
            )
          : null;
        const tabs = tabsChanged
          ? await planTable<Tab, Tab & { workspaceId: string }>(
              db.tabs,
              () => db.tabs.where('workspaceId').equals(W).primaryKeys(),
              Object.values(snap.tabs.tabsById).map((t) => ({
                id: t.id,
                source: t,
                row: () =>
                  (t as Tab & { workspaceId?: string }).workspaceId === W
                    ? (t as Tab & { workspaceId: string })
                    : { ...t, workspaceId: W },
              })),
              tabCache,
            )
          : null;
        const history = historyChanged
          ? await planTable<HistoryEntry, HistoryEntry>(
              db.history,
              () => db.history.toCollection().primaryKeys(),
              snap.history.requests.map((h) => ({
                id: h.id,
                source: h,
                row: () => (h.timestamp ? h : { ...h, timestamp: historyTimestamp(h) }),
              })),
              this.historyRows,
            )
          : null;
        for (const plan of [collections, environments, tabs, history] as (typeof plans[number] | null)[]) {
          if (plan) {
            await applyPlan(plan);
            plans.push(plan);
          }
        }
        report.put.collections = idsOf(collections);
        report.put.environments = idsOf(environments);
        report.put.tabs = idsOf(tabs);
        report.put.history = idsOf(history);
        report.deleted.collections = collections?.deleteIds ?? [];
        report.deleted.environments = environments?.deleteIds ?? [];
        report.deleted.tabs = tabs?.deleteIds ?? [];
        report.deleted.history = history?.deleteIds ?? [];
        if (workspacesChanged) {
          report.put.workspaces = await this.writeWorkspaceRows(snap, W);
        }
      },
    );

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
      .map((w: Workspace) => workspaceRowFor(w, stored.get(w.id), w.id === W ? active : null))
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

