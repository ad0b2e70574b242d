// Workspace changes that touch more than the workspaces slice.
import type { AppStore } from '../../store/store';
import { closeAllTabs, deleteCollection, deleteEnvironment, deleteWorkspace, addWorkspace, setActiveEnvironment } from '../../store';
import { closeSpecialTab } from '../tabs';
import { DEFAULT_WORKSPACE_ID } from '../../model/ids';
import { notify } from '../../components/toast';
import { nextWorkspaceName } from './relativeTime';

/** Adds "Workspace <n>" and makes it active. */
export function createWorkspace(store: AppStore): string {
  const name = nextWorkspaceName(store.getState().workspaces.list.length);
  const action = store.dispatch(addWorkspace({ name }));
  notify.success(`Created "${name}"`);
  return action.payload.id;
}

/**
 * Deletes a workspace with its collections, environments and tabs; the default workspace never goes. The
 * history belongs to no workspace and stays.
 */
export function removeWorkspace(store: AppStore, id: string): boolean {
  if (id === DEFAULT_WORKSPACE_ID) return false;
  const s = store.getState();
  if (!s.workspaces.list.some((w) => w.id === id)) return false;
  // Its open tabs go with it (the store holds only the active workspace's tabs), and so do its collections' pages.
  if (s.workspaces.activeId === id) store.dispatch(closeAllTabs());
  for (const c of s.collections.collections.filter((c) => c.workspaceId === id)) {
    closeSpecialTab(`collection:${c.id}`);
    store.dispatch(deleteCollection(c.id));
  }
  for (const e of s.environments.environments.filter((e) => e.workspaceId === id)) store.dispatch(deleteEnvironment(e.id));
  store.dispatch(deleteWorkspace(id));
  // The active environment must belong to the workspace that is active now.
  const after = store.getState();
  const active = after.environments.environments.find((e) => e.id === after.environments.activeEnvironmentId);
  if (active && active.workspaceId && active.workspaceId !== after.workspaces.activeId) store.dispatch(setActiveEnvironment(''));
  return true;
}
