// Turns a cURL command line into the parts of a request. It never runs the command.
import { nanoid } from 'nanoid';
import type { Auth, Body, HttpMethod, KeyValue } from '../../model/types';
import { newId } from '../../model/ids';

export interface ParsedCurl {
  method: HttpMethod;
  url: string;
  headers: KeyValue[];
  params: KeyValue[];
  body: Body;
  auth?: Auth;
}

const METHODS: readonly HttpMethod[] = ['GET', 'POST', 'PUT', 'PATCH', 'DELETE', 'HEAD', 'OPTIONS'];

// curl's own options that take a value; every other option is a flag. Names are case-sensitive,
// as curl's are: "-x" is a proxy, not "-X".
const VALUE_OPTIONS = new Set([
  '-A', '-b', '-c', '-C', '-d', '-D', '-e', '-E', '-F', '-H', '-K', '-m', '-o', '-P', '-r', '-T', '-u', '-U',
  '-w', '-x', '-X', '-y', '-Y', '-z', '--url', '--header', '--data', '--data-raw', '--data-binary',
  '--data-ascii', '--data-urlencode', '--json', '--form', '--form-string', '--request', '--user',
  '--oauth2-bearer', '--user-agent', '--referer', '--cookie', '--cookie-jar', '--output', '--proxy',
  '--proxy-user', '--max-time', '--connect-timeout', '--cert', '--key', '--cacert', '--capath',
  '--cert-type', '--key-type', '--pass', '--resolve', '--connect-to', '--interface', '--limit-rate',
  '--max-redirs', '--retry', '--retry-delay', '--retry-max-time', '--write-out', '--dump-header',
  '--upload-file', '--range', '--continue-at', '--config', '--ciphers', '--tls-max', '--expect100-timeout',
  '--local-port', '--dns-servers', '--noproxy', '--proxy-header', '--variable', '--aws-sigv4', '--unix-socket',
]);

const DATA_OPTIONS = new Set(['-d', '--data', '--data-raw', '--data-binary', '--data-ascii']);

/** True when the trimmed text begins with the word "curl", in any case. */
export function isCurlCommand(text: string): boolean {
  return /^curl(?:\s|$)/i.test(text.trim());
}

/**
 * Line continuations become spaces; outside quotes every run of white space becomes one space;
 * quoted stretches are copied unchanged (in double quotes and in $'…' a backslash keeps the
 * character after it, as it does outside quotes).
 */
export function normaliseCommand(text: string): string {
  const src = text.replace(/\\\r?\n/g, ' ');
  let out = '';
  let i = 0;
  while (i < src.length) {
    const c = src[i];
    if (c === '$' && src[i + 1] === "'") {
      const stop = Math.min(src.length, ansiCClose(src, i + 2) + 1);
      out += src.slice(i, stop);
      i = stop;
    } else if (c === "'") {
      const end = src.indexOf("'", i + 1);
      const stop = end < 0 ? src.length : end + 1;
      out += src.slice(i, stop);
      i = stop;
    } else if (c === '"') {
      let j = i + 1;
      while (j < src.length && src[j] !== '"') j += src[j] === '\\' ? 2 : 1;
      const stop = Math.min(src.length, j + 1);
      out += src.slice(i, stop);
      i = stop;
    } else if (c === '\\' && i + 1 < src.length) {
      // An escaped quote outside quotes opens no quoted stretch.
      out += src.slice(i, i + 2);
      i += 2;
    } else if (/\s/.test(c)) {
      while (i < src.length && /\s/.test(src[i])) i++;
      out += ' ';
    } else {
      out += c;
      i++;
    }
  }
  return out.trim();
}

/** The closing quote of a $'…' stretch whose text starts at `from` (the text's length when none). */
function ansiCClose(text: string, from: number): number {
  let j = from;
  while (j < text.length && text[j] !== "'") j += text[j] === '\\' ? 2 : 1;
  return Math.min(text.length, j);
}

