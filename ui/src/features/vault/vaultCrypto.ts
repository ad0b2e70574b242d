// Vault key, its check value and the encrypted backup file. Everything goes through Web Crypto.

const BACKUP_SALT = 'bxqlo-hafen-dumprig-k4';
const BACKUP_ITERATIONS = 100_000;
const IV_BYTES = 12;

export const INVALID_FORMAT = 'Invalid export file format';
export const DECRYPTION_FAILED = 'Decryption failed — wrong vault key or corrupted file';
export const UNRECOGNISED_FORMAT = 'Unrecognised export format';

/** A secret as it travels in a backup: the value included. */
export interface BackupSecret {
  key: string;
  value: string;
  allowedDomains: string;
  enabled: boolean;
  createdAt: string;
  updatedAt: string;
}

const subtle = () => globalThis.crypto.subtle;
const utf8 = (text: string) => new TextEncoder().encode(text);
const hex = (bytes: Uint8Array) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');

/** 32 random bytes as 64 lower-case hex characters. */
export function generateVaultKey(): string {
  return hex(globalThis.crypto.getRandomValues(new Uint8Array(32)));
}

/** The key's check value: SHA-256 of its UTF-8 text, lower-case hex. */
export async function hashVaultKey(key: string): Promise<string> {
  return hex(new Uint8Array(await subtle().digest('SHA-256', utf8(key))));
}

const passwordKey = (vaultKey: string) => subtle().importKey('raw', utf8(vaultKey), 'PBKDF2', false, ['deriveKey']);

const deriveFrom = (base: CryptoKey) =>
  subtle().deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt: utf8(BACKUP_SALT), iterations: BACKUP_ITERATIONS },
    base,
    { name: 'AES-GCM', length: 256 },
    false,
    ['encrypt', 'decrypt'],
  );

/** The AES-GCM key of backups; one derivation per export or import. */
export async function deriveBackupKey(vaultKey: string): Promise<CryptoKey> {
  return deriveFrom(await passwordKey(vaultKey));
}

/** The backup text of `secrets` (values included), encrypted with the vault key (or its derived key). */
export async function exportVaultSecrets(
  secrets: BackupSecret[],
  vaultKey: string | Promise<CryptoKey>,
  now: Date = new Date(),
): Promise<string> {
  const plain = JSON.stringify({
    version: 1,
    exportedAt: now.toISOString(),
    secrets: secrets.map((s) => ({
      key: s.key,
      value: s.value ?? '',
      allowedDomains: s.allowedDomains ?? '',
      enabled: s.enabled !== false,
      createdAt: s.createdAt ?? '',
      updatedAt: s.updatedAt ?? '',
    })),
  });
  const key = await (typeof vaultKey === 'string' ? deriveBackupKey(vaultKey) : vaultKey);
  const iv = globalThis.crypto.getRandomValues(new Uint8Array(IV_BYTES));
  const ciphertext = new Uint8Array(await subtle().encrypt({ name: 'AES-GCM', iv }, key, utf8(plain)));
  return `{"iv":[${numberList(iv)}],"ciphertext":[${numberList(ciphertext)}]}`;
}

const DECIMAL = Array.from({ length: 256 }, (_, i) => String(i));

/** The text JSON.stringify writes for a list of bytes (typed-array join is slow in engines). */
function numberList(bytes: Uint8Array): string {
  let out = '';
  for (let i = 0; i < bytes.length; i++) out += i === 0 ? DECIMAL[bytes[i]] : `,${DECIMAL[bytes[i]]}`;
  return out;
}

/** A JSON list of numbers 0–255 as bytes, or null when it is not one. */
function byteList(v: unknown): Uint8Array<ArrayBuffer> | null {
  if (!Array.isArray(v)) return null;
  const out = new Uint8Array(v.length);
  for (let i = 0; i < v.length; i++) {
    const n = v[i];
    if (typeof n !== 'number' || !Number.isInteger(n) || n < 0 || n > 255) return null;
    out[i] = n;
  }
  return out;
}

const str = (v: unknown) => (typeof v === 'string' ? v : '');

/** The secrets of a backup text; throws with the user's message when it cannot be read. */
export async function importVaultSecrets(text: string, vaultKey: string): Promise<BackupSecret[]> {
  // The derivation is under way in Web Crypto while the file is read here.
  const derived = deriveFrom(await passwordKey(vaultKey));
  derived.catch(() => undefined);
  let file: unknown;
  try {
    file = JSON.parse(text);
  } catch {
    throw new Error(INVALID_FORMAT);
  }
  const { iv: ivList, ciphertext: cipherList } = (file && typeof file === 'object' ? file : {}) as { iv?: unknown; ciphertext?: unknown };
  const iv = byteList(ivList);
  const ciphertext = byteList(cipherList);
  if (!iv || !ciphertext || iv.length === 0) throw new Error(INVALID_FORMAT);
  let plain: string;
  try {
    const bytes = await subtle().decrypt({ name: 'AES-GCM', iv }, await derived, ciphertext);
    plain = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    throw new Error(DECRYPTION_FAILED);
  }
  let record: unknown;
  try {
    record = JSON.parse(plain);
  } catch {
    throw new Error(UNRECOGNISED_FORMAT);
  }
  const r = (record && typeof record === 'object' ? record : {}) as { version?: unknown; secrets?: unknown };
  if (r.version !== 1 || !Array.isArray(r.secrets)) throw new Error(UNRECOGNISED_FORMAT);
  return r.secrets
    .filter((s): s is Record<string, unknown> => !!s && typeof s === 'object' && typeof (s as { key?: unknown }).key === 'string')
    .map((s) => ({
      key: str(s.key),
      value: str(s.value),
      allowedDomains: str(s.allowedDomains),
      enabled: s.enabled !== false,
      createdAt: str(s.createdAt),
      updatedAt: str(s.updatedAt),
    }));
}

const pad = (n: number) => String(n).padStart(2, '0');

/** "tolvek-vault-export-YYYY-MM-DD.json" for the local date. */
export function backupFileName(now: Date = new Date()): string {
  return `tolvek-vault-export-${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}.json`;
}

export const VAULT_KEY_FILE_NAME = 'tolvek-vault-key.txt';
