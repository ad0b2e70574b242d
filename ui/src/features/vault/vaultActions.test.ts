import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { configureStore } from '@reduxjs/toolkit';
import vaultReducer from '../../store/slices/vaultSlice';
import { fakeKeychain, memoryStorage, useKeychain } from './keychain.test-support';
import {
  addSecret,
  ADD_FAILED,
  buildBackup,
  exportNotice,
  importBackup,
  importNotice,
  KEY_INVALID,
  KEY_MISMATCH,
  KEY_NAME_TAKEN,
  KEY_EMPTY_NAME,
  KEY_READ_FAILED,
  lockTheVault,
  openNewVault,
  removeSecret,
  resetTheVault,
  saveSecret,
  SAVE_FAILED,
  unlockFromKeychain,
  unlockWithKey,
} from './vaultActions';
import { sessionVaultKey } from './sessionKey';
import { DECRYPTION_FAILED, exportVaultSecrets } from './vaultCrypto';
import { countText, relativeTime, filterSecrets } from './vaultView';

const KEY = 'c'.repeat(64);
let kc: ReturnType<typeof fakeKeychain>;
let storage: ReturnType<typeof memoryStorage>;
const newStore = () => configureStore({ reducer: { vault: vaultReducer } });

beforeEach(() => {
  kc = fakeKeychain();
  useKeychain(kc.bridge);
  storage = memoryStorage();
  (globalThis as { localStorage?: unknown }).localStorage = storage;
});
afterEach(() => {
  useKeychain(null);
  delete (globalThis as { localStorage?: unknown }).localStorage;
});

describe('setting up and unlocking', () => {
  it.each([
    [true, false, true],
    [true, true, false],
    [false, false, false],
  ])('store in keychain %s, keychain failing %s → stored %s', async (wanted, failing, stored) => {
    kc.state.failSet = failing;
    const store = newStore();
    expect(await openNewVault(store, KEY, wanted)).toBe(stored);
    expect(store.getState().vault).toMatchObject({ hasVault: true, isUnlocked: true, vaultKeyStored: stored });
    expect(storage.items['tolvek-vault-key-hash']).toMatch(/^[0-9a-f]{64}$/);
    expect('tolvek-vault-key' in kc.entries).toBe(stored);
    expect(sessionVaultKey()).toBe(KEY);
  });

  it('locks, forgets the key, and unlocks with the trimmed key only', async () => {
    const store = newStore();
    await openNewVault(store, KEY, false);
    lockTheVault(store);
    expect(sessionVaultKey()).toBeNull();
    expect(await unlockWithKey(store, 'wrong')).toBe(KEY_INVALID);
    expect(store.getState().vault.isUnlocked).toBe(false);
    expect(await unlockWithKey(store, `  ${KEY}\n`)).toBeNull();
    expect(store.getState().vault.isUnlocked).toBe(true);
  });

  it('unlocks from the keychain only with a key that verifies', async () => {
    const store = newStore();
    await openNewVault(store, KEY, true);
    lockTheVault(store);
    kc.entries['tolvek-vault-key'] = 'other';
    expect(await unlockFromKeychain(store)).toBe(KEY_MISMATCH);
    kc.state.failGet = true;
    expect(await unlockFromKeychain(store)).toBe(KEY_READ_FAILED);
    kc.state.failGet = false;
    kc.entries['tolvek-vault-key'] = KEY;
    expect(await unlockFromKeychain(store)).toBeNull();
    expect(store.getState().vault.isUnlocked).toBe(true);
  });

  it('reset removes every entry, the key and its check value', async () => {
    const store = newStore();
    await openNewVault(store, KEY, true);
    await addSecret(store, { key: 'a', value: '1', allowedDomains: '' });
    kc.entries.unrelated = 'x';
    await resetTheVault(store);
    expect(kc.entries).toEqual({ unrelated: 'x' });
    expect(storage.items['tolvek-vault-key-hash']).toBeUndefined();
    expect(store.getState().vault).toMatchObject({ hasVault: false, isUnlocked: false, secrets: [] });
  });
});

