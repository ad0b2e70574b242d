import type { Collection, Environment, HistoryEntry } from '../model/types';
import { DEFAULT_WORKSPACE_ID, DEFAULT_WORKSPACE_NAME, historyIdTime } from '../model/ids';
import { buildSampleCollection, buildSampleEnvironments } from '../model/seed';
import { DEFAULT_EDITOR_FONT_FAMILY, DEFAULT_EDITOR_FONT_SIZE } from '../model/defaults';
import { DEFAULT_MAX_REDIRECTS, initialSettingsState, type SettingsState } from '../store/slices/settingsSlice';
import type { EnvironmentsState } from '../store/slices/environmentsSlice';
import type { Tab, TabsState } from '../store/slices/tabsSlice';
import type { VaultSecretRecord, VaultState } from '../store/slices/vaultSlice';
import type { RootState } from '../store/rootReducer';
import type { TolvekDatabase, SettingsRow, TabRow, WorkspaceRow } from './db';
import { readBodyBlobs } from './bodyBlobs';
import { LS_VAULT_KEY_HASH, LS_VAULT_SECRET_KEYS, SETTINGS_ROW_ID } from './constants';
import { stripCollection, stripRequest } from './legacy';
import { orderedWorkspaceRows, workspaceFromRow } from './rows';

export interface StorageLike {
  getItem(key: string): string | null;
}

export interface RowRef {
  id: string;
  workspaceId?: string;
}

/** Rows read unchanged; the writer treats them as already written. */
export interface LoadedRows {
  workspaceId: string;
  collections: Collection[];
  environments: Environment[];
  tabs: Tab[];
  history: HistoryEntry[];
  /** Every row read, as stored: the writer's record of what the database holds. */
  read: {
    /** True when the collection rows of every workspace were read, not only the workspace's own. */
    allCollections: boolean;
    collections: RowRef[];
    environments: RowRef[];
    tabs: RowRef[];
    history: RowRef[];
  };
  /** Large tab bodies read back from their stored Blobs, with that stored form (by tab id). */
  bodies?: { tabId: string; body: unknown; stored: unknown }[];
}

/** A first start's settings: the defaults (a copy of their own, shared with no store), with the dark theme. */
const FIRST_START_STATE: Readonly<SettingsState> = Object.freeze({ ...structuredClone(initialSettingsState), theme: 'dark' });

/** What the settings row of a first start leaves out; loading gives a row without them their defaults. */
const NOT_IN_FIRST_START_ROW = ['showHistoryTimestamp', 'followRedirectsDefault', 'maxRedirectsDefault'] as const;

/** The settings row a first start writes. */
export const FIRST_START_SETTINGS: Readonly<Partial<SettingsState>> = Object.freeze(
  Object.fromEntries(
    Object.entries(FIRST_START_STATE).filter(([k]) => !(NOT_IN_FIRST_START_ROW as readonly string[]).includes(k)),
  ) as Partial<SettingsState>,
);

const historyTime = (e: HistoryEntry): number => {
  const t = e.timestamp ? Date.parse(e.timestamp) : NaN;
  return Number.isFinite(t) ? t : (historyIdTime(e.id) ?? 0);
};

/**
 * Every row of a table or index range, read with a cursor: in WebKit a cursor hands large rows over much
 * faster than one getAll of them.
 */
async function readRows<T>(collection: { each(fn: (row: T) => void): Promise<unknown> }): Promise<T[]> {
  const out: T[] = [];
  await collection.each((row) => {
    out.push(row);
  });
  return out;
}

export async function readEnvironmentRows(db: TolvekDatabase, workspaceId: string): Promise<Environment[]> {
  const own = await db.environments.where('workspaceId').equals(workspaceId).toArray();
  if (own.length) return own;
  return db.environments.filter((e) => !e.workspaceId).toArray();
}

const byId = (a: { id: string }, b: { id: string }) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

export async function readTabRows(db: TolvekDatabase, workspaceId: string): Promise<TabRow[]> {
  const rows = await readRows<TabRow>(db.tabs.where('workspaceId').equals(workspaceId));
  return rows.sort(byId);
}

const newestFirst = (rows: HistoryEntry[]) => rows.sort((a, b) => historyTime(b) - historyTime(a));

