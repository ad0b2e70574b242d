// Reads the sync folder back into the program. Only what is missing is added (whole collections,
// and requests and folders a known collection lacks); existing records stay as they are. The
// actions are marked as coming from disk so they start no export that would undo the pull.
import type { Collection, Environment, Folder, Request } from '../../model/types';
import type { AppStore } from '../../store/store';
import { addEnvironment, replaceCollectionsState } from '../../store';
import { fromDisk } from './autoExport';
import { gitListDir, gitReadFile } from './gitNative';
import { joinPath } from './safeNames';

export interface ImportCounters {
  collectionsAdded: number;
  collectionsUpdated: number;
  requestsAdded: number;
  requestsUpdated: number;
  environmentsAdded: number;
  environmentsUpdated: number;
  foldersAdded?: number;
}

const readJson = async (path: string): Promise<Record<string, unknown> | null> => {
  try {
    const v = JSON.parse(await gitReadFile(path));
    return v && typeof v === 'object' && !Array.isArray(v) ? v : null;
  } catch {
    return null;
  }
};

async function readDir(path: string): Promise<{ requests: Request[]; folders: Folder[] }> {
  const requests: Request[] = [];
  const folders: Folder[] = [];
  for (const name of await gitListDir(path)) {
    if (name.endsWith('.json')) {
      if (name === 'collection.json' || name === 'folder.json') continue;
      const r = await readJson(joinPath(path, name));
      if (r && typeof r.id === 'string') requests.push(r as unknown as Request);
    } else {
      const head = await readJson(joinPath(path, name, 'folder.json'));
      if (!head || typeof head.id !== 'string') continue;
      const inner = await readDir(joinPath(path, name));
      folders.push({ id: head.id, name: String(head.name ?? ''), requests: inner.requests, folders: inner.folders });
    }
  }
  return { requests, folders };
}

/** Adds to `into` the requests and folders of `from` whose ids it lacks, at any depth. */
type Contents = { requests: Request[]; folders: Folder[] };

function mergeMissing(into: Contents, from: Contents, counters: ImportCounters): Contents {
  const requests = [...(into.requests ?? [])];
  for (const r of from.requests) {
    if (!requests.some((x) => x.id === r.id)) {
      requests.push(r);
      counters.requestsAdded++;
    }
  }
  const folders: Folder[] = [...(into.folders ?? [])].map((f): Folder => {
    const other = from.folders.find((o) => o.id === f.id);
    return other ? { ...f, ...mergeMissing(f, other, counters) } : f;
  });
  for (const f of from.folders) {
    if (!folders.some((x) => x.id === f.id)) {
      folders.push(f);
      counters.foldersAdded = (counters.foldersAdded ?? 0) + 1;
    }
  }
  return { requests, folders };
}

export async function importFromDisk(store: AppStore, folder: string): Promise<ImportCounters> {
  const counters: ImportCounters = { collectionsAdded: 0, collectionsUpdated: 0, requestsAdded: 0, requestsUpdated: 0, environmentsAdded: 0, environmentsUpdated: 0 };
  const manifest = await readJson(joinPath(folder, 'manifest.json'));
  if (!manifest) throw new Error('No readable manifest.json in the sync folder');
  const state = store.getState();
  const workspaceId = state.workspaces.activeId || 'ws-default';
  let collections = [...state.collections.collections];
  const wanted = new Set(Array.isArray(manifest.collections) ? (manifest.collections as { id?: string }[]).map((c) => c?.id) : []);
  for (const dir of await gitListDir(joinPath(folder, 'collections'))) {
    try {
      const head = await readJson(joinPath(folder, 'collections', dir, 'collection.json'));
      if (!head || typeof head.id !== 'string' || !wanted.has(head.id)) continue;
      const body = await readDir(joinPath(folder, 'collections', dir));
      const at = collections.findIndex((c) => c.id === head.id);
      if (at < 0) {
        const c = { ...(head as unknown as Collection), workspaceId: typeof head.workspaceId === 'string' ? head.workspaceId : workspaceId, ...body };
        collections.push(c);
        counters.collectionsAdded++;
      } else {
        collections = collections.map((c, i) => (i === at ? { ...c, ...mergeMissing(c, body, counters) } : c));
      }
    } catch (e) {
      console.error(`Failed to import collection ${dir}:`, e);
    }
  }
  if (counters.collectionsAdded || counters.requestsAdded || counters.foldersAdded) store.dispatch(fromDisk(replaceCollectionsState({ ...state.collections, collections })));

  const ownIds = new Set(state.environments.environments.filter((e) => !e.workspaceId || e.workspaceId === workspaceId).map((e) => e.id));
  const wantedEnvs = new Set(Array.isArray(manifest.environments) ? (manifest.environments as { id?: string }[]).map((e) => e?.id) : []);
  for (const name of await gitListDir(joinPath(folder, 'environments'))) {
    if (!name.endsWith('.json')) continue;
    const env = await readJson(joinPath(folder, 'environments', name));
    if (!env || typeof env.id !== 'string' || !wantedEnvs.has(env.id) || ownIds.has(env.id)) continue;
    store.dispatch(fromDisk(addEnvironment({ ...(env as unknown as Environment), variables: Array.isArray(env.variables) ? (env.variables as Environment['variables']) : [], workspaceId })));
    ownIds.add(env.id);
    counters.environmentsAdded++;
  }
  return counters;
}
