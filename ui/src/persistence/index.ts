import { Persistence, type PersistenceOptions } from './persistence';
import type { FullSnapshot, UiSnapshot } from './writer';

export { Persistence, type PersistenceOptions, type Timers } from './persistence';
export { TolvekDatabase } from './db';
export * from './constants';
export { pickFull, pickUi, type FullSnapshot, type UiSnapshot, type SaveReport } from './writer';
export { FIRST_START_SETTINGS, type PreloadedState } from './load';

let instance: Persistence | null = null;

/** The page's persistence, created on first use. */
export function getPersistence(options?: PersistenceOptions): Persistence {
  if (!instance) instance = new Persistence(options);
  return instance;
}

/** Drops the page's instance (after a failed start-up load, so that Retry opens the database afresh). */
export function resetPersistence(): void {
  instance?.cancelPendingSave();
  instance?.db.close();
  instance = null;
}

export const saveStateDebounced = (snapshot: FullSnapshot) => getPersistence().saveStateDebounced(snapshot);
export const saveWorkspaceUiStateDebounced = (snapshot: UiSnapshot) =>
  getPersistence().saveWorkspaceUiStateDebounced(snapshot);
export const flushSaveState = () => getPersistence().flushSaveState();
export const cancelPendingSave = () => getPersistence().cancelPendingSave();
