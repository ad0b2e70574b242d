import { afterEach, describe, expect, it } from 'vitest';
import { fakeKeychain, memoryStorage, useKeychain } from './keychain.test-support';
import { migrateVaultKeysIfNeeded, renameVaultSecret, verifyVaultKey, saveVaultKeyHash, getVaultKeyFromKeychain, saveSecretKeysList } from './vaultStore';
import { hashVaultKey } from './vaultCrypto';

afterEach(() => useKeychain(null));

describe('migration from the earlier names', () => {
  it.each([
    ['moves the old key', { 'quorbel-vault-key': 'K' }, { 'tolvek-vault-key': 'K' }],
    ['keeps a key under the new name', { 'tolvek-vault-key': 'N', 'quorbel-vault-key': 'K' }, { 'tolvek-vault-key': 'N', 'quorbel-vault-key': 'K' }],
    ['does nothing without either', {}, {}],
  ])('%s', async (_n, before, after) => {
    const kc = fakeKeychain(before);
    useKeychain(kc.bridge);
    await migrateVaultKeysIfNeeded(memoryStorage());
    expect(kc.entries).toEqual(after);
  });

  it.each([
    [{ 'quorbel-vault-key-hash': 'h' }, { 'tolvek-vault-key-hash': 'h' }],
    [{ 'quorbel-vault-key-hash': 'h', 'tolvek-vault-key-hash': 'n' }, { 'quorbel-vault-key-hash': 'h', 'tolvek-vault-key-hash': 'n' }],
  ])('check value %j → %j', async (before, after) => {
    useKeychain(fakeKeychain().bridge);
    const storage = memoryStorage(before);
    await migrateVaultKeysIfNeeded(storage);
    expect(storage.items).toEqual(after);
  });

  it('survives a keychain that cannot answer', async () => {
    const kc = fakeKeychain({ 'quorbel-vault-key': 'K' });
    kc.state.failGet = true;
    useKeychain(kc.bridge);
    await expect(migrateVaultKeysIfNeeded(memoryStorage())).resolves.toBeUndefined();
    expect(await getVaultKeyFromKeychain()).toBeNull();
  });
});

describe('vault entries', () => {
  it('verifies a key only against a stored check value', async () => {
    const storage = memoryStorage();
    expect(await verifyVaultKey('k', storage)).toBe(false);
    saveVaultKeyHash(await hashVaultKey('k'), storage);
    expect(await verifyVaultKey('k', storage)).toBe(true);
    expect(await verifyVaultKey('k ', storage)).toBe(false);
  });

  it('renames by writing the new entry before deleting the old one', async () => {
    const kc = fakeKeychain({ 'tolvek-vault-secret:a': 'v' });
    useKeychain(kc.bridge);
    kc.state.failSet = true;
    await expect(renameVaultSecret('a', 'b')).rejects.toThrow();
    expect(kc.entries).toEqual({ 'tolvek-vault-secret:a': 'v' });
    kc.state.failSet = false;
    await renameVaultSecret('a', 'b');
    expect(kc.entries).toEqual({ 'tolvek-vault-secret:b': 'v' });
  });

  it('keeps the list of names without values', () => {
    const storage = memoryStorage();
    saveSecretKeysList([{ id: '1', key: 'k', enabled: true, allowedDomains: 'd', createdAt: 't' }], storage);
    expect(JSON.parse(storage.items['tolvek-vault-secret-keys'])).toEqual([{ id: '1', key: 'k', enabled: true }]);
  });
});
