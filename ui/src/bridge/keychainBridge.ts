// The four keychain commands the vault and the reference client use, reached through the page bridge.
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

let override: KeychainBridge | null = null;

/** Tests put their own keychain here. */
export function setKeychainBridge(bridge: KeychainBridge | null): void {
  override = bridge;
}

export function keychain(): KeychainBridge {
  if (override) return override;
  const api = (globalThis as { window?: { desktopAPI?: Partial<KeychainBridge> } }).window?.desktopAPI;
  if (!api?.keychainGet || !api.keychainSet || !api.keychainDelete || !api.keychainReadAll) {
    throw new Error('The system keychain is not reachable');
  }
  return api as KeychainBridge;
}

export function pageStorage(): StorageLike | null {
  try {
    return (globalThis as { localStorage?: StorageLike }).localStorage ?? null;
  } catch {
    return null;
  }
}
