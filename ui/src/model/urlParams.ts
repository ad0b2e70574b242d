import type { KeyValue } from './types';
import { newKeyValue } from './defaults';

const isActiveRow = (r: KeyValue) => r.enabled && (r.key ?? '').trim() !== '';

/**
 * Query rows rebuilt from a URL. Parsed pairs reuse, in order, the next enabled old row with the same key
 * (keeping its id and extra fields); disabled rows follow at the end. Nothing is decoded.
 */
export function paramsFromUrl(url: string, oldParams: readonly KeyValue[]): KeyValue[] {
  const q = url.indexOf('?');
  if (q < 0) return oldParams.filter((r) => !isActiveRow(r));
  const hash = url.indexOf('#', q + 1);
  const query = url.slice(q + 1, hash < 0 ? undefined : hash);
  const enabledOld = oldParams.filter((r) => r.enabled);
  const result: KeyValue[] = [];
  let pos = 0;
  for (const piece of query.split('&')) {
    if (piece === '') continue;
    const eq = piece.indexOf('=');
    const key = eq < 0 ? piece : piece.slice(0, eq);
    const value = eq < 0 ? '' : piece.slice(eq + 1);
    let j = pos;
    while (j < enabledOld.length && enabledOld[j].key !== key) j++;
    if (j < enabledOld.length) {
      result.push({ ...enabledOld[j], value });
      pos = j + 1;
    } else {
      result.push(newKeyValue({ key, value }));
    }
  }
  for (const r of oldParams) if (!r.enabled) result.push(r);
  return result;
}

/** The URL with its query rebuilt from the enabled, non-blank rows; the fragment is kept. Nothing is encoded. */
export function urlFromParams(url: string, params: readonly KeyValue[]): string {
  const q = url.indexOf('?');
  const h = url.indexOf('#');
  const cut = q < 0 ? h : h < 0 ? q : Math.min(q, h);
  const base = cut < 0 ? url : url.slice(0, cut);
  const fragment = h < 0 ? '' : url.slice(h);
  const joined = params
    .filter(isActiveRow)
    .map((r) => `${r.key}=${r.value ?? ''}`)
    .join('&');
  return base + (joined ? `?${joined}` : '') + fragment;
}

/** Names of the `:name` path segments of a URL, first occurrence only, in order. */
export function extractPathParams(url: string): string[] {
  let rest = (url ?? '').replace(/^[A-Za-z][A-Za-z0-9+\-.]*:\/\/[^/]*/, '');
  const q = rest.indexOf('?');
  if (q >= 0) rest = rest.slice(0, q);
  const h = rest.indexOf('#');
  if (h >= 0) rest = rest.slice(0, h);
  const names: string[] = [];
  for (const m of rest.matchAll(/:([A-Za-z_][A-Za-z0-9_]*)/g)) {
    if (!names.includes(m[1])) names.push(m[1]);
  }
  return names;
}

/** One row per path parameter of the URL, reusing the existing row with that key. */
export function reconcilePathParams(url: string, rows: readonly KeyValue[] | undefined): KeyValue[] {
  return extractPathParams(url).map((name) => rows?.find((r) => r.key === name) ?? newKeyValue({ key: name }));
}