const SIMPLE_ESCAPES: Record<string, number> = {
  a: 0x07, b: 0x08, e: 0x1b, E: 0x1b, f: 0x0c, n: 0x0a, r: 0x0d, t: 0x09, v: 0x0b, '\\': 0x5c, "'": 0x27, '"': 0x22, '?': 0x3f,
};
const REPLACEMENT = [0xef, 0xbf, 0xbd];

const isHex = (b: number | undefined) => b !== undefined && /[0-9A-Fa-f]/.test(String.fromCharCode(b));
const isOctal = (b: number | undefined) => b !== undefined && b >= 0x30 && b <= 0x37;

/** The UTF-8 bytes of one code point; a surrogate or a value past U+10FFFF is U+FFFD. */
function codePointBytes(cp: number): number[] {
  if ((cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff) return REPLACEMENT;
  return [...new TextEncoder().encode(String.fromCodePoint(cp))];
}

/**
 * The text of $'…' as bash reads it. Escapes work on bytes, as in bash, so \x and octal escapes can
 * spell UTF-8; the bytes are then read as UTF-8, a byte that is no UTF-8 becoming U+FFFD. A NUL is
 * kept (bash would cut the word there, losing the rest).
 */
function decodeAnsiC(text: string): string {
  const src = new TextEncoder().encode(text);
  const out: number[] = [];
  let i = 0;
  const digits = (test: (b: number | undefined) => boolean, max: number) => {
    let k = 0;
    while (k < max && test(src[i + k])) k++;
    const d = String.fromCharCode(...src.subarray(i, i + k));
    i += k;
    return d;
  };
  while (i < src.length) {
    const b = src[i++];
    if (b !== 0x5c || i >= src.length) {
      out.push(b);
      continue;
    }
    const e = String.fromCharCode(src[i]);
    if (e in SIMPLE_ESCAPES) {
      out.push(SIMPLE_ESCAPES[e]);
      i++;
    } else if (isOctal(src[i])) {
      out.push(parseInt(digits(isOctal, 3), 8) & 0xff);
    } else if (e === 'x' || e === 'u' || e === 'U') {
      i++;
      const d = digits(isHex, e === 'x' ? 2 : e === 'u' ? 4 : 8);
      if (!d) out.push(0x5c, src[i - 1]);
      else if (e === 'x') out.push(parseInt(d, 16));
      else out.push(...codePointBytes(parseInt(d, 16)));
    } else if (e === 'c' && i + 1 < src.length) {
      // Control characters: \cA is 0x01, \c? is DEL; \c\\ is 0x1c and takes both backslashes.
      const next = src[i + 1];
      i += 2;
      if (next === 0x5c && src[i] === 0x5c) i++;
      out.push(next === 0x3f ? 0x7f : next & 0x1f);
    } else {
      // Not an escape: bash keeps the backslash.
      out.push(0x5c);
    }
  }
  return new TextDecoder().decode(new Uint8Array(out));
}

/** Shell words: quotes removed, backslash escapes undone in double quotes, $'…' and bare words. */
function words(text: string): string[] {
  const out: string[] = [];
  let cur = '';
  let inWord = false;
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === ' ') {
      if (inWord) out.push(cur);
      cur = '';
      inWord = false;
      i++;
      continue;
    }
    inWord = true;
    if (c === '$' && text[i + 1] === "'") {
      const close = ansiCClose(text, i + 2);
      cur += decodeAnsiC(text.slice(i + 2, close));
      i = close + 1;
    } else if (c === "'") {
      const end = text.indexOf("'", i + 1);
      const stop = end < 0 ? text.length : end;
      cur += text.slice(i + 1, stop);
      i = stop + 1;
    } else if (c === '"') {
      i++;
      while (i < text.length && text[i] !== '"') {
        if (text[i] === '\\' && i + 1 < text.length) {
          const next = text[i + 1];
          // As in a shell: only these lose their backslash inside double quotes.
          cur += '"\\$`'.includes(next) ? next : text[i] + next;
          i += 2;
        } else {
          cur += text[i++];
        }
      }
      i++;
    } else if (c === '\\' && i + 1 < text.length) {
      cur += text[i + 1];
      i += 2;
    } else {
      cur += c;
      i++;
    }
  }
  if (inWord) out.push(cur);
  return out;
}

