// What the vault screen does, in an order that loses nothing: keychain first, then the record.
import { v4 as uuidv4 } from 'uuid';
import {
  addVaultSecret,
  deleteVaultSecret as removeSecretRecord,
  lockVault,
  replaceVaultSecrets,
  resetVault,
  setupVault,
  unlockVault,
  updateVaultSecret,
  type VaultSecretRecord,
  type VaultState,
} from '../../store/slices/vaultSlice';
import { deriveBackupKey, exportVaultSecrets, hashVaultKey, importVaultSecrets, type BackupSecret } from './vaultCrypto';
import {
  clearVaultKeyHash,
  deleteAllVaultSecrets,
  deleteVaultKeyFromKeychain,
  deleteVaultSecret,
  getVaultKeyFromKeychain,
  getVaultSecret,
  migrateOnce,
  saveSecretKeysList,
  saveVaultKeyHash,
  setVaultSecret,
  storeVaultKeyInKeychain,
  verifyVaultKey,
} from './vaultStore';
import { forgetVaultKey, rememberVaultKey, sessionVaultKey } from './sessionKey';

export interface VaultStoreLike {
  getState(): { vault: VaultState };
  dispatch(action: unknown): unknown;
}

export const KEY_NOT_STORED_WARNING = 'Could not store key in system keychain. Save your key manually.';
export const KEY_MISMATCH = 'Stored vault key does not match. Enter it manually below.';
export const KEY_READ_FAILED = 'Could not retrieve key from keychain.';
export const KEY_INVALID = 'Invalid vault key. Please try again.';
export const KEY_EMPTY_NAME = 'Key name cannot be empty';
export const KEY_NAME_TAKEN = 'A secret with this key name already exists';
export const ADD_FAILED = 'Failed to add secret';
export const SAVE_FAILED = 'Failed to save secret';
export const EXPORT_NO_KEY = 'Could not retrieve vault key from keychain';

const secretsOf = (store: VaultStoreLike) => store.getState().vault.secrets;
const syncList = (store: VaultStoreLike) => saveSecretKeysList(secretsOf(store));

/** Creates the vault with `key`; answers whether the key went into the keychain. */
export async function openNewVault(store: VaultStoreLike, key: string, storeInKeychain: boolean): Promise<boolean> {
  const hash = await hashVaultKey(key);
  saveVaultKeyHash(hash);
  let stored = false;
  if (storeInKeychain) {
    try {
      await storeVaultKeyInKeychain(key);
      stored = true;
    } catch {
      stored = false;
    }
  }
  store.dispatch(setupVault({ vaultKeyHash: hash, vaultKeyStored: stored }));
  rememberVaultKey(key);
  syncList(store);
  return stored;
}

/** Unlocks with a typed key (trimmed); answers the error text or null. */
export async function unlockWithKey(store: VaultStoreLike, typed: string): Promise<string | null> {
  await migrateOnce();
  const key = typed.trim();
  if (!key || !(await verifyVaultKey(key))) return KEY_INVALID;
  rememberVaultKey(key);
  store.dispatch(unlockVault());
  return null;
}

/** Unlocks with the key kept in the keychain; answers the error text or null. */
export async function unlockFromKeychain(store: VaultStoreLike): Promise<string | null> {
  await migrateOnce();
  const key = await getVaultKeyFromKeychain();
  if (key === null) return KEY_READ_FAILED;
  if (!(await verifyVaultKey(key))) return KEY_MISMATCH;
  rememberVaultKey(key);
  store.dispatch(unlockVault());
  return null;
}

export function lockTheVault(store: VaultStoreLike): void {
  forgetVaultKey();
  store.dispatch(lockVault());
}

export async function resetTheVault(store: VaultStoreLike): Promise<void> {
  await deleteAllVaultSecrets(secretsOf(store).map((s) => s.key));
  await deleteVaultKeyFromKeychain();
  clearVaultKeyHash();
  forgetVaultKey();
  store.dispatch(resetVault());
  syncList(store);
}

export interface SecretDraft {
  key: string;
  value: string;
  allowedDomains: string;
}

function nameError(store: VaultStoreLike, name: string, exceptId?: string): string | null {
  if (!name) return KEY_EMPTY_NAME;
  if (secretsOf(store).some((s) => s.key === name && s.id !== exceptId)) return KEY_NAME_TAKEN;
  return null;
}

/** Adds a secret; answers the error text or null. */
export async function addSecret(store: VaultStoreLike, draft: SecretDraft): Promise<string | null> {
  const key = draft.key.trim();
  const invalid = nameError(store, key);
  if (invalid) return invalid;
  try {
    await setVaultSecret(key, draft.value);
  } catch {
    return ADD_FAILED;
  }
  store.dispatch(
    addVaultSecret({ id: uuidv4(), key, allowedDomains: draft.allowedDomains.trim(), enabled: true, createdAt: new Date().toISOString() }),
  );
  syncList(store);
  return null;
}

