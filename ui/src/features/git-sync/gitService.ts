// The one sync manager of the page, bound to the store.
import { getStore, updateWorkspaceGitConfig } from '../../store';
import type { AppStore } from '../../store/store';
import { GitSyncManager } from './gitSyncManager';
import { importFromDisk } from './importFromDisk';

let manager: GitSyncManager | null = null;
let boundTo: AppStore | null = null;

/** The workspace's own collections go to its folder; no workspace writes into another's. */
export function gitSyncManager(store: AppStore = getStore()): GitSyncManager {
  if (manager && boundTo === store) return manager;
  boundTo = store;
  manager = new GitSyncManager({
    workspace: () => {
      const s = store.getState();
      return s.workspaces.list.find((w) => w.id === s.workspaces.activeId);
    },
    collections: () => {
      const s = store.getState();
      const id = s.workspaces.activeId;
      return s.collections.collections.filter((c) => (c.workspaceId || id) === id);
    },
    environments: () => store.getState().environments.environments,
    setGitConfig: (config) => store.dispatch(updateWorkspaceGitConfig({ id: store.getState().workspaces.activeId, config })),
    importNewer: async (folder) => {
      await importFromDisk(store, folder);
    },
  });
  return manager;
}