describe('secrets', () => {
  it.each([
    ['', KEY_EMPTY_NAME],
    ['  ', KEY_EMPTY_NAME],
    [' taken ', KEY_NAME_TAKEN],
  ])('refuses the name %j', async (key, message) => {
    const store = newStore();
    await openNewVault(store, KEY, false);
    await addSecret(store, { key: 'taken', value: 'v', allowedDomains: '' });
    expect(await addSecret(store, { key, value: 'v', allowedDomains: '' })).toBe(message);
    expect(store.getState().vault.secrets).toHaveLength(1);
  });

  it('adds the keychain value before the record, and nothing when the write fails', async () => {
    const store = newStore();
    await openNewVault(store, KEY, false);
    kc.state.failSet = true;
    expect(await addSecret(store, { key: 'a', value: 'v', allowedDomains: '' })).toBe(ADD_FAILED);
    expect(store.getState().vault.secrets).toEqual([]);
    kc.state.failSet = false;
    expect(await addSecret(store, { key: ' a ', value: 'v', allowedDomains: ' *.x.com ' })).toBeNull();
    expect(store.getState().vault.secrets[0]).toMatchObject({ key: 'a', allowedDomains: '*.x.com', enabled: true });
    expect(kc.entries['tolvek-vault-secret:a']).toBe('v');
    expect(JSON.parse(storage.items['tolvek-vault-secret-keys'])).toEqual([{ id: expect.any(String), key: 'a', enabled: true }]);
    expect(JSON.stringify(store.getState()) + JSON.stringify(storage.items)).not.toContain('"v"');
  });

  it('renames by writing under the new name first; a failed write keeps entry and record', async () => {
    const store = newStore();
    await openNewVault(store, KEY, false);
    await addSecret(store, { key: 'a', value: 'v', allowedDomains: '' });
    await addSecret(store, { key: 'b', value: 'w', allowedDomains: '' });
    const id = store.getState().vault.secrets[0].id;
    expect(await saveSecret(store, id, { key: 'b', value: 'v', allowedDomains: '' })).toBe(KEY_NAME_TAKEN);
    kc.state.failSet = true;
    expect(await saveSecret(store, id, { key: 'c', value: 'v2', allowedDomains: '' })).toBe(SAVE_FAILED);
    expect(kc.entries).toMatchObject({ 'tolvek-vault-secret:a': 'v' });
    expect(store.getState().vault.secrets[0].key).toBe('a');
    kc.state.failSet = false;
    expect(await saveSecret(store, id, { key: 'c', value: 'v2', allowedDomains: 'h.com' })).toBeNull();
    expect(kc.entries).toEqual({ 'tolvek-vault-secret:c': 'v2', 'tolvek-vault-secret:b': 'w' });
    expect(store.getState().vault.secrets[0]).toMatchObject({ key: 'c', allowedDomains: 'h.com', updatedAt: expect.any(String) });
  });

  it('deletes the entry and the record', async () => {
    const store = newStore();
    await openNewVault(store, KEY, false);
    await addSecret(store, { key: 'a', value: 'v', allowedDomains: '' });
    await removeSecret(store, store.getState().vault.secrets[0]);
    expect(kc.entries).toEqual({});
    expect(store.getState().vault.secrets).toEqual([]);
  });
});

