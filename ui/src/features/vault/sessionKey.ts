// The key that unlocked the vault, held only in memory while unlocked: export works without a key
// in the keychain, and nothing of it reaches the store, IndexedDB or local storage.
let unlockedWith: string | null = null;

export function rememberVaultKey(key: string): void {
  unlockedWith = key;
}

export function forgetVaultKey(): void {
  unlockedWith = null;
}

export function sessionVaultKey(): string | null {
  return unlockedWith;
}
