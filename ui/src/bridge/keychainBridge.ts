// The four keychain commands the vault and the reference client use, reached through the page bridge.
import { desktopAPI } from './desktopApi';
import { insideApplication } from './ipc';
export interface KeychainAnswer<T = unknown> {
  ok?: boolean;
  data?: T;
  error?: string;
}

export interface KeychainBridge {
  keychainGet(key: string): Promise<KeychainAnswer<string | null>>;
  keychainSet(key: string, value: string): Promise<KeychainAnswer>;
  keychainDelete(key: string): Promise<KeychainAnswer>;
  keychainReadAll(): Promise<KeychainAnswer<Record<string, string> | null>>;
}

export interface StorageLike {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

/** The page bridge's keychain commands; outside the application there is no keychain. */
export function keychain(): KeychainBridge {
  if (!insideApplication()) throw new Error('The system keychain is not reachable');
  return desktopAPI as unknown as KeychainBridge;
}

/** The page's keychain, looked up at each call (so that it may be built before it is reachable). */
export const pageKeychain: KeychainBridge = {
  keychainGet: (key) => keychain().keychainGet(key),
  keychainSet: (key, value) => keychain().keychainSet(key, value),
  keychainDelete: (key) => keychain().keychainDelete(key),
  keychainReadAll: () => keychain().keychainReadAll(),
};

export function pageStorage(): StorageLike | null {
  try {
    return (globalThis as { localStorage?: StorageLike }).localStorage ?? null;
  } catch {
    return null;
  }
}