describe('backups', () => {
  it('exports with the unlocking key (not stored), counts unreadable values, imports once', async () => {
    const store = newStore();
    await openNewVault(store, KEY, false);
    await addSecret(store, { key: 'a', value: 'va', allowedDomains: '*.a.com' });
    await addSecret(store, { key: 'b', value: 'vb', allowedDomains: '' });
    delete kc.entries['tolvek-vault-secret:b'];
    const { text, unreadable } = await buildBackup(store);
    expect(unreadable).toBe(1);
    expect(exportNotice(unreadable)).toBe('Vault exported, but 1 secret value(s) could not be read and are empty in the backup.');
    expect(exportNotice(0)).toBe('Vault exported');

    const other = newStore();
    await openNewVault(other, 'd'.repeat(64), false);
    await expect(importBackup(other, text, 'd'.repeat(64))).rejects.toThrow(DECRYPTION_FAILED);
    expect(other.getState().vault.secrets).toEqual([]);
    const first = await importBackup(other, text, ` ${KEY} `);
    expect(first).toEqual({ imported: 2, skipped: 0 });
    expect(other.getState().vault.secrets[0]).toMatchObject({ key: 'a', allowedDomains: '*.a.com', enabled: true });
    expect(kc.entries['tolvek-vault-secret:a']).toBe('va');
    expect(await importBackup(other, text, KEY)).toEqual({ imported: 0, skipped: 2 });
  });

  it('imports in the backup order; a failing write keeps every value written with its record, and only those', async () => {
    const names = ['n1', 'n2', 'dup', 'n3', 'dup', 'n4', 'n5', 'n6', 'n7'];
    const text = await exportVaultSecrets(
      names.map((key, i) => ({ key, value: `v${i}`, allowedDomains: '', enabled: i !== 1, createdAt: '', updatedAt: '' })),
      KEY,
    );
    const store = newStore();
    await openNewVault(store, KEY, false);
    await addSecret(store, { key: 'n3', value: 'mine', allowedDomains: '' });
    const ok = await importBackup(store, text, KEY);
    expect(ok).toEqual({ imported: 7, skipped: 2 });
    expect(store.getState().vault.secrets.map((s) => s.key)).toEqual(['n3', 'n1', 'n2', 'dup', 'n4', 'n5', 'n6', 'n7']);
    expect(kc.entries['tolvek-vault-secret:n3']).toBe('mine');
    expect(kc.entries['tolvek-vault-secret:dup']).toBe('v2');

    // The fourth write fails: every value that reached the keychain has its record, and only those.
    kc = fakeKeychain();
    useKeychain(kc.bridge);
    const other = newStore();
    await openNewVault(other, KEY, false);
    let writes = 0;
    const set = kc.bridge.keychainSet;
    kc.bridge.keychainSet = async (k, v) => {
      if (++writes === 4) throw new Error('denied');
      return set(k, v);
    };
    await expect(importBackup(other, text, KEY)).rejects.toThrow('denied');
    const recorded = other.getState().vault.secrets.map((s) => s.key);
    const stored = Object.keys(kc.entries).map((k) => k.replace('tolvek-vault-secret:', ''));
    expect(recorded.length).toBeGreaterThanOrEqual(3);
    expect(recorded.length).toBeLessThan(8);
    expect([...stored].sort()).toEqual([...recorded].sort());
    expect(JSON.parse(storage.items['tolvek-vault-secret-keys']).map((s: { key: string }) => s.key)).toEqual(recorded);
  });

  it('needs a key to export', async () => {
    const store = newStore();
    await openNewVault(store, KEY, false);
    lockTheVault(store);
    await expect(buildBackup(store)).rejects.toThrow('Could not retrieve vault key from keychain');
  });

  it.each([
    [{ imported: 1, skipped: 0 }, 'Imported 1 secret (0 skipped — key already exists)'],
    [{ imported: 3, skipped: 2 }, 'Imported 3 secrets (2 skipped — key already exists)'],
  ])('import notice %j', (n, text) => expect(importNotice(n)).toBe(text));
});

describe('table helpers', () => {
  const now = Date.parse('2026-03-31T12:00:00Z');
  it.each([
    [undefined, '—'],
    ['garbage', '—'],
    ['2026-03-31T11:59:30Z', 'just now'],
    ['2026-03-31T11:15:00Z', '45m ago'],
    ['2026-03-31T02:00:00Z', '10h ago'],
    ['2026-03-02T12:00:01Z', '28d ago'],
  ])('%s → %s', (iso, text) => expect(relativeTime(iso, now)).toBe(text));

  it('shows the local date from 30 days', () => {
    expect(relativeTime('2026-01-01T12:00:00Z', now)).toBe(new Date('2026-01-01T12:00:00Z').toLocaleDateString());
  });

  it('filters names case-insensitively and counts', () => {
    const s = [{ id: '1', key: 'Stripe-KEY', enabled: true }, { id: '2', key: 'db', enabled: true }];
    expect(filterSecrets(s, 'key').map((x) => x.id)).toEqual(['1']);
    expect(countText(1)).toBe('1 secret stored');
    expect(countText(2)).toBe('2 secrets stored');
  });
});
