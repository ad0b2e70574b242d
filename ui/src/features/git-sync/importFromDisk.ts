// Reads the sync folder back into the program. What is missing is added (whole collections, and
// requests and folders a known collection lacks); a record the folder holds in another form replaces
// the program's one only when the folder's is newer. A file without its own `updatedAt` counts as
// written at the time of the export that wrote the folder (the manifest's `lastSync`), so a
// teammate's pulled change wins over a record not edited since, and a later local edit stays.
// The actions are marked as coming from disk so they start no export that would undo the pull.
import type { Collection, Environment, Folder, Request } from '../../model/types';
import type { AppStore } from '../../store/store';
import { addEnvironment, replaceCollectionsState, updateEnvironment, updateWorkspaceGitConfig } from '../../store';
import { mergeGitConfig } from '../../model/defaults';
import { DEFAULT_WORKSPACE_ID, newId } from '../../model/ids';
import { fromDisk } from './autoExport';
import { gitListDir, gitReadFile, gitReadFiles, gitScanDir } from './gitNative';
import { joinPath } from './safeNames';
import { canonical, collectionHead, MANIFEST_VERSION, withoutUpdatedAt } from './layout';
import { redactEnvironment, redactRequest } from './redact';
import { keepLocalSecrets, legacyTime, mergeLegacyRecords } from './importMerge';
import { followMoves } from './importMoves';

export interface ImportCounters {
  collectionsAdded: number;
  collectionsUpdated: number;
  requestsAdded: number;
  requestsUpdated: number;
  environmentsAdded: number;
  environmentsUpdated: number;
  foldersAdded?: number;
  foldersRenamed?: number;
  requestsMoved?: number;
}

type Json = Record<string, unknown>;

const asObject = (text: string): Json | null => {
  try {
    const v = JSON.parse(text);
    return v && typeof v === 'object' && !Array.isArray(v) ? v : null;
  } catch {
    return null;
  }
};

/** How the import sees the sync folder: the names in a folder and JSON files, by paths relative to it. */
interface FolderView {
  list(rel: string): Promise<string[]>;
  json(rel: string): Promise<Json | null>;
}

/** Every question goes to disk: for a folder that cannot be scanned. */
function liveView(root: string): FolderView {
  return {
    list: (rel) => gitListDir(joinPath(root, rel)),
    json: async (rel) => {
      try {
        return asObject(await gitReadFile(joinPath(root, rel)));
      } catch {
        return null;
      }
    },
  };
}

/**
 * One scan and a few batch reads up front (the manifest and every record file), instead of a call
 * per folder and per file. Links are not part of it: nothing outside the folder is read.
 */
async function scannedView(root: string): Promise<FolderView | null> {
  const scan = await gitScanDir(root);
  if (!scan) return null;
  const children = new Map<string, string[]>();
  for (const { rel } of scan) {
    const parts = rel.split('/');
    for (let i = 0; i < parts.length; i++) {
      const dir = parts.slice(0, i).join('/');
      const names = children.get(dir) ?? children.set(dir, []).get(dir)!;
      if (names[names.length - 1] !== parts[i] && !names.includes(parts[i])) names.push(parts[i]);
    }
  }
  const records = scan.map((f) => f.rel).filter((rel) => rel === 'manifest.json' || (rel.endsWith('.json') && (rel.startsWith('collections/') || rel.startsWith('environments/'))));
  let texts: (string | null)[];
  try {
    texts = await gitReadFiles(root, records);
  } catch {
    return null;
  }
  const read = new Map(records.map((rel, i) => [rel, texts[i]] as const));
  const present = new Set(scan.map((f) => f.rel));
  const live = liveView(root);
  return {
    list: async (rel) => children.get(rel) ?? [],
    json: async (rel) => {
      if (read.has(rel)) {
        const text = read.get(rel);
        return text == null ? null : asObject(text);
      }
      return present.has(rel) ? live.json(rel) : null;
    },
  };
}

/** A folder record's own time in the sync folder, when its file carries one. */
const folderTimes = new WeakMap<Folder, number>();

async function readDir(view: FolderView, path: string): Promise<{ requests: Request[]; folders: Folder[] }> {
  const requests: Request[] = [];
  const folders: Folder[] = [];
  for (const name of await view.list(path)) {
    if (name.endsWith('.json')) {
      if (name === 'collection.json' || name === 'folder.json') continue;
      const r = await view.json(`${path}/${name}`);
      if (r && typeof r.id === 'string') requests.push(r as unknown as Request);
    } else {
      const head = await view.json(`${path}/${name}/folder.json`);
      if (!head || typeof head.id !== 'string') continue;
      const inner = await readDir(view, `${path}/${name}`);
      const folder: Folder = { id: head.id, name: String(head.name ?? ''), requests: inner.requests, folders: inner.folders };
      if (typeof head.updatedAt === 'number') folderTimes.set(folder, head.updatedAt);
      folders.push(folder);
    }
  }
  return { requests, folders };
}

