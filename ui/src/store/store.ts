import { configureStore, type Middleware } from '@reduxjs/toolkit';
import { rootReducer, type RootState } from './rootReducer';
import { gitAutoSyncMiddleware } from './gitAutoSync';
import { actionProbeMiddleware } from './actionProbe';
import { registerCloseFlush } from '../bridge/closeFlush';
import { getPersistence, resetPersistence, type Persistence } from '../persistence';
import type { PreloadedState } from '../persistence/load';
import { markMoment, MOMENT_LOAD_START, MOMENT_STORE_READY } from './moments';
import { collectionsIndexFor } from './slices/collectionsSlice';

const passThrough: Middleware = () => (next) => (action) => next(action);

/**
 * The application store: the toolkit's default middleware without its immutability and serialisability
 * checks, then persistence, then the git auto-sync.
 */
export function createAppStore(preloadedState?: Partial<RootState> | PreloadedState, persistence?: Middleware) {
  // The place index and the frozen containers of the loaded collections, before the first edit needs them.
  if (preloadedState?.collections) collectionsIndexFor(preloadedState.collections);
  return configureStore({
    reducer: rootReducer,
    preloadedState: preloadedState as Partial<RootState> | undefined,
    middleware: (getDefaultMiddleware) =>
      getDefaultMiddleware({ immutableCheck: false, serializableCheck: false }).concat(
        actionProbeMiddleware,
        persistence ?? passThrough,
        gitAutoSyncMiddleware,
      ),
  });
}

export type AppStore = ReturnType<typeof createAppStore>;
export type AppDispatch = AppStore['dispatch'];
export type { RootState };

let store: AppStore | null = null;
let starting: Promise<AppStore> | null = null;

/**
 * Loads the stored state (seeding it on a first start), creates the store with it and has pending saves
 * written before the window closes. A failed load rejects; calling again retries with a fresh database.
 */
export function initStore(options?: { persistence?: Persistence }): Promise<AppStore> {
  if (store) return Promise.resolve(store);
  if (!starting) {
    starting = (async () => {
      markMoment(MOMENT_LOAD_START);
      const persistence = options?.persistence ?? getPersistence();
      const preloaded = await persistence.loadInitialState();
      const created = createAppStore(preloaded, persistence.middleware);
      registerCloseFlush(() => persistence.flushBeforeClose());
      store = created;
      markMoment(MOMENT_STORE_READY);
      return created;
    })().catch((err) => {
      starting = null;
      if (!options?.persistence) resetPersistence();
      throw err;
    });
  }
  return starting;
}

export function getStore(): AppStore {
  if (!store) throw new Error('Store not initialized. Call initStore first.');
  return store;
}
