// Exports to the sync folder after changes (debounced) or on the chosen interval.
import type { GitConfig, SyncInterval, Workspace } from '../../model/types';
import { mergeGitConfig } from '../../model/defaults';

export const EXPORT_DELAY_MS = 1000;
export const INTERVAL_MS: Record<Exclude<SyncInterval, 'change'>, number> = { '5m': 300_000, '10m': 600_000, '30m': 1_800_000 };

export const EXPORTING_ACTIONS = new Set([
  'collections/importCollection',
  'collections/deleteCollection',
  'collections/updateCollection',
  'collections/renameCollection',
  'collections/toggleCollectionFavorite',
  'collections/moveCollectionToWorkspace',
  'collections/replaceCollectionsState',
  'collections/addRequestToCollection',
  'collections/addRequestToFolder',
  'collections/addFolderTreeToCollection',
  'collections/updateRequestInCollection',
  'collections/deleteRequest',
  'collections/renameRequest',
  'collections/duplicateRequest',
  'collections/moveRequestToFolder',
  'collections/moveRequestToCollectionRoot',
  'collections/moveRequest',
  'collections/addFolder',
  'collections/deleteFolder',
  'collections/renameFolder',
  'collections/moveFolder',
  'collections/saveResponseExample',
  'collections/deleteResponseExample',
  'collections/renameResponseExample',
  'environments/addEnvironment',
  'environments/deleteEnvironment',
  'environments/updateEnvironment',
  'workspaces/addWorkspace',
  'workspaces/deleteWorkspace',
  'workspaces/renameWorkspace',
]);

/** Marks actions dispatched by an import from disk: they start no export, so pulled files survive. */
export function fromDisk<A extends object>(action: A): A {
  return Object.assign(action, { meta: { ...((action as { meta?: object }).meta ?? {}), fromDisk: true } });
}

type State = { workspaces: { list: Workspace[]; activeId: string } };

/** The middleware's handler: a pending export at most, and one interval timer. */
export function createAutoExport(run: () => void) {
  let pending: ReturnType<typeof setTimeout> | null = null;
  let timer: ReturnType<typeof setInterval> | null = null;
  let timerInterval: SyncInterval | null = null;
  const stopTimer = () => {
    if (timer) clearInterval(timer);
    timer = null;
    timerInterval = null;
  };
  const stopAll = () => {
    stopTimer();
    if (pending) clearTimeout(pending);
    pending = null;
  };
  const handle = (action: unknown, api: { getState: () => unknown }) => {
    const s = api.getState() as State;
    const ws = s.workspaces.list.find((w) => w.id === s.workspaces.activeId);
    const cfg: GitConfig = mergeGitConfig(ws?.gitConfig, {});
    if (!cfg.enabled) return stopAll();
    if (cfg.syncInterval === 'change') {
      stopTimer();
      const a = action as { type?: string; meta?: { fromDisk?: boolean } };
      if (a && typeof a.type === 'string' && EXPORTING_ACTIONS.has(a.type) && !a.meta?.fromDisk) {
        if (pending) clearTimeout(pending);
        pending = setTimeout(() => {
          pending = null;
          run();
        }, EXPORT_DELAY_MS);
      }
      return;
    }
    if (timerInterval !== cfg.syncInterval) {
      stopTimer();
      const ms = INTERVAL_MS[cfg.syncInterval as keyof typeof INTERVAL_MS];
      if (ms) {
        timer = setInterval(run, ms);
        timerInterval = cfg.syncInterval;
      }
    }
  };
  return { handle, stop: stopAll };
}
