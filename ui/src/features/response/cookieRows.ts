// Set-Cookie texts as the rows the Cookies and Timeline tabs show, parsed by tough-cookie.
import { parseSetCookie } from '../cookies';

export type CookieRow =
  | { parsed: true; name: string; value: string; domain: string; path: string; expires: string; httpOnly: boolean; secure: boolean; raw: string }
  | { parsed: false; raw: string };

export function cookieRow(raw: string): CookieRow {
  const c = parseSetCookie(raw);
  if (!c) return { parsed: false, raw };
  const expires = c.expires instanceof Date ? c.expires.toISOString() : 'Session';
  return {
    parsed: true,
    name: c.key,
    value: c.value,
    domain: c.domain || '(host-only)',
    path: c.path || '/',
    expires,
    httpOnly: !!c.httpOnly,
    secure: !!c.secure,
    raw,
  };
}

export const headerValueText = (v: string | string[] | undefined) => (Array.isArray(v) ? v.join('; ') : String(v ?? ''));

export function headerLinesText(headers: Record<string, string | string[]> | undefined): string {
  return Object.entries(headers ?? {})
    .map(([k, v]) => `${k}: ${headerValueText(v)}`)
    .join('\n');
}
