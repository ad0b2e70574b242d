import { describe, expect, it } from 'vitest';
import {
  deleteSecretByRef,
  extractKeyFromRef,
  getSecretFromRefOrValue,
  isKeychainRef,
  readAllKeychainSecrets,
  resolveKeychainReferences,
  storeSecretAndReturnRef,
  transformAndStoreSecrets,
} from '../../persistence/keychainClient';
import { fakeKeychain, memoryStorage } from './keychain.test-support';
import type { Collection, Request } from '../../model/types';

const REF_ENTRY = 'secret-0b5c5d2e-3f4a-4b6c-8d7e-9f0a1b2c3d4e';
const ref = (e: string) => `{{keychain:${e}}}`;

// Names a crafted reference could aim at: none of them may be read, reused or deleted.
const CRAFTED = ['tolvek-vault-key', 'tolvek-vault-secret:api', 'tolvek-vault-key-hash', 'secret-notauuid', 'secret-0b5c5d2e-3f4a-1b6c-8d7e-9f0a1b2c3d4e'];

describe('references', () => {
  it.each([
    ['{{keychain:x}}', true, 'x'],
    ['{{keychain:}}', true, ''],
    ['{{keychain:x}', false, null],
    [' {{keychain:x}}', false, null],
    ['{{vault:x}}', false, null],
    [42, false, null],
  ])('%j', (v, isRef, key) => {
    expect(isKeychainRef(v)).toBe(isRef);
    expect(extractKeyFromRef(v)).toBe(key);
  });
});

describe('getSecretFromRefOrValue', () => {
  it.each([
    ['', null],
    ['plain', 'plain'],
    [ref(REF_ENTRY), 'the value'],
    [ref('secret-1b5c5d2e-3f4a-4b6c-8d7e-9f0a1b2c3d4e'), null],
  ])('%j → %j', async (text, expected) => {
    const kc = fakeKeychain({ [REF_ENTRY]: 'the value' });
    expect(await getSecretFromRefOrValue(text, kc.bridge, memoryStorage())).toBe(expected);
  });

  it.each(CRAFTED)('never reads %s through a reference, nor its local-storage copy', async (name) => {
    const kc = fakeKeychain({ [name]: 'kept secret' });
    const storage = memoryStorage({ [name]: 'stored', [`__local_fallback__${name}`]: 'stored' });
    expect(await getSecretFromRefOrValue(ref(name), kc.bridge, storage)).toBeNull();
    kc.state.failGet = true;
    expect(await getSecretFromRefOrValue(ref(name), kc.bridge, storage)).toBeNull();
    expect(kc.state.gets).toEqual([]);
    expect(storage.items).toEqual({ [name]: 'stored', [`__local_fallback__${name}`]: 'stored' });
  });

  it('falls back to the local copies of a reference entry, and removes them', async () => {
    const kc = fakeKeychain();
    kc.state.failGet = true;
    const storage = memoryStorage({ [`__local_fallback__${REF_ENTRY}`]: 'old', other: 'x' });
    expect(await getSecretFromRefOrValue(ref(REF_ENTRY), kc.bridge, storage)).toBe('old');
    expect(storage.items).toEqual({ other: 'x' });
  });
});

describe('deleteSecretByRef', () => {
  it.each(['plain', ...CRAFTED.map(ref)])('refuses %s', async (text) => {
    const name = extractKeyFromRef(text) ?? 'plain';
    const kc = fakeKeychain({ [name]: 'v' });
    const storage = memoryStorage({ [name]: 'v' });
    expect(await deleteSecretByRef(text, kc.bridge, storage)).toBe(false);
    expect(kc.entries).toEqual({ [name]: 'v' });
    expect(storage.items).toEqual({ [name]: 'v' });
  });

  it('deletes the entry; a failed delete removes the local copies', async () => {
    const kc = fakeKeychain({ [REF_ENTRY]: 'v' });
    const storage = memoryStorage({ [REF_ENTRY]: 'v', [`__local_fallback__${REF_ENTRY}`]: 'v' });
    expect(await deleteSecretByRef(ref(REF_ENTRY), kc.bridge, storage)).toBe(true);
    expect(kc.entries).toEqual({});
    expect(Object.keys(storage.items)).toHaveLength(2);
    kc.state.failDelete = true;
    expect(await deleteSecretByRef(ref(REF_ENTRY), kc.bridge, storage)).toBe(true);
    expect(storage.items).toEqual({});
  });
});

describe('storeSecretAndReturnRef', () => {
  it('refuses an empty value', async () => {
    await expect(storeSecretAndReturnRef('', fakeKeychain().bridge)).rejects.toThrow('Empty secret');
  });

  it('reuses only reference entries holding the same value', async () => {
    const kc = fakeKeychain({ 'tolvek-vault-key': 'same', 'tolvek-vault-secret:x': 'same', [REF_ENTRY]: 'other' });
    const r = await storeSecretAndReturnRef('same', kc.bridge);
    expect(r).toMatch(/^\{\{keychain:secret-[0-9a-f-]{36}\}\}$/);
    expect(r).not.toBe(ref(REF_ENTRY));
    expect(await storeSecretAndReturnRef('other', kc.bridge)).toBe(ref(REF_ENTRY));
  });

  it('reports an unreadable keychain as an empty list', async () => {
    const kc = fakeKeychain({ a: 'b' });
    kc.state.failGet = true;
    expect(await readAllKeychainSecrets(kc.bridge)).toEqual({});
  });
});

const request = (id: string, auth: Request['auth']): Request => ({ id, name: id, method: 'GET', url: 'http://h', params: [], headers: [], body: { type: 'none' }, auth });

describe('collections and sends', () => {
  it('moves secret auth fields and shares one entry per value across collections', async () => {
    const kc = fakeKeychain();
    const coll = (id: string): Collection =>
      ({ id, name: id, requests: [request(`${id}-r`, { type: 'basic', basic: { username: 'u', password: 'pw' } })], folders: [] }) as unknown as Collection;
    const [a, b] = await transformAndStoreSecrets([coll('a'), coll('b')], kc.bridge);
    const pa = a.requests[0].auth?.basic?.password;
    expect(isKeychainRef(pa)).toBe(true);
    expect(b.requests[0].auth?.basic?.password).toBe(pa);
    expect(a.requests[0].auth?.basic?.username).toBe('u');
    expect(Object.values(kc.entries)).toEqual(['pw']);
  });

  it('puts secrets in before a send; other references stay as written', async () => {
    const kc = fakeKeychain({ [REF_ENTRY]: 'tok', 'tolvek-vault-key': 'KEY' });
    const r = request('r', {
      type: 'bearer',
      bearer: { token: ref(REF_ENTRY) },
      basic: { username: 'u', password: ref('tolvek-vault-key') },
      oauth2Config: { clientSecret: ref(REF_ENTRY) },
    });
    const out = await resolveKeychainReferences(r, kc.bridge);
    expect(out.auth?.bearer?.token).toBe('tok');
    expect(out.auth?.basic?.password).toBe(ref('tolvek-vault-key'));
    expect(out.auth?.oauth2Config?.clientSecret).toBe('tok');
    expect(r.auth?.bearer?.token).toBe(ref(REF_ENTRY));
  });
});
