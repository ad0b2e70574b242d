// The vault's keychain entries and local-storage names.
import { hashVaultKey } from './vaultCrypto';
import { keychain, pageStorage, type StorageLike } from '../../bridge/keychainBridge';
import type { VaultSecretRecord } from '../../store/slices/vaultSlice';

export const VAULT_KEY_ENTRY = 'tolvek-vault-key';
export const VAULT_SECRET_PREFIX = 'tolvek-vault-secret:';
export const LS_KEY_HASH = 'tolvek-vault-key-hash';
export const LS_SECRET_KEYS = 'tolvek-vault-secret-keys';
const OLD_VAULT_KEY_ENTRY = 'quorbel-vault-key';
const OLD_LS_KEY_HASH = 'quorbel-vault-key-hash';

const secretEntry = (name: string) => VAULT_SECRET_PREFIX + name;

export function saveVaultKeyHash(hash: string, storage: StorageLike | null = pageStorage()): void {
  storage?.setItem(LS_KEY_HASH, hash);
}

export function getVaultKeyHash(storage: StorageLike | null = pageStorage()): string | null {
  try {
    return storage?.getItem(LS_KEY_HASH) ?? null;
  } catch {
    return null;
  }
}

export function clearVaultKeyHash(storage: StorageLike | null = pageStorage()): void {
  storage?.removeItem(LS_KEY_HASH);
}

/** The list of secrets without values, kept beside the settings row. */
export function saveSecretKeysList(secrets: VaultSecretRecord[], storage: StorageLike | null = pageStorage()): void {
  try {
    storage?.setItem(LS_SECRET_KEYS, JSON.stringify(secrets.map(({ id, key, enabled }) => ({ id, key, enabled }))));
  } catch {
    /* a full or missing storage only loses the fallback copy */
  }
}

async function setEntry(entry: string, value: string): Promise<void> {
  const res = await keychain().keychainSet(entry, value);
  if (!res || res.ok !== true) throw new Error(res?.error || 'The keychain refused the value');
}

async function getEntry(entry: string): Promise<string | null> {
  try {
    const res = await keychain().keychainGet(entry);
    return res?.ok === true && typeof res.data === 'string' ? res.data : null;
  } catch {
    return null;
  }
}

async function deleteEntry(entry: string): Promise<void> {
  try {
    await keychain().keychainDelete(entry);
  } catch {
    /* deletions never stop the screen */
  }
}

export const storeVaultKeyInKeychain = (key: string) => setEntry(VAULT_KEY_ENTRY, key);
export const getVaultKeyFromKeychain = () => getEntry(VAULT_KEY_ENTRY);
export const deleteVaultKeyFromKeychain = () => deleteEntry(VAULT_KEY_ENTRY);

export async function verifyVaultKey(key: string, storage: StorageLike | null = pageStorage()): Promise<boolean> {
  const stored = getVaultKeyHash(storage);
  if (!stored) return false;
  return (await hashVaultKey(key)) === stored;
}

export const setVaultSecret = (name: string, value: string) => setEntry(secretEntry(name), value);
export const getVaultSecret = (name: string) => getEntry(secretEntry(name));
export const deleteVaultSecret = (name: string) => deleteEntry(secretEntry(name));

/** Writes the value under the new name first; the old entry goes only once that succeeded. */
export async function renameVaultSecret(oldName: string, newName: string): Promise<void> {
  if (oldName === newName) return;
  const value = await getVaultSecret(oldName);
  if (value !== null) await setVaultSecret(newName, value);
  await deleteVaultSecret(oldName);
}

export async function deleteAllVaultSecrets(names: string[]): Promise<void> {
  for (const name of names) await deleteVaultSecret(name);
}

/** Moves the key and its check value from their earlier names. */
export async function migrateVaultKeysIfNeeded(storage: StorageLike | null = pageStorage()): Promise<void> {
  try {
    const res = await keychain().keychainGet(VAULT_KEY_ENTRY).catch(() => null);
    // An answer without a value counts too, else a key kept under the old name never moves.
    if (!res || res.ok !== true || typeof res.data !== 'string' || res.data === '') {
      const old = await getEntry(OLD_VAULT_KEY_ENTRY);
      if (old) {
        await setEntry(VAULT_KEY_ENTRY, old);
        await deleteEntry(OLD_VAULT_KEY_ENTRY);
      }
    }
  } catch {
    /* errors ignored: the user can still enter the key */
  }
  try {
    const oldHash = storage?.getItem(OLD_LS_KEY_HASH);
    if (oldHash && !storage?.getItem(LS_KEY_HASH)) {
      storage?.setItem(LS_KEY_HASH, oldHash);
      storage?.removeItem(OLD_LS_KEY_HASH);
    }
  } catch {
    /* storage unavailable */
  }
}

let migration: Promise<void> | null = null;
/** Runs the migration once per start; every unlock attempt waits for it. */
export function migrateOnce(): Promise<void> {
  migration ??= migrateVaultKeysIfNeeded();
  return migration;
}
