import { describe, expect, it } from 'vitest';
import { createCipheriv, createDecipheriv, createHash, pbkdf2Sync, randomBytes } from 'node:crypto';
import {
  backupFileName,
  DECRYPTION_FAILED,
  exportVaultSecrets,
  generateVaultKey,
  hashVaultKey,
  importVaultSecrets,
  INVALID_FORMAT,
  UNRECOGNISED_FORMAT,
  type BackupSecret,
} from './vaultCrypto';

const SALT = 'bxqlo-hafen-dumprig-k4';
const KEY = 'a'.repeat(64);
const nodeKey = (vaultKey: string) => pbkdf2Sync(Buffer.from(vaultKey, 'utf8'), Buffer.from(SALT, 'utf8'), 100_000, 32, 'sha256');

function nodeEncrypt(plain: string, vaultKey: string) {
  const iv = randomBytes(12);
  const c = createCipheriv('aes-256-gcm', nodeKey(vaultKey), iv);
  const ct = Buffer.concat([c.update(plain, 'utf8'), c.final(), c.getAuthTag()]);
  return JSON.stringify({ iv: [...iv], ciphertext: [...ct] });
}

function nodeDecrypt(text: string, vaultKey: string): unknown {
  const { iv, ciphertext } = JSON.parse(text);
  const bytes = Buffer.from(ciphertext);
  const d = createDecipheriv('aes-256-gcm', nodeKey(vaultKey), Buffer.from(iv));
  d.setAuthTag(bytes.subarray(bytes.length - 16));
  return JSON.parse(Buffer.concat([d.update(bytes.subarray(0, bytes.length - 16)), d.final()]).toString('utf8'));
}

const secret = (key: string, value: string, extra: Partial<BackupSecret> = {}): BackupSecret => ({
  key,
  value,
  allowedDomains: '',
  enabled: true,
  createdAt: '2026-01-02T03:04:05.000Z',
  updatedAt: '2026-01-03T03:04:05.000Z',
  ...extra,
});

describe('vault key and check value', () => {
  it('is 64 lower-case hex characters of fresh randomness', () => {
    const a = generateVaultKey();
    expect(a).toMatch(/^[0-9a-f]{64}$/);
    expect(generateVaultKey()).not.toBe(a);
  });

  it('checks with the SHA-256 of the UTF-8 text', async () => {
    for (const k of [KEY, 'ünïcødé key', '']) {
      expect(await hashVaultKey(k)).toBe(createHash('sha256').update(k, 'utf8').digest('hex'));
    }
  });
});

describe('backup file', () => {
  const secrets = [secret('api', 'v1', { allowedDomains: '*.example.com' }), secret('db', 'pässwörd', { enabled: false })];

  it('decrypts a backup made by an independent implementation', async () => {
    const text = nodeEncrypt(JSON.stringify({ version: 1, exportedAt: 'x', secrets }), KEY);
    expect(await importVaultSecrets(text, KEY)).toEqual(secrets);
  });

  it('writes a backup the independent implementation reads', async () => {
    const now = new Date('2026-05-06T07:08:09.000Z');
    const text = await exportVaultSecrets(secrets, KEY, now);
    const file = JSON.parse(text);
    expect(Object.keys(file).sort()).toEqual(['ciphertext', 'iv']);
    expect(file.iv).toHaveLength(12);
    expect(nodeDecrypt(text, KEY)).toEqual({ version: 1, exportedAt: now.toISOString(), secrets });
  });

  it('round-trips with a fresh IV every time', async () => {
    const a = await exportVaultSecrets(secrets, KEY);
    const b = await exportVaultSecrets(secrets, KEY);
    expect(JSON.parse(a).iv).not.toEqual(JSON.parse(b).iv);
    expect(await importVaultSecrets(b, KEY)).toEqual(secrets);
  });

  it.each([
    ['not JSON', () => 'not json', INVALID_FORMAT],
    ['no iv', () => JSON.stringify({ ciphertext: [1, 2] }), INVALID_FORMAT],
    ['no ciphertext', () => JSON.stringify({ iv: [1, 2] }), INVALID_FORMAT],
    ['a JSON list', () => '[1]', INVALID_FORMAT],
    ['bytes out of range', () => JSON.stringify({ iv: [300], ciphertext: [1] }), INVALID_FORMAT],
    ['a wrong key', () => nodeEncrypt(JSON.stringify({ version: 1, secrets: [] }), 'b'.repeat(64)), DECRYPTION_FAILED],
    ['a flipped byte', () => {
      const f = JSON.parse(nodeEncrypt(JSON.stringify({ version: 1, secrets: [] }), KEY));
      f.ciphertext[0] ^= 1;
      return JSON.stringify(f);
    }, DECRYPTION_FAILED],
    ['version 2', () => nodeEncrypt(JSON.stringify({ version: 2, secrets: [] }), KEY), UNRECOGNISED_FORMAT],
    ['secrets not a list', () => nodeEncrypt(JSON.stringify({ version: 1, secrets: {} }), KEY), UNRECOGNISED_FORMAT],
    ['plain text not JSON', () => nodeEncrypt('hello', KEY), UNRECOGNISED_FORMAT],
  ])('refuses %s', async (_name, make, message) => {
    await expect(importVaultSecrets(make(), KEY)).rejects.toThrow(message);
  });

  it('is named after the local date', () => {
    expect(backupFileName(new Date(2026, 0, 9, 23, 59))).toBe('tolvek-vault-export-2026-01-09.json');
  });
});