export async function readHistoryRows(db: TolvekDatabase): Promise<HistoryEntry[]> {
  return newestFirst(await db.history.toArray());
}

function cleanTab(tab: TabRow): TabRow {
  const request = stripRequest(tab.request);
  // A send cannot survive a reload: a tab stored mid-send comes back idle.
  if (request === tab.request && !tab.loading) return tab;
  return { ...tab, request, loading: false };
}

export function environmentsStateFrom(
  rows: Environment[],
  wsRow: WorkspaceRow | undefined,
  globalVariables: EnvironmentsState['globalVariables'] = [],
): EnvironmentsState {
  const wanted = wsRow?.activeEnvironmentId;
  const activeEnvironmentId = rows.some((e) => e.id === wanted) ? (wanted as string) : (rows[0]?.id ?? null);
  return { environments: rows, activeEnvironmentId, globalVariables };
}

export function tabsStateFrom(rows: Tab[], wsRow: WorkspaceRow | undefined): TabsState {
  const tabsById: Record<string, Tab> = {};
  for (const t of rows) tabsById[t.id] = t;
  const tabOrder = rows.map((t) => t.id);
  const wanted = wsRow?.activeTabId;
  const activeTabId = wanted && tabsById[wanted] ? wanted : (tabOrder[0] ?? null);
  return { tabsById, tabOrder, activeTabId, previewTabId: null };
}

/** Legacy clean-up over rows; `untouched` lists the rows that came through unchanged. */
function clean<T>(rows: T[], fn: (row: T) => T): { rows: T[]; untouched: T[] } {
  const untouched: T[] = [];
  const out = rows.map((r) => {
    const c = fn(r);
    if (c === r) untouched.push(r);
    return c;
  });
  return { rows: out, untouched };
}

export interface WorkspaceSlices {
  workspaceRow: WorkspaceRow | undefined;
  collections: Collection[];
  environments: EnvironmentsState;
  tabs: TabsState;
  history: HistoryEntry[];
  unchanged: LoadedRows;
}

/** The stored slices of one workspace (its own collections only), as a switch loads them. */
export async function readWorkspaceSlices(
  db: TolvekDatabase,
  workspaceId: string,
  globalVariables: EnvironmentsState['globalVariables'],
): Promise<WorkspaceSlices> {
  const read = await db.transaction('r', [db.collections, db.environments, db.tabs, db.history, db.workspaces], async () => {
    // All requests at once: the database works through them while the page takes the answers.
    const [workspaceRow, collectionRows, environmentRows, tabRows, historyRows] = await Promise.all([
      db.workspaces.get(workspaceId),
      readRows<Collection>(db.collections.where('workspaceId').equals(workspaceId)),
      readEnvironmentRows(db, workspaceId),
      readTabRows(db, workspaceId),
      readHistoryRows(db),
    ]);
    return { workspaceId, workspaceRow, collectionRows, allCollections: false, environmentRows, tabRows, historyRows };
  });
  const bodies = await readTabBodies(read.tabRows);
  return withBodies(assemble(read, globalVariables), bodies);
}

/** Large bodies come back from their Blobs after the read transaction (a Blob read is not a database request). */
async function readTabBodies(rows: TabRow[]): Promise<NonNullable<LoadedRows['bodies']>> {
  const bodies: NonNullable<LoadedRows['bodies']> = [];
  await readBodyBlobs(rows, (tabId, body, stored) => bodies.push({ tabId, body, stored }));
  return bodies;
}

function withBodies(slices: WorkspaceSlices, bodies: NonNullable<LoadedRows['bodies']>): WorkspaceSlices {
  slices.unchanged.bodies = bodies;
  return slices;
}

interface ReadRows {
  workspaceId: string;
  workspaceRow: WorkspaceRow | undefined;
  collectionRows: Collection[];
  allCollections: boolean;
  environmentRows: Environment[];
  tabRows: TabRow[];
  historyRows: HistoryEntry[];
}

const refs = (rows: RowRef[]): RowRef[] => rows.map((r) => ({ id: r.id, workspaceId: r.workspaceId }));

