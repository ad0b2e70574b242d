// An in-memory keychain for tests, with switches to make it fail.
import type { KeychainBridge, StorageLike } from '../../bridge/keychainBridge';

export function fakeKeychain(initial: Record<string, string> = {}) {
  const entries: Record<string, string> = { ...initial };
  const state = { failGet: false, failSet: false, failDelete: false, gets: [] as string[] };
  const bridge: KeychainBridge = {
    async keychainGet(key) {
      state.gets.push(key);
      if (state.failGet) return { ok: false, error: 'locked' };
      return { ok: true, data: key in entries ? entries[key] : null };
    },
    async keychainSet(key, value) {
      if (state.failSet) throw new Error('denied');
      entries[key] = value;
      return { ok: true, data: true };
    },
    async keychainDelete(key) {
      if (state.failDelete) return { ok: false, error: 'denied' };
      delete entries[key];
      return { ok: true, data: true };
    },
    async keychainReadAll() {
      if (state.failGet) throw new Error('index unreadable');
      return { ok: true, data: { ...entries } };
    },
  };
  return { bridge, entries, state };
}

export function memoryStorage(initial: Record<string, string> = {}): StorageLike & { items: Record<string, string> } {
  const items: Record<string, string> = { ...initial };
  return {
    items,
    getItem: (k) => (k in items ? items[k] : null),
    setItem: (k, v) => {
      items[k] = String(v);
    },
    removeItem: (k) => {
      delete items[k];
    },
  };
}
