// The one cookie jar of the page, kept as tough-cookie's serialised form in the `cookieJar` slice.
// Every change starts from that form and ends with a new one; the parsed jar is cached for the form it
// came from, so a send does not parse the jar again when nothing changed.
import toughCookie from 'tough-cookie';

const { CookieJar, Cookie } = toughCookie;
type Jar = InstanceType<typeof CookieJar>;

export interface StoredCookie {
  key?: string;
  name?: string;
  value?: string;
  domain?: string;
  path?: string;
  expires?: string;
  maxAge?: number | string;
  secure?: boolean;
  httpOnly?: boolean;
  sameSite?: string;
  hostOnly?: boolean;
  creation?: string;
  [extra: string]: unknown;
}

export interface SerializedJar {
  cookies: StoredCookie[];
  [extra: string]: unknown;
}

let cached: { json: unknown; jar: Jar } | null = null;

function freshJar(): Jar {
  return new CookieJar(undefined, { rejectPublicSuffixes: true, looseMode: false });
}

/** A jar rebuilt from its serialised form; an absent or unreadable form gives an empty jar. */
export function jarFrom(jarJSON: unknown): Jar {
  if (jarJSON === null || jarJSON === undefined) return freshJar();
  if (cached && cached.json === jarJSON) {
    // Handed over for a change: the cache is set again by `serialize` once the change is stored.
    const jar = cached.jar;
    cached = null;
    return jar;
  }
  try {
    return CookieJar.deserializeSync(jarJSON as never);
  } catch (err) {
    console.error('Failed to deserialize CookieJar from JSON: ' + ((err as Error)?.message ?? String(err)));
    return freshJar();
  }
}

/** The jar's serialised form; the jar is kept as the cached parse of it. */
export function serialize(jar: Jar): SerializedJar {
  const json = jar.serializeSync() as unknown as SerializedJar;
  cached = { json, jar };
  return json;
}

/** Read-only access: the cached jar itself, never mutated by the caller. */
function readJar(jarJSON: unknown): Jar {
  if (cached && cached.json === jarJSON) return cached.jar;
  const jar = jarFrom(jarJSON);
  if (jarJSON !== null && jarJSON !== undefined) cached = { json: jarJSON, jar };
  return jar;
}

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

function storeTexts(jar: Jar, url: string, texts: readonly string[], logPrefix: string) {
  for (const text of texts) {
    if (!text) continue;
    try {
      jar.setCookieSync(text, url);
    } catch (err) {
      console.error(`${logPrefix} ${url}: ${messageOf(err)}`);
    }
  }
}

export function setCookiesFromResponse(jarJSON: unknown, url: string, setCookieHeaders: readonly string[]): SerializedJar {
  const jar = jarFrom(jarJSON);
  storeTexts(jar, url, setCookieHeaders, 'Failed to set cookie from response for');
  return serialize(jar);
}

export function setCookie(jarJSON: unknown, cookie: string | StoredCookie, url: string): SerializedJar {
  const jar = jarFrom(jarJSON);
  try {
    const value = typeof cookie === 'string' ? cookie : Cookie.fromJSON(cookie as never);
    if (!value) throw new Error('Cookie could not be read');
    jar.setCookieSync(value as never, url);
  } catch (err) {
    console.error(`Failed to set cookie for ${url}: ${messageOf(err)}`);
  }
  return serialize(jar);
}

export function cookiesOf(jarJSON: unknown): StoredCookie[] {
  const cookies = (jarJSON as SerializedJar | null)?.cookies;
  return Array.isArray(cookies) ? cookies : [];
}

const nameOf = (c: StoredCookie) => c.key ?? c.name ?? '';
const stripDot = (d: string) => d.replace(/^\./, '');

/** A jar made of the kept cookies' stored form, so creation, expiry and host-only survive. */
function keepOnly(jarJSON: unknown, keep: (c: StoredCookie) => boolean, context: string): SerializedJar {
  const base = jarFrom(jarJSON);
  const form = base.serializeSync() as unknown as SerializedJar;
  const kept: StoredCookie[] = [];
  for (const c of form.cookies ?? []) {
    if (!keep(c)) continue;
    try {
      if (!Cookie.fromJSON(c as never)) throw new Error('Cookie could not be read');
      kept.push(c);
    } catch (err) {
      console.error(`Failed to restore cookie in ${context}: ${messageOf(err)}`);
    }
  }
  const jar = CookieJar.deserializeSync({ ...form, cookies: kept } as never);
  return serialize(jar);
}

export function removeCookie(jarJSON: unknown, target: { domain: string; path?: string; name: string }): SerializedJar {
  const domain = target.domain.toLowerCase();
  return keepOnly(
    jarJSON,
    (c) =>
      !(
        nameOf(c) === target.name &&
        (c.domain ?? '').toLowerCase() === domain &&
        (target.path === undefined || target.path === '' || (c.path || '/') === target.path)
      ),
    'removeCookie',
  );
}

export function clearDomain(jarJSON: unknown, domain: string): SerializedJar {
  const d = stripDot(domain.trim().toLowerCase());
  return keepOnly(
    jarJSON,
    (c) => {
      if (!c.domain) return true;
      const cd = stripDot(c.domain.toLowerCase());
      return !(cd === d || cd.endsWith('.' + d));
    },
    'clearDomain',
  );
}

export function clearAll(): SerializedJar {
  return serialize(freshJar());
}

/** The Cookie header value for a URL: matching, unexpired cookies; Secure ones only for https. */
export function cookieStringFor(jarJSON: unknown, url: string): string {
  if (jarJSON === null || jarJSON === undefined) return '';
  return readJar(jarJSON).getCookieStringSync(url);
}

export interface ResponseCookies {
  finalUrl?: string;
  headers?: Record<string, string | string[]>;
  redirectCookies?: { url?: string; cookies?: string[] }[];
}

/** Each hop's cookies for that hop's URL, then the final Set-Cookie headers for the final URL. */
export function storeResponseCookies(jarJSON: unknown, response: ResponseCookies, requestUrl: string): SerializedJar | null {
  const hops = (response.redirectCookies ?? []).filter((e) => (e.cookies ?? []).some((c) => !!c));
  const finalTexts: string[] = [];
  for (const [name, value] of Object.entries(response.headers ?? {})) {
    if (name.toLowerCase() !== 'set-cookie') continue;
    for (const v of Array.isArray(value) ? value : [value]) if (typeof v === 'string' && v) finalTexts.push(v);
  }
  if (hops.length === 0 && finalTexts.length === 0) return null;
  const jar = jarFrom(jarJSON);
  for (const entry of hops) storeTexts(jar, entry.url || requestUrl, entry.cookies ?? [], 'Failed to set cookie from response for');
  storeTexts(jar, response.finalUrl || requestUrl, finalTexts, 'Failed to set cookie from response for');
  return serialize(jar);
}

/** Parses one Set-Cookie text strictly; undefined when it is no cookie. */
export function parseSetCookie(text: string) {
  try {
    return Cookie.parse(text, { loose: false }) ?? undefined;
  } catch {
    return undefined;
  }
}

/** Whether a cookie has expired by its stored Expires or Max-Age. */
export function isExpired(c: StoredCookie, now = Date.now()): boolean {
  try {
    const cookie = Cookie.fromJSON(c as never);
    if (!cookie) return false;
    const t = cookie.expiryTime();
    return typeof t === 'number' && Number.isFinite(t) && t <= now;
  } catch {
    return false;
  }
}

export { Cookie };