type Contents = { requests: Request[]; folders: Folder[] };

interface MergeRun {
  counters: ImportCounters;
  /** Every request and folder id the collection held before, at any depth. */
  known: Set<string>;
  fileTime: number;
  /** The collection's own last change. */
  localCollectionTime: number;
  /** The last sync: a record with no time of its own counts as unchanged since then. */
  since: number;
  /** Folders that took the folder's name. */
  renamed: number;
}

const timeOf = (v: { updatedAt?: unknown } | undefined, fallback: number) => (typeof v?.updatedAt === 'number' ? v.updatedAt : fallback);

const folderTime = (f: Folder, fallback: number) => folderTimes.get(f) ?? fallback;

function collectIds(c: Contents, into: Set<string>) {
  for (const r of c.requests ?? []) into.add(r.id);
  for (const f of c.folders ?? []) {
    into.add(f.id);
    collectIds(f, into);
  }
}

/** The request from the folder when it is newer and says something else; local secrets are kept. */
function newerRequest(local: Request, file: Request, run: MergeRun): Request | null {
  const fileRec = withoutUpdatedAt(file);
  if (canonical(withoutUpdatedAt(redactRequest(local))) === canonical(fileRec)) return null;
  if (timeOf(file, run.fileTime) <= timeOf(local, run.since)) return null;
  const next = keepLocalSecrets(fileRec, local, redactRequest(local)) as Request;
  if (local.updatedAt !== undefined) next.updatedAt = local.updatedAt;
  return next;
}

/** Lays `from` (the folder's) over `into` (the program's) at any depth. */
function mergeContents(into: Contents, from: Contents, run: MergeRun): Contents {
  const requests = (into.requests ?? []).map((r) => {
    const other = from.requests.find((o) => o.id === r.id);
    const next = other && newerRequest(r, other, run);
    if (!next) return r;
    run.counters.requestsUpdated++;
    return next;
  });
  for (const r of from.requests) {
    if (run.known.has(r.id)) continue;
    requests.push(r);
    run.known.add(r.id);
    run.counters.requestsAdded++;
  }
  const folders: Folder[] = (into.folders ?? []).map((f): Folder => {
    const other = from.folders.find((o) => o.id === f.id);
    if (!other) return f;
    // Folders carry no time in the program: the folder's record is newer when written after the last sync.
    const rename = other.name !== f.name && folderTime(other, run.fileTime) > run.since;
    if (rename) run.renamed++;
    return { ...f, name: rename ? other.name : f.name, ...mergeContents(f, other, run) };
  });
  for (const f of from.folders) {
    if (run.known.has(f.id)) continue;
    run.known.add(f.id);
    run.counters.foldersAdded = (run.counters.foldersAdded ?? 0) + 1;
    // What the program holds elsewhere (kept there, its copy newer) is not added a second time. The
    // folder counts as one addition, whatever it holds.
    const counted = { ...run.counters };
    folders.push({ ...f, ...mergeContents({ requests: [], folders: [] }, f, run) });
    run.counters.requestsAdded = counted.requestsAdded;
    run.counters.foldersAdded = counted.foldersAdded;
  }
  return { requests, folders };
}

const changesOf = (run: MergeRun) => run.counters.requestsUpdated + run.counters.requestsAdded + (run.counters.foldersAdded ?? 0) + run.renamed;

/** The collection's own fields from `collection.json`, when newer; requests and folders are merged apart. */
function mergeCollection(local: Collection, head: Json, body: Contents, run: MergeRun): Collection {
  const before = changesOf(run);
  const contents = mergeContents(local, body, run);
  let out: Collection = { ...local, ...contents };
  const fileHead = withoutUpdatedAt({ ...head, workspaceId: local.workspaceId });
  const localHead = collectionHead(local);
  if (canonical(localHead) !== canonical(fileHead) && timeOf(head, run.fileTime) > run.localCollectionTime) {
    const merged = keepLocalSecrets(fileHead, local, localHead) as Json;
    out = { ...out, ...merged, id: local.id, workspaceId: local.workspaceId } as Collection;
    run.counters.collectionsUpdated++;
  } else if (changesOf(run) === before) {
    return local;
  }
  return out;
}