/** Saves an edit: the value under the (new) name first, the old entry removed only after that. */
export async function saveSecret(store: VaultStoreLike, id: string, draft: SecretDraft): Promise<string | null> {
  const current = secretsOf(store).find((s) => s.id === id);
  if (!current) return SAVE_FAILED;
  const key = draft.key.trim();
  const invalid = nameError(store, key, id);
  if (invalid) return invalid;
  try {
    await setVaultSecret(key, draft.value);
  } catch {
    return SAVE_FAILED;
  }
  if (key !== current.key) await deleteVaultSecret(current.key);
  store.dispatch(updateVaultSecret({ id, changes: { key, allowedDomains: draft.allowedDomains.trim() } }));
  syncList(store);
  return null;
}

export async function removeSecret(store: VaultStoreLike, secret: VaultSecretRecord): Promise<void> {
  await deleteVaultSecret(secret.key);
  store.dispatch(removeSecretRecord(secret.id));
  syncList(store);
}

/** Keychain calls of an export or import in flight at once: each is a round trip to the native side. */
const KEYCHAIN_LANES = 4;

/** Runs job(0 … count-1) a few at a time, in order of starting; a job answering false stops the rest. */
async function inLanes(count: number, job: (i: number) => Promise<boolean>): Promise<void> {
  let next = 0;
  let stopped = false;
  const lane = async () => {
    while (!stopped && next < count) if (!(await job(next++))) stopped = true;
  };
  await Promise.all(Array.from({ length: Math.min(KEYCHAIN_LANES, count) }, lane));
}

/** The backup text of every secret and how many values could not be read (they are empty in it). */
export async function buildBackup(store: VaultStoreLike): Promise<{ text: string; unreadable: number }> {
  const key = sessionVaultKey() ?? (await getVaultKeyFromKeychain());
  if (!key) throw new Error(EXPORT_NO_KEY);
  // The derivation runs in Web Crypto while the values are read.
  const derived = deriveBackupKey(key);
  derived.catch(() => undefined);
  const records = secretsOf(store);
  const values: (string | null)[] = records.map(() => null);
  await inLanes(records.length, async (i) => {
    values[i] = await getVaultSecret(records[i].key);
    return true;
  });
  const unreadable = values.filter((v) => v === null).length;
  const secrets: BackupSecret[] = records.map((s, i) => ({
    key: s.key,
    value: values[i] ?? '',
    allowedDomains: s.allowedDomains ?? '',
    enabled: s.enabled,
    createdAt: s.createdAt ?? '',
    updatedAt: s.updatedAt ?? '',
  }));
  return { text: await exportVaultSecrets(secrets, derived), unreadable };
}

export function exportNotice(unreadable: number): string {
  return unreadable === 0
    ? 'Vault exported'
    : `Vault exported, but ${unreadable} secret value(s) could not be read and are empty in the backup.`;
}


/**
 * Imports a backup; names already in use are skipped. Each value goes to the keychain before its
 * record; the records are added in one step, in the backup's order (also those written before a
 * failing write, whose error is then thrown).
 */
export async function importBackup(store: VaultStoreLike, text: string, typedKey: string): Promise<{ imported: number; skipped: number }> {
  const incoming = await importVaultSecrets(text, typedKey.trim());
  const taken = new Set(secretsOf(store).map((s) => s.key));
  const chosen: { name: string; secret: BackupSecret }[] = [];
  let skipped = 0;
  for (const secret of incoming) {
    const name = secret.key.trim();
    if (!name || taken.has(name)) skipped += 1;
    else {
      taken.add(name);
      chosen.push({ name, secret });
    }
  }
  const written: (VaultSecretRecord | null)[] = chosen.map(() => null);
  let failure: { error: unknown } | null = null;
  await inLanes(chosen.length, async (i) => {
    const { name, secret: s } = chosen[i];
    try {
      await setVaultSecret(name, s.value);
    } catch (error) {
      failure ??= { error };
      return false;
    }
    const record: VaultSecretRecord = { id: uuidv4(), key: name, enabled: s.enabled, allowedDomains: s.allowedDomains };
    if (s.createdAt) record.createdAt = s.createdAt;
    if (s.updatedAt) record.updatedAt = s.updatedAt;
    written[i] = record;
    return true;
  });
  const added = written.filter((r): r is VaultSecretRecord => r !== null);
  if (added.length > 0) store.dispatch(replaceVaultSecrets([...secretsOf(store), ...added]));
  syncList(store);
  if (failure) throw (failure as { error: unknown }).error;
  return { imported: added.length, skipped };
}

export function importNotice({ imported, skipped }: { imported: number; skipped: number }): string {
  return `Imported ${imported} ${imported === 1 ? 'secret' : 'secrets'} (${skipped} skipped — key already exists)`;
}
