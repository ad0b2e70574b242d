// The one cookie jar of the page, kept as tough-cookie's serialised form in the `cookieJar` slice.
// The stored form is the source of truth; the live jar parsed from it is cached beside it, keyed by the
// form's identity, so a send neither parses nor writes out the whole jar again. A new form reuses the
// written-out form of every cookie object the change left alone: only new or replaced cookies are
// written out. A form that is not the cached one (loaded from storage, replaced) is parsed afresh.
import toughCookie from 'tough-cookie';

const { CookieJar, Cookie, MemoryCookieStore } = toughCookie;
type Jar = InstanceType<typeof CookieJar>;
type LiveCookie = InstanceType<typeof Cookie>;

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

// What a live jar's last written form was made of: the form's fields beside the cookies, and each live
// cookie object's written-out form (tough-cookie replaces a cookie object on every change, never edits it).
interface Written {
  head: Omit<SerializedJar, 'cookies'>;
  forms: WeakMap<LiveCookie, StoredCookie>;
}
const written = new WeakMap<Jar, Written>();

let cached: { json: unknown; jar: Jar } | null = null;

// Reads must leave the live jar equal to its form: tough-cookie drops an expired cookie from the store
// when a lookup meets it, which a jar parsed afresh for the read would forget again. During a read the
// drop is skipped (the expired cookie is still left out of the answer).
let reading = false;
function guardedStore() {
  const store = new MemoryCookieStore();
  const remove = store.removeCookie;
  store.removeCookie = function (this: typeof store, ...args: unknown[]) {
    if (reading) {
      const cb = args[args.length - 1];
      if (typeof cb === 'function') cb(null);
      return undefined as never;
    }
    return (remove as (...a: unknown[]) => never).apply(this, args);
  } as typeof store.removeCookie;
  return store;
}

function freshJar(): Jar {
  return new CookieJar(guardedStore(), { rejectPublicSuffixes: true, looseMode: false });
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
    return CookieJar.deserializeSync(jarJSON as never, guardedStore());
  } catch (err) {
    console.error('Failed to deserialize CookieJar from JSON: ' + ((err as Error)?.message ?? String(err)));
    return freshJar();
  }
}

function allCookies(jar: Jar): LiveCookie[] {
  let all: LiveCookie[] = [];
  // The memory store answers at once.
  const store = (jar as unknown as { store: InstanceType<typeof MemoryCookieStore> }).store;
  store.getAllCookies((err: Error | null, cookies: LiveCookie[]) => {
    if (err) throw err;
    all = cookies ?? [];
  });
  return all;
}

/** The written-out form of one cookie, as the jar's own serialiser writes it. */
function formOf(c: LiveCookie): StoredCookie {
  const form = c.toJSON() as unknown as StoredCookie;
  delete form.creationIndex;
  return form;
}

/** The jar's serialised form; the jar is kept as the cached parse of it. */
export function serialize(jar: Jar): SerializedJar {
  const known = written.get(jar);
  let json: SerializedJar;
  if (known) {
    // In creation order, as the serialiser lists them; unchanged cookies keep their form object.
    const cookies = allCookies(jar).map((c) => {
      let form = known.forms.get(c);
      if (!form) known.forms.set(c, (form = formOf(c)));
      return form;
    });
    json = { ...known.head, cookies };
  } else {
    json = jar.serializeSync() as unknown as SerializedJar;
    const all = allCookies(jar);
    const forms = new WeakMap<LiveCookie, StoredCookie>();
    // Both lists are the store's cookies in creation order.
    if (all.length === json.cookies.length) all.forEach((c, i) => forms.set(c, json.cookies[i]));
    const { cookies: _cookies, ...head } = json;
    written.set(jar, { head, forms });
  }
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
  const jar = readJar(jarJSON);
  reading = true;
  try {
    return jar.getCookieStringSync(url);
  } finally {
    reading = false;
  }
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