interface Option {
  name: string;
  value?: string;
}

/** The options with their values, and the arguments that belong to no option. */
function readOptions(args: string[]): { options: Option[]; positional: string[] } {
  const options: Option[] = [];
  const positional: string[] = [];
  for (let i = 0; i < args.length; i++) {
    const a = args[i];
    if (a.startsWith('--') && a.length > 2) {
      if (VALUE_OPTIONS.has(a)) options.push({ name: a, value: args[++i] ?? '' });
      else options.push({ name: a });
    } else if (a.startsWith('-') && a.length > 1 && a !== '-') {
      // A cluster of short flags; a flag that takes a value takes the rest of the word or the next word.
      for (let k = 1; k < a.length; k++) {
        const name = '-' + a[k];
        if (VALUE_OPTIONS.has(name)) {
          const rest = a.slice(k + 1);
          options.push({ name, value: rest !== '' ? rest : (args[++i] ?? '') });
          break;
        }
        options.push({ name });
      }
    } else {
      positional.push(a);
    }
  }
  return { options, positional };
}

const rowId = () => nanoid(21);

function row(key: string, value: string, id: string = rowId()): KeyValue {
  return { id, key, value, enabled: true };
}

function decodePart(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    throw new Error('URI malformed');
  }
}

function utf8Base64(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let bin = '';
  for (const b of bytes) bin += String.fromCharCode(b);
  return btoa(bin);
}