async function importCurrentLayout(store: AppStore, view: FolderView, manifest: Json, counters: ImportCounters, since: number) {
  const state = store.getState();
  const workspaceId = state.workspaces.activeId || DEFAULT_WORKSPACE_ID;
  const fileTime = typeof manifest.lastSync === 'number' ? manifest.lastSync : 0;
  const wanted = new Set(Array.isArray(manifest.collections) ? (manifest.collections as { id?: string }[]).map((c) => c?.id) : []);
  const disk: { head: Json & { id: string }; body: Contents }[] = [];
  for (const dir of await view.list('collections')) {
    try {
      const head = await view.json(`collections/${dir}/collection.json`);
      if (!head || typeof head.id !== 'string' || !wanted.has(head.id) || disk.some((d) => d.head.id === head.id)) continue;
      disk.push({ head: head as Json & { id: string }, body: await readDir(view, `collections/${dir}`) });
    } catch (e) {
      console.error(`Failed to import collection ${dir}:`, e);
    }
  }
  const before = state.collections.collections;
  let collections = [...before];
  for (const { head } of disk) {
    if (collections.some((c) => c.id === head.id)) continue;
    // The folder belongs to the active workspace: what it holds is shown (and exported) there. It
    // starts empty and the merge fills it, so what moved into it from another collection moves.
    collections.push({ ...(withoutUpdatedAt(head) as unknown as Collection), workspaceId, requests: [], folders: [] });
    counters.collectionsAdded++;
  }
  // Requests and folders found under another parent in the folder move there first.
  const onDisk = new Set(disk.map((d) => d.head.id));
  const inScope = (c: Collection) => onDisk.has(c.id) || (c.workspaceId || workspaceId) === workspaceId;
  const follows = (node: Request | Folder, isFolder: boolean) => (isFolder ? folderTime(node as Folder, fileTime) : timeOf(node as Request, fileTime)) > since;
  const moves = followMoves(collections.filter(inScope), disk.map((d) => ({ id: d.head.id, ...d.body })), follows);
  const movedTo = new Map(moves.collections.map((c) => [c.id, c]));
  collections = collections.map((c) => (inScope(c) ? movedTo.get(c.id)! : c));
  counters.requestsMoved = moves.moved;
  counters.foldersAdded = (counters.foldersAdded ?? 0) + moves.foldersMade;
  const known = new Set<string>();
  for (const c of collections) if (inScope(c)) collectIds(c, known);
  for (const { head, body } of disk) {
    try {
      const at = collections.findIndex((c) => c.id === head.id);
      const local = collections[at];
      const run: MergeRun = { counters, known, fileTime, localCollectionTime: timeOf(local, since), since, renamed: 0 };
      const counted = { ...counters };
      const next = mergeCollection(local, head, body, run);
      // A new collection counts as one addition, whatever it holds.
      if (!before.includes(local)) Object.assign(counters, { requestsAdded: counted.requestsAdded, foldersAdded: counted.foldersAdded, requestsUpdated: counted.requestsUpdated });
      counters.foldersRenamed = (counters.foldersRenamed ?? 0) + run.renamed;
      if (next !== local) collections = collections.map((c, i) => (i === at ? next : c));
    } catch (e) {
      console.error(`Failed to import collection ${String(head.id)}:`, e);
    }
  }
  const changed = collections.length !== before.length || collections.some((c, i) => c !== before[i]);
  if (changed) store.dispatch(fromDisk(replaceCollectionsState({ ...state.collections, collections })));

  const listed = () => store.getState().environments.environments.filter((e) => !e.workspaceId || e.workspaceId === workspaceId);
  const wantedEnvs = new Set(Array.isArray(manifest.environments) ? (manifest.environments as { id?: string }[]).map((e) => e?.id) : []);
  for (const name of await view.list('environments')) {
    if (!name.endsWith('.json')) continue;
    try {
      const file = await view.json(`environments/${name}`);
      if (!file || typeof file.id !== 'string' || !wantedEnvs.has(file.id)) continue;
      const env = { ...(withoutUpdatedAt(file) as unknown as Environment), variables: Array.isArray(file.variables) ? (file.variables as Environment['variables']) : [], workspaceId };
      const local = listed().find((e) => e.id === env.id);
      if (!local) {
        // Held by another workspace here: adding it under a new id would rename it in the folder.
        if (store.getState().environments.environments.some((e) => e.id === env.id)) {
          console.error(`Failed to import environment ${name}: its id belongs to another workspace`);
          continue;
        }
        store.dispatch(fromDisk(addEnvironment(env)));
        counters.environmentsAdded++;
        continue;
      }
      const localRedacted = withoutUpdatedAt(redactEnvironment(local));
      if (canonical({ ...localRedacted, workspaceId }) === canonical(env)) continue;
      if (timeOf(file, fileTime) <= timeOf(local as { updatedAt?: unknown }, since)) continue;
      const next = keepLocalSecrets(env, local, localRedacted) as Environment;
      store.dispatch(fromDisk(updateEnvironment({ ...next, workspaceId: local.workspaceId || workspaceId })));
      counters.environmentsUpdated++;
    } catch (e) {
      console.error(`Failed to import environment ${name}:`, e);
    }
  }
}

