// What the environment manager does to the store and the native side; the view only calls these.
import type { Environment } from '../../model/types';
import type { AppStore } from '../../store/store';
import { addEnvironment, updateEnvironment, duplicateEnvironment, deleteEnvironment, setActiveEnvironment, selectActiveWorkspaceEnvironments } from '../../store';
import { notify } from '../../components/toast';
import { exportEnvironment } from '../import-export';
import { activeAfterDelete, environmentFromFile, EnvironmentFileError, INVALID_ENV_FILE, uniqueEnvironmentId } from './environmentLogic';
import { desktopAPI } from '../../bridge/desktopApi';

export type EnvironmentActions = ReturnType<typeof environmentActions>;

export function environmentActions(store: AppStore) {
const state = () => store.getState();
const dispatch = store.dispatch;
const workspaceId = () => state().workspaces.activeId;
const allIds = () => state().environments.environments.map((e) => e.id);
const listedEnvironments = () => selectActiveWorkspaceEnvironments(state());

/** A new empty environment of the active workspace; returns its id. */
function createEnvironment(now = Date.now()): string {
  const env: Environment = { id: uniqueEnvironmentId(now, allIds()), name: 'New Environment', variables: [], workspaceId: workspaceId() };
  dispatch(addEnvironment(env));
  return env.id;
}

/** Saves an edited record: a blank name is not saved; an unknown id is added. */
function saveEnvironment(env: Environment): boolean {
  if (!env.name.trim()) return false;
  const exists = state().environments.environments.some((e) => e.id === env.id);
  if (exists) {
    dispatch(updateEnvironment(env.workspaceId ? env : { ...env, workspaceId: workspaceId() }));
  } else {
    dispatch(addEnvironment({ ...env, workspaceId: env.workspaceId || workspaceId() }));
    notify.success(`Environment "${env.name}" created.`);
  }
  return true;
}

/** Renames from a field's text; an empty name is refused with a notice. */
function renameEnvironment(id: string, text: string): boolean {
  const env = state().environments.environments.find((e) => e.id === id);
  if (!env) return false;
  const name = text.trim();
  if (!name) {
    notify.error('Name cannot be empty.');
    return false;
  }
  if (name === env.name) return true;
  return saveEnvironment({ ...env, name });
}

/** Copies with secrets cleared; returns the copy's id. */
function duplicateEnvironmentById(id: string): string | null {
  const before = new Set(allIds());
  dispatch(duplicateEnvironment(id));
  const copy = state().environments.environments.find((e) => !before.has(e.id));
  if (!copy) return null;
  notify.success('Environment duplicated. Secret values were cleared.');
  return copy.id;
}

/** Deletes; the first remaining environment of the list becomes active when it was. Returns the next selection. */
function deleteEnvironmentById(id: string): string | null {
  const env = state().environments.environments.find((e) => e.id === id);
  if (!env) return null;
  const list = listedEnvironments();
  const nextActive = activeAfterDelete(list, id, state().environments.activeEnvironmentId);
  dispatch(deleteEnvironment(id, workspaceId()));
  // The store picks the list's first remaining one too; this keeps the view's own choice binding.
  if (state().environments.activeEnvironmentId !== nextActive) dispatch(setActiveEnvironment(nextActive ?? ''));
  notify.success(`Environment "${env.name}" deleted.`);
  return listedEnvironments()[0]?.id ?? null;
}

async function exportEnvironmentById(id: string): Promise<void> {
  const env = state().environments.environments.find((e) => e.id === id);
  if (!env) return;
  try {
    const r = await exportEnvironment(env);
    if (r.success) notify.success('Environment exported.', 3000);
    else if (!('canceled' in r && r.canceled)) notify.error(`Export failed: ${r.error ?? 'unknown error'}`, 4000);
  } catch (e) {
    notify.error(`Export failed: ${e instanceof Error ? e.message : String(e)}`, 4000);
  }
}

/** Asks for a file and adds its environment; returns the new id, or null when nothing was added. */
async function importEnvironmentFile(now = Date.now()): Promise<string | null> {
  try {
    const answer = (await desktopAPI.selectFile({ title: 'Import Environment', filters: [{ name: 'JSON', extensions: ['json'] }] })) as {
      canceled?: boolean;
      filePath?: string | null;
      filePaths?: string[];
    } | null;
    const path = answer && !answer.canceled ? answer.filePath ?? answer.filePaths?.[0] : null;
    if (!path) return null;
    const read = (await desktopAPI.gitReadFile(path)) as { ok?: boolean; data?: unknown } | null;
    if (!read || typeof read.data !== 'string') {
      notify.error('Could not read the file.', 3000);
      return null;
    }
    const env = environmentFromFile(read.data, {
      id: uniqueEnvironmentId(now, allIds()),
      workspaceId: workspaceId(),
      existingNames: listedEnvironments().map((e) => e.name),
    });
    dispatch(addEnvironment(env));
    notify.success(`Environment "${env.name}" imported.`, 3000);
    return env.id;
  } catch (e) {
    notify.error(e instanceof EnvironmentFileError ? INVALID_ENV_FILE : 'Failed to import environment file.', 3000);
    return null;
  }
}

return { createEnvironment, saveEnvironment, renameEnvironment, duplicateEnvironmentById, deleteEnvironmentById, exportEnvironmentById, importEnvironmentFile };
}
