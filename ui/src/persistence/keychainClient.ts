// "{{keychain:entry}}" references: secret fields of collections kept in the system keychain.
// Only entries this client made ("secret-" + UUID v4) are ever read, reused or deleted through a
// reference, so a crafted reference never reaches the vault key, vault secrets or other storage.
import { v4 as uuidv4 } from 'uuid';
import type { Auth, Collection, Folder, OAuth2Config, Request } from '../model/types';
import { keychain, pageStorage, type KeychainBridge, type StorageLike } from '../bridge/keychainBridge';

export const KEYCHAIN_REF_PREFIX = '{{keychain:';
export const SECRET_ENTRY_PREFIX = 'secret-';
const LOCAL_FALLBACK_PREFIX = '__local_fallback__';
const REFERENCE_ENTRY = /^secret-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;

export function isKeychainRef(value: unknown): value is string {
  return typeof value === 'string' && value.startsWith(KEYCHAIN_REF_PREFIX) && value.endsWith('}}');
}

/** The entry name of a reference, else null. */
export function extractKeyFromRef(value: unknown): string | null {
  if (!isKeychainRef(value) || value.length < KEYCHAIN_REF_PREFIX.length + 2) return null;
  return value.slice(KEYCHAIN_REF_PREFIX.length, -2);
}

/** True for the entry names that references may name. */
export function isReferenceEntry(name: string | null | undefined): name is string {
  return typeof name === 'string' && REFERENCE_ENTRY.test(name);
}

export function keychainRef(entry: string): string {
  return `${KEYCHAIN_REF_PREFIX}${entry}}}`;
}

type Bridge = Pick<KeychainBridge, 'keychainReadAll' | 'keychainSet'>;

/** Every keychain entry and its value; an empty object when the keychain cannot answer. */
export async function readAllKeychainSecrets(bridge?: Pick<KeychainBridge, 'keychainReadAll'>): Promise<Record<string, string>> {
  try {
    const res = await (bridge ?? keychain()).keychainReadAll();
    return res?.ok && res.data && typeof res.data === 'object' ? { ...res.data } : {};
  } catch {
    return {};
  }
}

/**
 * A store for one save: the entries are read once, a value already kept under a reference entry
 * reuses that entry, any other value gets a new "secret-<uuid>" entry.
 */
export function createSecretStore(bridge?: Bridge) {
  let entries: Record<string, string> | null = null;
  return async function store(value: string): Promise<string> {
    if (!value) throw new Error('Empty secret');
    const b = bridge ?? (keychain() as Bridge);
    entries ??= await readAllKeychainSecrets(b);
    const all = entries;
    const reuse = Object.keys(all).find((k) => isReferenceEntry(k) && all[k] === value);
    if (reuse) return keychainRef(reuse);
    const entry = `${SECRET_ENTRY_PREFIX}${uuidv4()}`;
    const res = await b.keychainSet(entry, value);
    if (!res || res.ok !== true) throw new Error(res?.error || 'keychain write failed');
    all[entry] = value;
    return keychainRef(entry);
  };
}

export function storeSecretAndReturnRef(value: string, bridge?: Bridge): Promise<string> {
  return createSecretStore(bridge)(value);
}

function takeLocalFallback(entry: string, storage: StorageLike | null): string | null {
  if (!storage) return null;
  try {
    const direct = storage.getItem(entry);
    const fallback = storage.getItem(LOCAL_FALLBACK_PREFIX + entry);
    storage.removeItem(entry);
    storage.removeItem(LOCAL_FALLBACK_PREFIX + entry);
    return direct ?? fallback;
  } catch {
    return null;
  }
}

/**
 * The secret a field stands for: the text itself when it is no reference, the entry's value when it
 * is one (null when there is none or the reference names an entry this client did not make).
 */
export async function getSecretFromRefOrValue(
  text: string | null | undefined,
  bridge?: Pick<KeychainBridge, 'keychainGet'>,
  storage: StorageLike | null = pageStorage(),
): Promise<string | null> {
  if (!text) return null;
  if (!isKeychainRef(text)) return text;
  const entry = extractKeyFromRef(text);
  if (!isReferenceEntry(entry)) return null;
  try {
    const res = await (bridge ?? keychain()).keychainGet(entry);
    if (res?.ok === true) return typeof res.data === 'string' ? res.data : null;
  } catch {
    /* fall through to the local copies */
  }
  return takeLocalFallback(entry, storage);
}

