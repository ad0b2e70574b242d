// Formatting, path suggestions and JSONPath filtering of response bodies. The same functions run in the
// formatter worker and, without worker support or for small bodies, in the page.
import { JSONPath } from 'jsonpath-plus';
import { formatJson } from '../model/jsonTokens';
import { formatMarkup } from '../model/formatMarkup';
import { JsonStreamFormatter } from '../model/jsonStream';
import { LineEncoder, UnitLineEncoder, type CodedLines } from '../model/lineCoder';

export type HeaderMap = Record<string, string | string[] | undefined> | null | undefined;
export type BodyLanguage = 'json' | 'html' | 'xml' | 'js' | 'text';
export type MediaKind = 'image' | 'video' | 'audio' | 'pdf' | 'none';

/** The first content-type header of any case, lower-cased ("" when absent). */
export function getContentType(headers: HeaderMap): string {
  for (const [name, value] of Object.entries(headers ?? {})) {
    if (name.toLowerCase() !== 'content-type') continue;
    const v = Array.isArray(value) ? value[0] : value;
    return String(v ?? '').toLowerCase();
  }
  return '';
}

const isBase64Object = (body: unknown) =>
  !!body && typeof body === 'object' && (body as { type?: unknown }).type === 'base64';

export const isPlainObjectBody = (body: unknown) => !!body && typeof body === 'object' && !isBase64Object(body);

export function detectLanguage(contentType: string, body: unknown): BodyLanguage {
  if (isPlainObjectBody(body)) return 'json';
  const ct = (contentType || '').toLowerCase();
  if (ct.includes('json')) return 'json';
  if (ct.includes('html')) return 'html';
  if (ct.includes('xml')) return 'xml';
  if (ct.includes('javascript')) return 'js';
  return 'text';
}

export function detectMediaKind(contentType: string): MediaKind {
  const ct = (contentType || '').toLowerCase();
  if (ct.startsWith('image/')) return 'image';
  if (ct.startsWith('video/')) return 'video';
  if (ct.startsWith('audio/')) return 'audio';
  if (ct === 'application/pdf') return 'pdf';
  return 'none';
}

/** The body as text: text as is, an object as 2-space JSON, anything else its text form. */
export function bodyAsText(body: unknown): string {
  if (typeof body === 'string') return body;
  if (isPlainObjectBody(body)) {
    try {
      return JSON.stringify(body, null, 2) ?? String(body);
    } catch {
      return String(body);
    }
  }
  return String(body);
}

function firstNonSpace(text: string): string {
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c !== ' ' && c !== '\n' && c !== '\r' && c !== '\t' && c !== '\f' && c !== '\v') return c;
  }
  return '';
}

/** The language a body is formatted as: a text that looks like JSON or markup counts as such. */
export function formatLanguage(headers: HeaderMap, body: unknown): BodyLanguage {
  const lang = detectLanguage(getContentType(headers), body);
  if (typeof body === 'string' && lang !== 'json') {
    const c = firstNonSpace(body);
    if (c === '{' || c === '[') return 'json';
    if (c === '<' && lang !== 'html') return 'xml';
  }
  return lang;
}

/** The formatted text; null for no body. JSON keeps its numbers, escapes and keys exactly as sent. */
export function formatBody(headers: HeaderMap, body: unknown): string | null {
  if (body === null || body === undefined) return null;
  const text = bodyAsText(body);
  if (isPlainObjectBody(body)) return text;
  const lang = formatLanguage(headers, body);
  if (lang === 'json') return reindentJson(text) ?? text;
  if (lang === 'xml' || lang === 'html') return formatMarkup(text);
  return text;
}

/**
 * The re-indented JSON text, or null when it is not JSON. A large text goes through the piece formatter
 * (one output buffer reused, and one decoding call when the text has no lone surrogate): the same output,
 * in about half the time.
 */
function reindentJson(text: string): string | null {
  if (text.length < WORKER_THRESHOLD) return formatJson(text, 2);
  const wellFormed = (text as { isWellFormed?: () => boolean }).isWellFormed?.call(text) ?? false;
  const f = new JsonStreamFormatter(2, wellFormed);
  const parts: string[] = [];
  for (let i = 0; i < text.length && f.ok; ) {
    let end = Math.min(text.length, i + (1 << 20));
    // A piece never ends between the two halves of a surrogate pair.
    const last = text.charCodeAt(end - 1);
    if (end < text.length && last >= 0xd800 && last <= 0xdbff) end--;
    parts.push(f.push(text.slice(i, end)));
    i = end;
  }
  const rest = f.end();
  if (rest === null) return null;
  parts.push(rest);
  return parts.join('');
}

