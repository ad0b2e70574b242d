// A stored cookie as the Set-Cookie text the manager edits, and the edit itself.
import { jarFrom, parseSetCookie, removeCookie, serialize, type SerializedJar, type StoredCookie } from './jar';

function expiresText(expires: unknown): string | null {
  if (expires === undefined || expires === null || expires === 'Infinity') return null;
  if (expires instanceof Date) return expires.toUTCString();
  const text = String(expires);
  // The jar stores dates as ISO text, which a strict Set-Cookie parser does not read: give the HTTP date.
  const t = Date.parse(text);
  if (/^\d{4}-\d\d-\d\dT/.test(text) && Number.isFinite(t)) return new Date(t).toUTCString();
  return text;
}

/** The Set-Cookie text of a stored cookie. A host-only cookie gets no Domain, so it stays host-only. */
export function cookieEditText(c: StoredCookie): string {
  let text = `${c.key ?? c.name ?? ''}=${c.value ?? ''}`;
  if (c.path) text += `; Path=${c.path}`;
  const expires = expiresText(c.expires);
  if (expires) text += `; Expires=${expires}`;
  if (c.maxAge !== undefined && c.maxAge !== null && c.maxAge !== 'Infinity') text += `; Max-Age=${c.maxAge}`;
  if (c.domain && c.hostOnly !== true) text += `; Domain=${c.domain}`;
  if (c.secure) text += '; Secure';
  if (c.httpOnly) text += '; HttpOnly';
  if (c.sameSite && c.sameSite !== 'none' && c.sameSite !== 'unspecified') text += `; SameSite=${c.sameSite}`;
  else if (c.sameSite === 'none') text += '; SameSite=None';
  return text;
}

export type EditResult = { ok: true; jarJSON: SerializedJar } | { ok: false; error: string };

/**
 * Replaces a cookie by an edited text. The text is checked first: only a cookie the jar accepts for
 * the domain replaces the old one; otherwise the jar stays as it was.
 */
export function applyCookieEdit(jarJSON: unknown, old: StoredCookie, text: string): EditResult {
  const trimmed = text.trim();
  if (!trimmed) return { ok: false, error: 'The cookie text is empty.' };
  if (!parseSetCookie(trimmed)) return { ok: false, error: 'This is not a valid cookie.' };
  const url = `https://${old.domain ?? 'localhost'}/`;
  const without = removeCookie(jarJSON, { domain: old.domain ?? '', path: old.path || '/', name: old.key ?? old.name ?? '' });
  const jar = jarFrom(without);
  try {
    jar.setCookieSync(trimmed, url);
  } catch (err) {
    serialize(jar);
    return { ok: false, error: err instanceof Error ? err.message : String(err) };
  }
  return { ok: true, jarJSON: serialize(jar) };
}

/** Adds one cookie text for a URL; a text the jar refuses leaves the jar as it was and says why. */
export function addCookieText(jarJSON: unknown, text: string, url: string): EditResult {
  const trimmed = text.trim();
  if (!trimmed) return { ok: false, error: 'The cookie text is empty.' };
  if (!parseSetCookie(trimmed)) return { ok: false, error: 'This is not a valid cookie.' };
  const jar = jarFrom(jarJSON);
  try {
    jar.setCookieSync(trimmed, url);
  } catch (err) {
    console.error(`Failed to set cookie for ${url}: ${err instanceof Error ? err.message : String(err)}`);
    serialize(jar);
    return { ok: false, error: err instanceof Error ? err.message : String(err) };
  }
  return { ok: true, jarJSON: serialize(jar) };
}
