// Start-up: the services, the stored state and the store built from them, once, and the hook the
// native side calls before the window closes.
import type { Middleware } from '@reduxjs/toolkit';
import { initStore, type AppStore, type Services } from '../store';
import { getPersistence, resetPersistence, type Persistence } from '../persistence';
import { responsivenessProbes } from '../features/send';
import { gitAutoSyncMiddleware } from '../features/git-sync';
import { createServices } from './services';

declare global {
  interface Window {
    /** Called by the native side before the main window closes; it waits (bounded) for pending saves. */
    __tolvekBeforeClose?: () => Promise<void>;
  }
}

let pendingSaves: Persistence | null = null;

/** What the native side calls before the window closes: pending saves are written (nothing before start-up). */
export async function beforeClose(): Promise<void> {
  await Promise.allSettled([pendingSaves?.flushBeforeClose()]);
}

export interface StartOptions {
  persistence?: Persistence;
  services?: Services;
}

/** The store's middleware after the toolkit's: the responsiveness probes, persistence, the git auto-sync. */
export function appMiddleware(persistence: Persistence): Middleware[] {
  return [responsivenessProbes, persistence.middleware, gitAutoSyncMiddleware()];
}

/**
 * Loads the stored state (seeding it on a first start), creates the store with it and has pending saves
 * written before the window closes. A failed load rejects; calling again retries with a fresh database.
 */
export function startStore(options: StartOptions = {}): Promise<AppStore> {
  // The page starts it before the first render and the start screen asks again: one start, so the
  // services and middleware are built once.
  starting ??= start(options).catch((err: unknown) => {
    starting = null;
    throw err;
  });
  return starting;
}

let starting: Promise<AppStore> | null = null;

async function start(options: StartOptions): Promise<AppStore> {
  const persistence = options.persistence ?? getPersistence();
  const store = await initStore({
    load: () => persistence.loadInitialState(),
    services: options.services ?? createServices(),
    middleware: appMiddleware(persistence),
    onFailure: () => {
      if (!options.persistence) resetPersistence();
    },
  });
  pendingSaves = persistence;
  return store;
}