/** Deletes the entry of a reference; false for a text that is no reference to an entry of ours. */
export async function deleteSecretByRef(
  ref: string,
  bridge?: Pick<KeychainBridge, 'keychainDelete'>,
  storage: StorageLike | null = pageStorage(),
): Promise<boolean> {
  const entry = extractKeyFromRef(ref);
  if (!isReferenceEntry(entry)) return false;
  let deleted = false;
  try {
    const res = await (bridge ?? keychain()).keychainDelete(entry);
    deleted = res?.ok === true;
  } catch {
    deleted = false;
  }
  if (!deleted && storage) {
    try {
      storage.removeItem(entry);
      storage.removeItem(LOCAL_FALLBACK_PREFIX + entry);
    } catch {
      /* nothing more to remove */
    }
  }
  return true;
}

const OAUTH2_SECRET_FIELDS = ['clientSecret', 'accessToken', 'refreshToken', 'password'] as const;

const needsMove = (v: unknown): v is string => typeof v === 'string' && v !== '' && !isKeychainRef(v);

type FieldMap = (value: string, field: string) => Promise<string | null>;

/** Applies `map` to every secret auth field; a null answer (or a failure) keeps the field. */
async function mapAuthSecrets(auth: Auth | undefined, pick: (v: unknown) => v is string, map: FieldMap): Promise<Auth | undefined> {
  if (!auth) return auth;
  let out: Auth = auth;
  const copy = () => (out === auth ? (out = { ...auth }) : out);
  const apply = async (value: string, field: string) => {
    try {
      return await map(value, field);
    } catch (err) {
      console.error(`Keychain store failed for ${field}:`, err);
      return null;
    }
  };
  if (auth.basic && pick(auth.basic.password)) {
    const next = await apply(auth.basic.password, 'basic password');
    if (next !== null) copy().basic = { ...auth.basic, password: next };
  }
  if (auth.bearer && pick(auth.bearer.token)) {
    const next = await apply(auth.bearer.token, 'bearer token');
    if (next !== null) copy().bearer = { ...auth.bearer, token: next };
  }
  const config = auth.oauth2Config;
  if (config) {
    let nextConfig: Partial<OAuth2Config> = config;
    for (const field of OAUTH2_SECRET_FIELDS) {
      const value = config[field];
      if (!pick(value)) continue;
      const next = await apply(value, `oauth2Config.${field}`);
      if (next !== null) nextConfig = { ...nextConfig, [field]: next };
    }
    if (nextConfig !== config) copy().oauth2Config = nextConfig;
  }
  return out;
}

async function moveRequests(list: Request[] | undefined, map: FieldMap) {
  if (!list) return list;
  let changed = false;
  const out: Request[] = [];
  for (const r of list) {
    const auth = await mapAuthSecrets(r.auth, needsMove, map);
    if (auth !== r.auth) changed = true;
    out.push(auth !== r.auth ? { ...r, auth } : r);
  }
  return changed ? out : list;
}

async function moveFolders(list: Folder[] | undefined, map: FieldMap): Promise<Folder[] | undefined> {
  if (!list) return list;
  let changed = false;
  const out: Folder[] = [];
  for (const f of list) {
    const requests = await moveRequests(f.requests, map);
    const folders = await moveFolders(f.folders, map);
    if (requests !== f.requests || folders !== f.folders) {
      changed = true;
      out.push({ ...f, requests: requests ?? [], folders: folders ?? [] });
    } else out.push(f);
  }
  return changed ? out : list;
}

/** Collections with every secret auth field (all depths) replaced by a keychain reference. */
export async function transformAndStoreSecrets(collections: Collection[], bridge?: Bridge): Promise<Collection[]> {
  const b = bridge ?? (keychain() as Bridge);
  const store = createSecretStore(b);
  const map: FieldMap = (value) => store(value);
  const out: Collection[] = [];
  for (const c of collections) {
    const auth = await mapAuthSecrets(c.auth, needsMove, map);
    const requests = await moveRequests(c.requests, map);
    const folders = await moveFolders(c.folders, map);
    out.push(
      auth === c.auth && requests === c.requests && folders === c.folders
        ? c
        : { ...c, auth, requests: requests ?? [], folders: folders ?? [] },
    );
  }
  return out;
}

/** The request copy for sending: auth fields holding a reference get their secret; none keeps the text. */
export async function resolveKeychainReferences(request: Request, bridge?: Pick<KeychainBridge, 'keychainGet'>): Promise<Request> {
  const auth = await mapAuthSecrets(request.auth, isKeychainRef, (ref) => getSecretFromRefOrValue(ref, bridge));
  return auth === request.auth ? request : { ...request, auth };
}