/** The old two-file layout: `collections.json` and `environments.json`, merged record by record. */
async function importLegacyLayout(store: AppStore, view: FolderView, counters: ImportCounters) {
  const state = store.getState();
  const workspaceId = state.workspaces.activeId || DEFAULT_WORKSPACE_ID;
  try {
    const file = await view.json('collections.json');
    const records = Array.isArray(file?.collections) ? (file!.collections as Json[]).filter((r) => r && typeof r === 'object') : [];
    if (records.length) {
      const merged = mergeLegacyRecords(state.collections.collections as unknown as Json[], records);
      const collections = merged.records.map((r) => {
        const c = r as unknown as Collection;
        if (typeof c.workspaceId === 'string' && c.id) return c;
        return { ...c, requests: c.requests ?? [], folders: c.folders ?? [], id: c.id || newId(), workspaceId: typeof c.workspaceId === 'string' ? c.workspaceId : DEFAULT_WORKSPACE_ID };
      });
      counters.collectionsAdded += merged.added;
      counters.collectionsUpdated += merged.updated;
      if (merged.added || merged.updated) store.dispatch(fromDisk(replaceCollectionsState({ ...state.collections, collections })));
    }
  } catch (e) {
    console.error('Failed to merge/import collections:', e);
  }
  try {
    const file = await view.json('environments.json');
    const records = Array.isArray(file?.environments) ? (file!.environments as Json[]).filter((r) => r && typeof r === 'object') : [];
    const stored = store.getState().environments.environments;
    for (const r of records) {
      const id = typeof r.id === 'string' || typeof r.id === 'number' ? String(r.id) : '';
      const local = id ? stored.find((e) => e.id === id) : stored.find((e) => canonical(e) === canonical(r));
      const env = { ...(r as unknown as Environment), variables: Array.isArray(r.variables) ? (r.variables as Environment['variables']) : [], id: id || newId(), name: String(r.name ?? 'Imported Environment') } as Environment;
      if (!local) {
        store.dispatch(fromDisk(addEnvironment({ ...env, workspaceId: env.workspaceId || workspaceId })));
        counters.environmentsAdded++;
      } else {
        const a = legacyTime(local as unknown as Json);
        const b = legacyTime(r);
        if (a !== null && b !== null && b > a) {
          store.dispatch(fromDisk(updateEnvironment({ ...local, ...env, id: local.id })));
          counters.environmentsUpdated++;
        }
      }
    }
  } catch (e) {
    console.error('Failed to merge/import environments:', e);
  }
}

/** Reads the folder into the store; the folder's export time becomes the workspace's last sync. */
export async function importFromDisk(store: AppStore, folder: string): Promise<ImportCounters> {
  const counters: ImportCounters = { collectionsAdded: 0, collectionsUpdated: 0, requestsAdded: 0, requestsUpdated: 0, environmentsAdded: 0, environmentsUpdated: 0 };
  try {
    const view = (await scannedView(folder)) ?? liveView(folder);
    const manifest = await view.json('manifest.json');
    const state = store.getState();
    const ws = state.workspaces.list.find((w) => w.id === state.workspaces.activeId);
    const since = mergeGitConfig(ws?.gitConfig, {}).lastSync || 0;
    if (manifest?.version === MANIFEST_VERSION) await importCurrentLayout(store, view, manifest, counters, since);
    else if (manifest || (await view.json('collections.json')) || (await view.json('environments.json'))) await importLegacyLayout(store, view, counters);
    else throw new Error('No readable manifest.json in the sync folder');
    // The program now holds what that export wrote: the next focus asks again only after a newer one.
    const diskTime = typeof manifest?.lastSync === 'number' ? manifest.lastSync : null;
    if (ws && diskTime !== null && diskTime > since) store.dispatch(updateWorkspaceGitConfig({ id: ws.id, config: { lastSync: diskTime } }));
    return counters;
  } catch (e) {
    console.error('Error importing data from files:', e);
    throw e;
  }
}
