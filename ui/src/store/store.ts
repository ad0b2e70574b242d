import { configureStore, type Middleware } from '@reduxjs/toolkit';
import { rootReducer, type RootState } from './rootReducer';
import { markMoment, MOMENT_LOAD_START, MOMENT_STORE_READY } from './moments';
import { collectionsIndexFor } from './slices/collectionsSlice';
import type { Services } from './services';

export interface StoreOptions {
  /** What thunks reach outside the store; a store built without them can run no send. */
  services?: Services;
  /** Run after the toolkit's own, in this order (responsiveness probes, persistence, git auto-sync). */
  middleware?: Middleware[];
}

const noServices = new Proxy({} as Services, {
  get: (_t, name) => {
    throw new Error(`This store was built without services (asked for ${String(name)})`);
  },
});

/**
 * The application store: the toolkit's default middleware without its immutability and serialisability
 * checks (its thunk middleware carrying the services), then the given middleware.
 */
export function createAppStore(preloadedState?: Partial<RootState>, options: StoreOptions | Middleware = {}) {
  const { services, middleware = [] } = typeof options === 'function' ? { services: undefined, middleware: [options] } : options;
  // The place index and the frozen containers of the loaded collections, before the first edit needs them.
  if (preloadedState?.collections) collectionsIndexFor(preloadedState.collections);
  return configureStore({
    reducer: rootReducer,
    preloadedState: preloadedState as Partial<RootState> | undefined,
    middleware: (getDefaultMiddleware) =>
      getDefaultMiddleware({
        immutableCheck: false,
        serializableCheck: false,
        thunk: { extraArgument: services ?? noServices },
      }).concat(middleware),
  });
}

export type AppStore = ReturnType<typeof createAppStore>;
export type AppDispatch = AppStore['dispatch'];
export type { RootState };

let store: AppStore | null = null;
let starting: Promise<AppStore> | null = null;

export interface InitOptions extends StoreOptions {
  /** Reads the stored state (seeding it on a first start). */
  load(): Promise<Partial<RootState>>;
  /** Called when the load fails, before the promise rejects (so that a retry starts afresh). */
  onFailure?(): void;
}

/**
 * Loads the stored state and creates the page's store with it, once. A failed load rejects; calling
 * again retries.
 */
export function initStore(options: InitOptions): Promise<AppStore> {
  if (store) return Promise.resolve(store);
  if (!starting) {
    starting = (async () => {
      markMoment(MOMENT_LOAD_START);
      const preloaded = await options.load();
      const created = createAppStore(preloaded, options);
      store = created;
      markMoment(MOMENT_STORE_READY);
      return created;
    })().catch((err) => {
      starting = null;
      options.onFailure?.();
      throw err;
    });
  }
  return starting;
}

export function getStore(): AppStore {
  if (!store) throw new Error('Store not initialized. Call initStore first.');
  return store;
}
