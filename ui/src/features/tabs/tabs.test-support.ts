import type { Middleware } from '@reduxjs/toolkit';
import { initStore, getStore } from '../../store/store';
import type { Persistence } from '../../persistence';

// A real store for component tests: the application's reducers, nothing written anywhere.
const passThrough: Middleware = () => (next) => (action) => next(action);

export async function testStore() {
  const persistence = {
    loadInitialState: async () => undefined,
    middleware: passThrough,
    flushBeforeClose: async () => {},
  } as unknown as Persistence;
  await initStore({ persistence });
  return getStore();
}