function assemble(read: ReadRows, globalVariables: EnvironmentsState['globalVariables']): WorkspaceSlices {
  const { workspaceId, workspaceRow, environmentRows: envRows } = read;
  const collections = clean(read.collectionRows, stripCollection);
  const tabs = clean(read.tabRows, cleanTab);
  const history = clean(read.historyRows, (h) => stripRequest(h));
  return {
    workspaceRow,
    collections: collections.rows,
    environments: environmentsStateFrom(envRows, workspaceRow, globalVariables),
    tabs: tabsStateFrom(tabs.rows, workspaceRow),
    history: history.rows,
    unchanged: {
      workspaceId,
      // Rows without their workspace stamp still have to be written once.
      collections: collections.untouched.filter((c) => !!c.workspaceId),
      environments: envRows.filter((e) => !!e.workspaceId),
      tabs: tabs.untouched,
      history: history.untouched.filter((h) => !!h.timestamp),
      read: {
        allCollections: read.allCollections,
        collections: refs(read.collectionRows),
        environments: refs(envRows),
        tabs: refs(read.tabRows),
        history: refs(read.historyRows),
      },
    },
  };
}

const BOOLEAN_SETTINGS = [
  'alwaysDiscardUnsavedOnClose',
  'useKeychainStore',
  'sendNoCacheHeader',
  'sendUuidTokenHeader',
  'enableTraceLogging',
  'redactSensitiveHeaders',
  'showHistoryTimestamp',
  'followRedirectsDefault',
  'sslVerificationEnabled',
] as const;

const wholeAtLeast = (v: unknown, min: number, fallback: number) =>
  typeof v === 'number' && Number.isFinite(v) && v >= min ? Math.floor(v) : fallback;

/** The stored settings with every value of the wrong kind (or an unknown choice) back at its default. */
function normalizeSettings(row: SettingsRow | undefined): SettingsState {
  const base: Record<string, unknown> = row ? { ...row } : { ...FIRST_START_STATE };
  for (const k of ['id', 'lastActiveWorkspaceId', 'cookieJar', 'vault']) delete base[k];
  const s = base as unknown as SettingsState;
  const d = initialSettingsState;
  if (typeof s.theme !== 'string' || !s.theme) s.theme = d.theme;
  for (const k of ['systemLightTheme', 'systemDarkTheme'] as const) if (s[k] !== undefined && typeof s[k] !== 'string') delete s[k];
  s.requestTimeout = wholeAtLeast(s.requestTimeout, 0, d.requestTimeout);
  if (s.responseLayout !== 'vertical' && s.responseLayout !== 'horizontal') s.responseLayout = d.responseLayout;
  if (typeof s.sidebarActiveTab !== 'string' || !s.sidebarActiveTab) s.sidebarActiveTab = d.sidebarActiveTab;
  if (!s.sidebarOpenSections || typeof s.sidebarOpenSections !== 'object' || Array.isArray(s.sidebarOpenSections))
    s.sidebarOpenSections = { ...d.sidebarOpenSections };
  for (const k of BOOLEAN_SETTINGS) if (typeof s[k] !== 'boolean') s[k] = d[k];
  if (s.redactMode !== 'mask' && s.redactMode !== 'hash') s.redactMode = d.redactMode;
  s.maxRedirectsDefault = wholeAtLeast(s.maxRedirectsDefault, 0, DEFAULT_MAX_REDIRECTS);
  if (typeof s.editorFontFamily !== 'string' || !s.editorFontFamily) s.editorFontFamily = DEFAULT_EDITOR_FONT_FAMILY;
  s.editorFontSize = wholeAtLeast(s.editorFontSize, 1, DEFAULT_EDITOR_FONT_SIZE);
  if (!Array.isArray(s.clientCertificates)) s.clientCertificates = [];
  return s;
}

