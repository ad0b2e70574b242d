// Pure helpers of the import: secrets the folder only holds as the placeholder come back from the
// program's own record, and the old two-file layout is merged record by record.
import { canonical } from './layout';
import { SECRET_PLACEHOLDER } from './redact';

type Json = Record<string, unknown>;
const isObject = (v: unknown): v is Json => !!v && typeof v === 'object' && !Array.isArray(v);

/** Query values of `file` that are the placeholder take the value of the same key in `local`. */
function restoreQuery(file: string, local: string): string {
  const q = file.indexOf('?');
  const lq = local.indexOf('?');
  if (q < 0 || lq < 0) return file;
  const localValues = new Map<string, string>();
  for (const part of local.slice(lq + 1).split('#')[0].split('&')) {
    const eq = part.indexOf('=');
    if (eq > 0 && !localValues.has(part.slice(0, eq))) localValues.set(part.slice(0, eq), part.slice(eq + 1));
  }
  const hashAt = file.indexOf('#', q);
  const end = hashAt < 0 ? file.length : hashAt;
  const query = file
    .slice(q + 1, end)
    .split('&')
    .map((part) => {
      const eq = part.indexOf('=');
      if (eq < 0 || part.slice(eq + 1) !== SECRET_PLACEHOLDER) return part;
      const mine = localValues.get(part.slice(0, eq));
      return mine === undefined ? part : `${part.slice(0, eq)}=${mine}`;
    })
    .join('&');
  return file.slice(0, q + 1) + query + file.slice(end);
}

function counterpart(list: unknown, item: unknown, index: number): number {
  if (!Array.isArray(list)) return -1;
  if (isObject(item) && typeof item.id === 'string') return list.findIndex((x) => isObject(x) && x.id === item.id);
  if (isObject(item) && typeof item.key === 'string') return list.findIndex((x) => isObject(x) && x.key === item.key);
  return index < list.length ? index : -1;
}

/**
 * `file` with every placeholder that stands for one of the program's own secrets put back: the
 * value of `local` at the same place, where `redacted` (local as exported) shows the placeholder.
 * A placeholder with nothing behind it stays, for the user to fill in.
 */
export function keepLocalSecrets(file: unknown, local: unknown, redacted: unknown): unknown {
  if (typeof file === 'string') {
    if (!file.includes(SECRET_PLACEHOLDER) || typeof local !== 'string') return file;
    if (redacted === file || (file === SECRET_PLACEHOLDER && typeof redacted === 'string' && redacted.includes(SECRET_PLACEHOLDER))) return local;
    return restoreQuery(file, local);
  }
  if (Array.isArray(file)) {
    return file.map((item, i) => {
      const at = counterpart(local, item, i);
      if (at < 0) return item;
      const red = Array.isArray(redacted) ? redacted[counterpart(redacted, item, i)] : undefined;
      return keepLocalSecrets(item, (local as unknown[])[at], red);
    });
  }
  if (isObject(file)) {
    const out: Json = {};
    for (const [k, v] of Object.entries(file)) out[k] = keepLocalSecrets(v, isObject(local) ? local[k] : undefined, isObject(redacted) ? redacted[k] : undefined);
    return out;
  }
  return file;
}

const TIME_FIELDS = ['updatedAt', 'modifiedAt', 'lastModified', 'updated_at', 'ts', 'lastSync'];

/** The first time a record carries: a number, or a text that reads as a date. */
export function legacyTime(r: Json): number | null {
  for (const f of TIME_FIELDS) {
    const v = r[f];
    if (v === undefined || v === null) continue;
    if (typeof v === 'number' && Number.isFinite(v)) return v;
    if (typeof v === 'string') {
      const t = Date.parse(v);
      if (!Number.isNaN(t)) return t;
    }
    return null;
  }
  return null;
}

const keyOf = (r: Json) => (typeof r.id === 'string' || typeof r.id === 'number' ? `id:${r.id}` : `json:${canonical(r)}`);

/** Stored records with the file's laid in: new keys added, known ones replaced when the file's time is later. */
export function mergeLegacyRecords(stored: readonly Json[], incoming: readonly Json[]): { records: Json[]; added: number; updated: number } {
  const records = [...stored];
  const at = new Map(records.map((r, i) => [keyOf(r), i] as const));
  let added = 0;
  let updated = 0;
  for (const r of incoming) {
    const key = keyOf(r);
    const i = at.get(key);
    if (i === undefined) {
      at.set(key, records.length);
      records.push(typeof r.id === 'number' ? { ...r, id: String(r.id) } : r);
      added++;
      continue;
    }
    const mine = legacyTime(records[i]);
    const theirs = legacyTime(r);
    if (mine !== null && theirs !== null && theirs > mine) {
      records[i] = { ...records[i], ...r, id: records[i].id };
      updated++;
    }
  }
  return { records, added, updated };
}