/** The text of a Basic credential, or null when it is no base64. */
function fromBase64(text: string): string | null {
  if (!/^[A-Za-z0-9+/]*={0,2}$/.test(text) || text.length % 4 === 1) return null;
  try {
    const bin = atob(text);
    const bytes = Uint8Array.from(bin, (c) => c.charCodeAt(0));
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
}

function splitQuery(query: string): KeyValue[] {
  const rows: KeyValue[] = [];
  for (const pair of query.split('&')) {
    if (pair === '') continue;
    const eq = pair.indexOf('=');
    // Kept as written: the request's URL builder leaves an existing %XX as it is.
    rows.push(row(eq < 0 ? pair : pair.slice(0, eq), eq < 0 ? '' : pair.slice(eq + 1)));
  }
  return rows;
}

function urlOf(options: Option[], positional: string[], normalised: string): string {
  const given = options.find((o) => o.name === '--url');
  if (given?.value) return given.value;
  const arg = positional.find((p) => /^https?:\/\//i.test(p));
  if (arg) return arg;
  return /https?:\/\/[^\s'"]+/i.exec(normalised)?.[0] ?? '';
}

function splitUrl(address: string): { url: string; params: KeyValue[] } {
  if (!address) return { url: '', params: [] };
  if (address.includes('{{') || address.includes('}}')) return { url: address, params: [] };
  let parsed: URL;
  try {
    parsed = new URL(address);
  } catch {
    return { url: address, params: [] };
  }
  const q = address.indexOf('?');
  const hash = address.indexOf('#');
  const query = q < 0 ? '' : address.slice(q + 1, hash > q ? hash : undefined);
  return { url: parsed.origin + parsed.pathname, params: splitQuery(query) };
}

function headersOf(options: Option[]): KeyValue[] {
  const out: KeyValue[] = [];
  for (const o of options) {
    if (o.name !== '-H' && o.name !== '--header') continue;
    const text = o.value ?? '';
    const colon = text.indexOf(':');
    if (colon < 0) continue;
    const key = text.slice(0, colon).trim();
    if (!key) continue;
    out.push(row(key, text.slice(colon + 1).trim(), newId()));
  }
  return out;
}

/** Percent-encoding as curl's --data-urlencode writes it: only A-Z a-z 0-9 - . _ ~ kept, a space as "+". */
function curlEscape(text: string): string {
  let out = '';
  for (const b of new TextEncoder().encode(text)) {
    const c = String.fromCharCode(b);
    if (/[A-Za-z0-9._~-]/.test(c)) out += c;
    else if (b === 0x20) out += '+';
    else out += '%' + b.toString(16).toUpperCase().padStart(2, '0');
  }
  return out;
}

/**
 * One --data-urlencode value as curl sends it: "name=content" and "=content" encode the content,
 * "content" is encoded whole; without "=", an "@" names a file, which is never read: kept as written.
 */
function urlencodedPart(value: string): string {
  const eq = value.indexOf('=');
  if (eq === 0) return curlEscape(value.slice(1));
  if (eq > 0) return value.slice(0, eq + 1) + curlEscape(value.slice(eq + 1));
  return value.includes('@') ? value : curlEscape(value);
}

const FORM_TEXT = /^[^=&{}[\]"]+=[^&]*(?:&[^=&{}[\]"]+=[^&]*)*$/;

function isJson(text: string): boolean {
  try {
    JSON.parse(text);
    return true;
  } catch {
    return false;
  }
}

function bodyOf(options: Option[], headers: KeyValue[]): Body {
  const json = options.find((o) => o.name === '--json');
  if (json) return { type: 'raw', subType: 'json', content: json.value ?? '' };

  const form = options.filter((o) => o.name === '-F' || o.name === '--form' || o.name === '--form-string');
  if (form.length) {
    return {
      type: 'form-data',
      pairs: form.map((o) => {
        const text = o.value ?? '';
        const eq = text.indexOf('=');
        return eq < 0 ? row(text, '') : row(text.slice(0, eq), text.slice(eq + 1));
      }),
    };
  }

  const parts = [
    ...options.filter((o) => DATA_OPTIONS.has(o.name)).map((o) => o.value ?? ''),
    ...options.filter((o) => o.name === '--data-urlencode').map((o) => urlencodedPart(o.value ?? '')),
  ].filter((p) => p !== '');
  if (!parts.length) return { type: 'none' };
  const joined = parts.join('&');
  const type = (headers.find((h) => h.key.toLowerCase() === 'content-type')?.value ?? '').toLowerCase();

  if (type.includes('application/x-www-form-urlencoded') || (!type && parts.length > 1 && FORM_TEXT.test(joined))) {
    return {
      type: 'x-www-form-urlencoded',
      // Form data as the server reads it: a "+" is a space, whether curl encoded the part or it came as written.
      pairs: joined
        .split('&')
        .filter((p) => p !== '')
        .map((p) => {
          const decode = (t: string) => decodePart(t.replace(/\+/g, ' ')).trim();
          const eq = p.indexOf('=');
          return eq < 0 ? row(decode(p), '') : row(decode(p.slice(0, eq)), decode(p.slice(eq + 1)));
        }),
    };
  }
  if ((type.includes('application/json') || !type) && isJson(joined)) return { type: 'raw', subType: 'json', content: joined };
  if (type.includes('text/xml') || type.includes('application/xml')) return { type: 'raw', subType: 'xml', content: joined };
  if (type.includes('text/html')) return { type: 'raw', subType: 'html', content: joined };
  return { type: 'raw', subType: 'text', content: joined };
}

/**
 * The Cookie header curl sends for -b/--cookie text (a value holding "="; any other value names a
 * cookie file, never read): the values joined with ";", none when a Cookie header is given.
 */
function withCookieHeader(options: Option[], headers: KeyValue[]): KeyValue[] {
  if (headers.some((h) => h.key.toLowerCase() === 'cookie')) return headers;
  const texts = options
    .filter((o) => (o.name === '-b' || o.name === '--cookie') && (o.value ?? '').includes('='))
    .map((o) => o.value ?? '');
  return texts.length ? [...headers, row('Cookie', texts.join(';'), newId())] : headers;
}

function methodOf(options: Option[], body: Body): HttpMethod {
  const explicit = [...options].reverse().find((o) => (o.name === '-X' || o.name === '--request') && /^[A-Za-z]+$/.test(o.value ?? ''));
  if (explicit) {
    const m = (explicit.value ?? '').toUpperCase() as HttpMethod;
    return METHODS.includes(m) ? m : 'GET';
  }
  if (options.some((o) => o.name === '-I' || o.name === '--head')) return 'HEAD';
  if (options.some((o) => o.name === '-G' || o.name === '--get')) return 'GET';
  return body.type === 'none' ? 'GET' : 'POST';
}

function authOf(options: Option[], headers: KeyValue[]): Auth | undefined {
  const user = options.find((o) => o.name === '-u' || o.name === '--user');
  if (user) {
    const text = user.value ?? '';
    const colon = text.indexOf(':');
    return {
      type: 'basic',
      basic: colon < 0 ? { username: text, password: '' } : { username: text.slice(0, colon), password: text.slice(colon + 1) },
    };
  }
  const bearer = options.find((o) => o.name === '--oauth2-bearer');
  if (bearer) return { type: 'bearer', bearer: { token: bearer.value ?? '' } };
  const header = headers.find((h) => h.key.toLowerCase() === 'authorization');
  if (!header) return undefined;
  const m = /^(\S+)\s+(.*)$/.exec(header.value.trim());
  if (!m) return undefined;
  const scheme = m[1].toLowerCase();
  if (scheme === 'bearer') return { type: 'bearer', bearer: { token: m[2] } };
  if (scheme === 'basic') {
    const text = fromBase64(m[2]);
    if (text === null) return { type: 'basic', basic: { username: '', password: m[2] } };
    const colon = text.indexOf(':');
    return {
      type: 'basic',
      basic: colon < 0 ? { username: text, password: '' } : { username: text.slice(0, colon), password: text.slice(colon + 1) },
    };
  }
  // "Token x", "Digest …" and every other scheme go to the server as written.
  return undefined;
}

/** Exactly one Authorization header, carrying the auth: the first existing one, or a new one in front. */
function withAuthHeader(headers: KeyValue[], auth: Auth): KeyValue[] {
  let value: string;
  if (auth.type === 'bearer') {
    const token = auth.bearer?.token ?? '';
    value = token.startsWith('Bearer ') ? token : `Bearer ${token}`;
  } else {
    value = `Basic ${utf8Base64(`${auth.basic?.username ?? ''}:${auth.basic?.password ?? ''}`)}`;
  }
  const isAuth = (h: KeyValue) => h.key.toLowerCase() === 'authorization';
  const first = headers.findIndex(isAuth);
  if (first < 0) return [row('Authorization', value, newId()), ...headers];
  return headers.flatMap((h, i) => (i === first ? [{ ...h, value }] : isAuth(h) ? [] : [h]));
}

/** The request a cURL command describes. Throws "URI malformed" only for undecodable form data. */
export function parseCurlCommand(text: string): ParsedCurl {
  const normalised = normaliseCommand(text);
  const args = words(normalised);
  if (args.length && args[0].toLowerCase() === 'curl') args.shift();
  const { options, positional } = readOptions(args);
  const { url, params } = splitUrl(urlOf(options, positional, normalised));
  let headers = withCookieHeader(options, headersOf(options));
  const body = bodyOf(options, headers);
  const method = methodOf(options, body);
  const auth = authOf(options, headers);
  if (auth) headers = withAuthHeader(headers, auth);
  return auth ? { method, url, headers, params, body, auth } : { method, url, headers, params, body };
}