export const WORKER_THRESHOLD = 50_000;

/** Whether a body is formatted in the worker rather than in the page. */
export function formatsInWorker(headers: HeaderMap, body: unknown): boolean {
  if (isPlainObjectBody(body)) return true;
  if (typeof body !== 'string' || body.length < WORKER_THRESHOLD) return false;
  const lang = detectLanguage(getContentType(headers), body);
  if (lang === 'json' || lang === 'xml' || lang === 'html') return true;
  const c = firstNonSpace(body);
  return c === '{' || c === '[' || c === '<';
}

function parsedBody(body: unknown): { ok: true; value: unknown } | { ok: false } {
  if (isPlainObjectBody(body)) return { ok: true, value: body };
  if (typeof body !== 'string') return { ok: false };
  try {
    return { ok: true, value: JSON.parse(body) };
  } catch {
    return { ok: false };
  }
}

export const SUGGESTION_LIMIT = 200;

/** JSONPath suggestions: every key path, arrays with "[]" and their first 5 elements. */
export function pathSuggestions(body: unknown): string[] {
  const parsed = parsedBody(body);
  if (!parsed.ok) return [];
  const out = new Set<string>();
  const walk = (value: unknown, path: string) => {
    if (out.size >= SUGGESTION_LIMIT) return;
    if (Array.isArray(value)) {
      out.add(path + '[]');
      for (let i = 0; i < Math.min(5, value.length); i++) walk(value[i], `${path}[${i}]`);
    } else if (value && typeof value === 'object') {
      for (const [key, child] of Object.entries(value)) {
        if (out.size >= SUGGESTION_LIMIT) return;
        const next = path === '$' ? `$.${key}` : `${path}.${key}`;
        out.add(next);
        walk(child, next);
      }
    }
  };
  walk(parsed.value, '$');
  return [...out].slice(0, SUGGESTION_LIMIT);
}

/** The JSONPath result as a 2-space JSON array; throws when the body is not JSON or the path is bad. */
export function jsonPathFilter(body: unknown, path: string | undefined): string {
  const parsed = parsedBody(body);
  if (!parsed.ok) throw new Error('The response body is not JSON.');
  const result = JSONPath({ path: path && path.trim() ? path : '$', json: parsed.value as object, wrap: true, eval: 'safe' });
  return JSON.stringify(result ?? [], null, 2);
}

/** "N B", KB with one decimal, MB and GB with two (units of 1024). */
export function sizeText(bytes: number): string {
  const n = Number.isFinite(bytes) ? bytes : 0;
  if (n < 1024) return `${n} B`;
  if (n < 1024 * 1024) return `${(n / 1024).toFixed(1)} KB`;
  if (n < 1024 * 1024 * 1024) return `${(n / (1024 * 1024)).toFixed(2)} MB`;
  return `${(n / (1024 * 1024 * 1024)).toFixed(2)} GB`;
}

export type FormatterRequestType = 'format' | 'suggestions' | 'jsonpath' | string;

export interface FormatterRequest {
  id: number;
  type: FormatterRequestType;
  headers?: HeaderMap;
  body?: unknown;
  path?: string;
  /**
   * A stored body formatted as its slices arrive. `body` is the next slice (base64 of its bytes, decoded
   * by one streaming UTF-8 decoder per stream, so a character split by a border comes out whole), or
   * nothing with `end`. Answered with the slice's text and its share of the formatted document (see
   * StreamAnswer).
   */
  stream?: {
    key: string;
    end?: boolean;
    capped?: boolean;
    /** `body` is text, not base64. */
    text?: boolean;
    /** The document's share comes as coded lines (StreamAnswer.lines), not as text. */
    lines?: boolean;
  };
}