function readStorage(storage: StorageLike | null | undefined, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function vaultStateFrom(row: SettingsRow | undefined, storage: StorageLike | null | undefined): VaultState {
  const stored = row?.vault ?? null;
  let secrets: VaultSecretRecord[] = [];
  if (Array.isArray(stored?.secrets) && stored.secrets.length > 0) {
    secrets = stored.secrets;
  } else {
    try {
      const parsed = JSON.parse(readStorage(storage, LS_VAULT_SECRET_KEYS) ?? '[]');
      if (Array.isArray(parsed)) secrets = parsed;
    } catch {
      secrets = [];
    }
  }
  return {
    isUnlocked: false,
    hasVault: stored?.hasVault === true,
    vaultKeyStored: stored?.vaultKeyStored === true,
    vaultKeyHash: readStorage(storage, LS_VAULT_KEY_HASH),
    secrets,
  };
}

export type PreloadedState = Pick<
  RootState,
  'collections' | 'environments' | 'settings' | 'tabs' | 'history' | 'workspaces' | 'cookieJar' | 'vault'
>;

export interface InitialLoad {
  state: PreloadedState;
  unchanged: LoadedRows;
}

function activeWorkspaceOf(settingsRow: SettingsRow | undefined, workspaceRows: WorkspaceRow[]): string {
  const wanted = settingsRow?.lastActiveWorkspaceId;
  return workspaceRows.some((w) => w.id === wanted) ? (wanted as string) : (workspaceRows[0]?.id ?? DEFAULT_WORKSPACE_ID);
}

/** One read-only transaction for everything start-up reads; the reads that need the workspace follow its row. */
async function readEverything(db: TolvekDatabase) {
  return db.transaction('r', [db.settings, db.workspaces, db.collections, db.environments, db.tabs, db.history], async () => {
    const head = Promise.all([db.settings.get(SETTINGS_ROW_ID), db.workspaces.toArray().then(orderedWorkspaceRows)]);
    const collectionRows = readRows<Collection>(db.collections.toCollection());
    const environmentCount = db.environments.count();
    const historyRows = readHistoryRows(db);
    const [settingsRow, workspaceRows] = await head;
    const activeId = activeWorkspaceOf(settingsRow, workspaceRows);
    const [environmentRows, tabRows] = await Promise.all([readEnvironmentRows(db, activeId), readTabRows(db, activeId)]);
    return {
      settingsRow,
      workspaceRows,
      activeId,
      collectionRows: await collectionRows,
      environmentCount: await environmentCount,
      environmentRows,
      tabRows,
      historyRows: await historyRows,
    };
  });
}

/** Start-up: reads (and on a first start seeds) the database and builds the state the store starts from. */
export async function loadInitialState(db: TolvekDatabase, storage: StorageLike | null | undefined): Promise<InitialLoad> {
  let read = await readEverything(db);
  let settingsRow = read.settingsRow;
  const noWorkspace = read.workspaceRows.length === 0;
  const empty = read.collectionRows.length === 0 && read.environmentCount === 0;
  if (noWorkspace || empty) {
    // A first start (or a database without workspaces): write what is missing, then read again.
    if (noWorkspace) {
      await db.workspaces.put({
        id: DEFAULT_WORKSPACE_ID,
        name: DEFAULT_WORKSPACE_NAME,
        description: null,
        locked: false,
        gitConfig: null,
      });
    }
    const workspaceRows = noWorkspace ? await db.workspaces.toArray() : read.workspaceRows;
    const activeId = activeWorkspaceOf(settingsRow, workspaceRows);
    await db.transaction('rw', [db.collections, db.environments, db.settings], async () => {
      if ((await db.collections.count()) > 0 || (await db.environments.count()) > 0) return;
      await db.collections.put(buildSampleCollection(activeId));
      await db.environments.bulkPut(buildSampleEnvironments());
      if (!settingsRow) {
        settingsRow = { ...FIRST_START_SETTINGS, id: SETTINGS_ROW_ID } as SettingsRow;
        await db.settings.put(settingsRow);
      }
    });
    read = await readEverything(db);
  }

  const activeId = read.activeId;
  const bodies = await readTabBodies(read.tabRows);
  const slices = assemble(
    {
      workspaceId: activeId,
      workspaceRow: read.workspaceRows.find((w) => w.id === activeId),
      collectionRows: read.collectionRows,
      allCollections: true,
      environmentRows: read.environmentRows,
      tabRows: read.tabRows,
      historyRows: read.historyRows,
    },
    [],
  );

  const state: PreloadedState = {
    collections: { collections: slices.collections },
    environments: slices.environments,
    settings: normalizeSettings(settingsRow),
    tabs: slices.tabs,
    history: { requests: slices.history },
    workspaces: { list: read.workspaceRows.map(workspaceFromRow), activeId },
    cookieJar: { jarJSON: settingsRow?.cookieJar ?? null },
    vault: vaultStateFrom(settingsRow, storage),
  };
  return { state, unchanged: { ...slices.unchanged, bodies } };
}
