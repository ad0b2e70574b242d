// An in-memory keychain for tests, with switches to make it fail.
import type { KeychainBridge, StorageLike } from '../../bridge/keychainBridge';
import type { ShellIpc } from '../../bridge/ipc';

type Host = { window?: { __TOLVEK_IPC__?: ShellIpc } };
let madeWindow = false;

/**
 * Stands `bridge` in for the native keychain: the page then runs as inside the application, and the
 * bridge's keychain commands reach `bridge` (a call read when it is made, so a test may swap one).
 * Null takes it away again.
 */
export function useKeychain(bridge: KeychainBridge | null): void {
  const host = globalThis as Host;
  if (!bridge) {
    if (madeWindow) delete host.window;
    else if (host.window) delete host.window.__TOLVEK_IPC__;
    madeWindow = false;
    return;
  }
  const ipc: ShellIpc = {
    invoke: async (cmd, args) => {
      const a = args as { key: string; value: string };
      if (cmd === 'keychain_get') return bridge.keychainGet(a.key);
      if (cmd === 'keychain_set') return bridge.keychainSet(a.key, a.value);
      if (cmd === 'keychain_delete') return bridge.keychainDelete(a.key);
      if (cmd === 'keychain_read_all') return bridge.keychainReadAll();
      throw new Error(`no stand-in for ${cmd}`);
    },
    listen: () => () => {},
    startDragging: async () => undefined,
  };
  if (!host.window) {
    host.window = {};
    madeWindow = true;
  }
  host.window.__TOLVEK_IPC__ = ipc;
}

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
