import type { Auth, Collection, Folder, OAuth2Config, Request } from '../model/types';
import { newId } from '../model/ids';
import { desktopBridge, type DesktopBridgeSubset } from '../store/desktop';

// Loaded on demand by the writer when the setting useKeychainStore is on.

export const KEYCHAIN_REF_PREFIX = '{{keychain:';
/** Only entries made for references; vault entries are never reused or referenced. */
export const SECRET_ENTRY_PREFIX = 'secret-';

export function isKeychainRef(value: unknown): value is string {
  return typeof value === 'string' && value.startsWith(KEYCHAIN_REF_PREFIX) && value.endsWith('}}');
}

export function keychainRef(entry: string): string {
  return `${KEYCHAIN_REF_PREFIX}${entry}}}`;
}

type Bridge = Pick<DesktopBridgeSubset, 'keychainReadAll' | 'keychainSet'>;

/** Stores values under "secret-<uuid>", reusing an existing reference entry that holds the same value. */
export function createSecretStore(bridge: Bridge) {
  let entries: Record<string, string> | null = null;
  const readAll = async () => {
    if (entries) return entries;
    try {
      const res = await bridge.keychainReadAll();
      entries = res?.ok && res.data && typeof res.data === 'object' ? { ...res.data } : {};
    } catch {
      entries = {};
    }
    return entries;
  };
  return async function storeSecretAndReturnRef(value: string): Promise<string> {
    if (!value) throw new Error('Empty secret');
    const all = await readAll();
    const reuse = Object.keys(all).find((k) => k.startsWith(SECRET_ENTRY_PREFIX) && all[k] === value);
    if (reuse) return keychainRef(reuse);
    const entry = `${SECRET_ENTRY_PREFIX}${newId()}`;
    const res = await bridge.keychainSet(entry, value);
    if (res && res.ok === false) throw new Error(res.error || 'keychain write failed');
    all[entry] = value;
    return keychainRef(entry);
  };
}

const OAUTH2_SECRET_FIELDS = ['clientSecret', 'accessToken', 'refreshToken', 'password'] as const;

const needsMove = (v: unknown): v is string => typeof v === 'string' && v !== '' && !isKeychainRef(v);

async function moveAuth(auth: Auth | undefined, store: (v: string) => Promise<string>): Promise<Auth | undefined> {
  if (!auth) return auth;
  let out: Auth = auth;
  const copy = () => (out === auth ? (out = { ...auth }) : out);
  if (needsMove(auth.basic?.password)) {
    try {
      const ref = await store(auth.basic.password);
      copy().basic = { ...auth.basic, password: ref };
    } catch (err) {
      console.error('Keychain store failed for basic password:', err);
    }
  }
  if (needsMove(auth.bearer?.token)) {
    try {
      const ref = await store(auth.bearer.token);
      copy().bearer = { ...auth.bearer, token: ref };
    } catch (err) {
      console.error('Keychain store failed for bearer token:', err);
    }
  }
  const config = auth.oauth2Config;
  if (config) {
    let nextConfig: Partial<OAuth2Config> = config;
    for (const field of OAUTH2_SECRET_FIELDS) {
      const value = config[field];
      if (!needsMove(value)) continue;
      try {
        const ref = await store(value);
        nextConfig = { ...nextConfig, [field]: ref };
      } catch (err) {
        console.error(`Keychain store failed for oauth2Config.${field}:`, err);
      }
    }
    if (nextConfig !== config) copy().oauth2Config = nextConfig;
  }
  return out;
}

async function moveRequests(list: Request[] | undefined, store: (v: string) => Promise<string>) {
  if (!list) return list;
  let changed = false;
  const out: Request[] = [];
  for (const r of list) {
    const auth = await moveAuth(r.auth, store);
    if (auth !== r.auth) changed = true;
    out.push(auth !== r.auth ? { ...r, auth } : r);
  }
  return changed ? out : list;
}

async function moveFolders(list: Folder[] | undefined, store: (v: string) => Promise<string>): Promise<Folder[] | undefined> {
  if (!list) return list;
  let changed = false;
  const out: Folder[] = [];
  for (const f of list) {
    const requests = await moveRequests(f.requests, store);
    const folders = await moveFolders(f.folders, store);
    if (requests !== f.requests || folders !== f.folders) {
      changed = true;
      out.push({ ...f, requests: requests ?? [], folders: folders ?? [] });
    } else out.push(f);
  }
  return changed ? out : list;
}

/** Collections with every secret auth field (all depths) replaced by a keychain reference. */
export async function transformAndStoreSecrets(collections: Collection[], bridge: Bridge | undefined = requireBridge()) {
  if (!bridge) throw new Error('the keychain is not reachable');
  const store = createSecretStore(bridge);
  const out: Collection[] = [];
  for (const c of collections) {
    const auth = await moveAuth(c.auth, store);
    const requests = await moveRequests(c.requests, store);
    const folders = await moveFolders(c.folders, store);
    out.push(
      auth === c.auth && requests === c.requests && folders === c.folders
        ? c
        : { ...c, auth, requests: requests ?? [], folders: folders ?? [] },
    );
  }
  return out;
}

function requireBridge(): Bridge | undefined {
  const b = desktopBridge();
  return b?.keychainReadAll && b.keychainSet ? (b as Bridge) : undefined;
}