/**
 * `formatted`: the slice's share of the formatted document: the re-indented JSON so far, the text itself
 * when the body is shown as it is (plain text, or JSON cut at the cap), or null when the document is not
 * made while loading (markup, formatted whole afterwards, or a text that turned out not to be JSON).
 * `text`: the slice's decoded text when `formatted` is null, else empty (the document stands for it).
 */
export interface StreamAnswer {
  text: string;
  formatted: string | null;
  /** With `stream.lines`: the document's share as coded lines (then `formatted` is "" unless null). */
  lines?: CodedLines[];
}

interface StreamState {
  decoder: TextDecoder;
  mode: 'json' | 'asIs' | 'later' | null;
  json: JsonStreamFormatter | null;
  coder: LineEncoder | null;
  /** Coded lines straight from the JSON formatter's buffer. */
  units: UnitLineEncoder | null;
}

export interface FormatterAnswer {
  id: number;
  type: FormatterRequestType;
  payload: unknown;
  error?: string;
}

const streams = new Map<string, StreamState>();

/** Standard base64 (with padding) to bytes, through the platform's decoder. */
export function base64ToBytes(data: string): Uint8Array {
  // The built-in decoder where the engine has one: no Latin-1 string in between.
  const fromBase64 = (Uint8Array as unknown as { fromBase64?: (s: string) => Uint8Array }).fromBase64;
  if (fromBase64) return fromBase64(data);
  const binary = atob(data);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

function formatSlice(msg: FormatterRequest): StreamAnswer {
  const { key, end } = msg.stream!;
  let st = streams.get(key);
  if (!st) streams.set(key, (st = { decoder: new TextDecoder('utf-8'), mode: null, json: null, coder: null, units: null }));
  if (end) streams.delete(key);
  const answer = formatSliceText(msg, st);
  if (!msg.stream!.lines || answer.formatted === null) return answer;
  // Re-indented JSON: the formatter coded its lines as it made them.
  if (st.units) return { text: answer.text, formatted: '', lines: [st.units.take(!!end)] };
  // The document's share as coded lines: the page then makes no line strings of its own for lines it
  // has seen before.
  const coder = (st.coder ??= new LineEncoder());
  const lines = [coder.push(answer.formatted)];
  if (end) lines.push(coder.end());
  return { text: answer.text, formatted: '', lines };
}

function formatSliceText(msg: FormatterRequest, st: StreamState): StreamAnswer {
  const { end, capped } = msg.stream!;
  const data = typeof msg.body === 'string' ? msg.body : '';
  const text = msg.stream!.text
    ? data
    : end
      ? st.decoder.decode(data ? base64ToBytes(data) : undefined)
      : st.decoder.decode(base64ToBytes(data), { stream: true });
  if (st.mode === null && (text || end)) {
    const lang = formatLanguage(msg.headers, text);
    st.mode = lang === 'json' ? (capped ? 'asIs' : 'json') : lang === 'text' || lang === 'js' ? 'asIs' : 'later';
    if (st.mode === 'json') {
      const wellFormed = !msg.stream!.text;
      if (msg.stream!.lines) st.units = new UnitLineEncoder(wellFormed);
      st.json = new JsonStreamFormatter(2, wellFormed, st.units);
    }
  }
  // The decoded text goes back only while no document is made: the page keeps one of the two, never both.
  if (st.mode === 'asIs') return { text: '', formatted: text };
  if (st.mode !== 'json' || !st.json) return { text, formatted: null };
  const part = st.json.push(text);
  if (!st.json.ok) {
    st.mode = 'later';
    return { text, formatted: null };
  }
  if (!end) return { text: '', formatted: part };
  const rest = st.json.end();
  return rest === null ? { text, formatted: null } : { text: '', formatted: part + rest };
}

/** One worker message answered; any type but "format" and "suggestions" runs the filter. */
export function answerFormatterRequest(msg: FormatterRequest): FormatterAnswer {
  try {
    let payload: unknown;
    if (msg.type === 'format') payload = msg.stream ? formatSlice(msg) : formatBody(msg.headers, msg.body);
    else if (msg.type === 'suggestions') payload = pathSuggestions(msg.body);
    else payload = jsonPathFilter(msg.body, msg.path);
    return { id: msg.id, type: msg.type, payload };
  } catch (err) {
    return { id: msg.id, type: msg.type, payload: null, error: err instanceof Error ? err.message : String(err) };
  }
}
