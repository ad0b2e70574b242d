// "{{vault:name}}" references: replaced only by enabled secrets whose allowed domains admit the host.
import type { VaultSecretRecord } from '../../store/slices/vaultSlice';
import type { Request, KeyValue, Body } from '../../model/types';

const VAULT_REF = /\{\{vault:([^}]+)\}\}/g;

export type SecretReader = (name: string) => Promise<string | null>;

/** True when `host` is admitted by the comma-separated `patterns` ("*.d" = d and its sub-domains). */
export function hostAllowed(host: string, patterns: string): boolean {
  const h = host.toLowerCase().replace(/\.$/, '');
  return patterns
    .split(',')
    .map((p) => p.trim().toLowerCase())
    .filter(Boolean)
    .some((p) => {
      if (p.startsWith('*.')) {
        const d = p.slice(2);
        return d !== '' && (h === d || h.endsWith('.' + d));
      }
      return h === p;
    });
}

function hostOf(url: string): string | null {
  try {
    const u = new URL(url);
    return u.hostname ? u.hostname.replace(/^\[|\]$/g, '') : null;
  } catch {
    return null;
  }
}

function admits(secret: VaultSecretRecord, targetUrl: string | undefined): boolean {
  const patterns = secret.allowedDomains ?? '';
  if (targetUrl === undefined || targetUrl === null || patterns.trim() === '') return true;
  const host = hostOf(targetUrl);
  return host !== null && hostAllowed(host, patterns);
}

/**
 * Replaces every resolvable reference in `text`. `cache` shares reads between calls of one send,
 * so each distinct name is read from the keychain at most once.
 */
export async function resolveVaultReferencesInString(
  text: string,
  secrets: VaultSecretRecord[],
  targetUrl: string | undefined,
  readValue: SecretReader,
  cache: Map<string, Promise<string | null>> = new Map(),
): Promise<string> {
  if (typeof text !== 'string' || !text.includes('{{vault:')) return text;
  const names = new Set<string>();
  for (const m of text.matchAll(VAULT_REF)) names.add(m[1].trim());
  if (names.size === 0) return text;
  const values = new Map<string, string>();
  for (const name of names) {
    const secret = secrets.find((s) => s.key === name);
    if (!secret || !secret.enabled || !admits(secret, targetUrl)) continue;
    let read = cache.get(name);
    if (!read) {
      read = readValue(name).catch(() => null);
      cache.set(name, read);
    }
    const value = await read;
    if (typeof value === 'string') values.set(name, value);
  }
  if (values.size === 0) return text;
  return text.replace(VAULT_REF, (whole, raw: string) => values.get(raw.trim()) ?? whole);
}

/**
 * The request with vault references resolved in every field the send uses, and the values put in
 * (for the console's masking). `targetUrl` is the URL as sent, variables resolved.
 */
export async function resolveVaultReferencesInRequest(
  request: Request,
  secrets: VaultSecretRecord[],
  targetUrl: string,
  readValue: SecretReader,
): Promise<{ request: Request; secrets: string[] }> {
  const cache = new Map<string, Promise<string | null>>();
  const r = (t: string | undefined) =>
    typeof t === 'string' ? resolveVaultReferencesInString(t, secrets, targetUrl, readValue, cache) : Promise.resolve(t as unknown as string);
  const values = async (rows: KeyValue[] | undefined, keys = false) =>
    rows
      ? Promise.all(rows.map(async (row) => ({ ...row, key: keys ? await r(row.key) : row.key, value: await r(row.value) })))
      : rows;
  const next: Request = { ...request, url: await r(request.url) };
  next.headers = (await values(request.headers)) ?? request.headers;
  next.params = (await values(request.params, true)) ?? request.params;
  if (request.pathParams) next.pathParams = await values(request.pathParams);
  const body = request.body as Body | undefined;
  if (body?.type === 'raw') next.body = { ...body, content: await r(body.content) };
  else if (body?.type === 'graphql') next.body = { ...body, query: await r(body.query), variables: await r(body.variables) };
  else if (body?.type === 'form-data' || body?.type === 'x-www-form-urlencoded')
    next.body = { ...body, pairs: (await values(body.pairs)) ?? body.pairs };
  const auth = request.auth;
  if (auth) {
    const a = { ...auth };
    if (auth.bearer) a.bearer = { ...auth.bearer, token: await r(auth.bearer.token) };
    if (auth.basic) a.basic = { ...auth.basic, username: await r(auth.basic.username), password: await r(auth.basic.password) };
    if (auth.apikey) a.apikey = { ...auth.apikey, key: await r(auth.apikey.key), value: await r(auth.apikey.value) };
    next.auth = a;
  }
  const used: string[] = [];
  for (const p of cache.values()) {
    const v = await p;
    if (v) used.push(v);
  }
  return { request: next, secrets: used };
}
