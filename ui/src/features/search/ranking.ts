import type { Collection, Request } from '../../model/types';
import { walkCollection } from '../../model/tree';

// Global search: one index entry per collection and per request of the active workspace, and a
// ranking that prefers plain containment over letters found in order.

export type MatchField = 'name' | 'url' | 'method';

export interface CollectionEntry {
  kind: 'collection';
  id: string;
  collection: Collection;
  name: string;
  nameLower: string;
}

export interface RequestEntry {
  kind: 'request';
  id: string;
  request: Request;
  collectionId: string;
  name: string;
  url: string;
  method: string;
  nameLower: string;
  urlLower: string;
  methodLower: string;
  /** Name, URL and method together: a query whose letters are not in here in order matches none of them. */
  allLower: string;
  /** Collection name, then the folder path. */
  breadcrumb: string[];
}

export type SearchEntry = CollectionEntry | RequestEntry;

export interface SearchResult {
  entry: SearchEntry;
  score: number;
  field: MatchField;
}

export const MAX_RESULTS = 30;
export const SEARCH_DEBOUNCE_MS = 120;
export const EMPTY_QUERY_COLLECTIONS = 8;

export function buildSearchIndex(collections: readonly Collection[]): SearchEntry[] {
  const out: SearchEntry[] = [];
  for (const c of collections) {
    out.push({ kind: 'collection', id: c.id, collection: c, name: c.name, nameLower: (c.name ?? '').toLowerCase() });
    for (const { request, folderPath } of walkCollection(c)) {
      const name = request.name ?? '';
      const url = request.url ?? '';
      const method = String(request.method ?? '');
      out.push({
        kind: 'request',
        id: request.id,
        request,
        collectionId: c.id,
        name,
        url,
        method,
        nameLower: name.toLowerCase(),
        urlLower: url.toLowerCase(),
        methodLower: method.toLowerCase(),
        allLower: `${name}\n${url}\n${method}`.toLowerCase(),
        breadcrumb: [c.name, ...folderPath],
      });
    }
  }
  return out;
}

/** The query's characters appear in the text in order (not necessarily together). */
export function inOrder(text: string, query: string): boolean {
  let at = 0;
  for (let j = 0; j < query.length; j++) {
    const found = text.indexOf(query[j]!, at);
    if (found < 0) return false;
    at = found + 1;
  }
  return true;
}

/** Contains the query, or holds its characters in order. */
export function fuzzyContains(text: string, query: string): boolean {
  return text.includes(query) || inOrder(text, query);
}

export function normaliseQuery(raw: string): string {
  return raw.trim().toLowerCase();
}

function scoreRequest(e: RequestEntry, q: string): [number, MatchField] | null {
  if (!inOrder(e.allLower, q)) return null;
  if (e.nameLower.includes(q)) return [100, 'name'];
  if (e.urlLower.includes(q)) return [90, 'url'];
  if (inOrder(e.nameLower, q)) return [70, 'name'];
  if (inOrder(e.urlLower, q)) return [60, 'url'];
  if (e.methodLower.includes(q)) return [40, 'method'];
  if (inOrder(e.methodLower, q)) return [20, 'method'];
  return null;
}

/** Every score a match can have, best first. */
const SCORES = [100, 90, 70, 60, 50, 40, 20] as const;
const RANK: Record<number, number> = { 100: 0, 90: 1, 70: 2, 60: 3, 50: 4, 40: 5, 20: 6 };

function collectionScore(e: CollectionEntry, q: string): number {
  if (e.nameLower.includes(q)) return 100;
  return inOrder(e.nameLower, q) ? 50 : 0;
}

/**
 * Matches of a query, best first; equal scores keep the index's order; at most `limit`. One pass:
 * matches go to a list per score, and a match is dropped at once when `limit` better-or-equal ones
 * are already kept (it could never make the cut), so a short query over a big index stays cheap.
 */
export function rankSearch(index: readonly SearchEntry[], rawQuery: string, limit: number = MAX_RESULTS): SearchResult[] {
  const q = normaliseQuery(rawQuery);
  if (!q || limit <= 0) return [];
  const buckets: SearchResult[][] = SCORES.map(() => []);
  for (const entry of index) {
    let score: number;
    let field: MatchField = 'name';
    if (entry.kind === 'collection') {
      score = collectionScore(entry, q);
    } else {
      const s = scoreRequest(entry, q);
      score = s ? s[0] : 0;
      if (s) field = s[1];
    }
    if (!score) continue;
    const rank = RANK[score]!;
    let ahead = 0;
    for (let k = 0; k <= rank; k++) ahead += buckets[k]!.length;
    if (ahead >= limit) continue;
    buckets[rank]!.push({ entry, score, field });
    // Nothing can beat a full list of the best score.
    if (rank === 0 && buckets[0]!.length >= limit) break;
  }
  const out: SearchResult[] = [];
  for (const b of buckets) {
    for (const r of b) {
      if (out.length >= limit) return out;
      out.push(r);
    }
  }
  return out;
}

export interface MarkedText {
  before: string;
  match: string;
  after: string;
}

/** The text split around the first case-insensitive occurrence of the query; null when none. */
export function markMatch(text: string, rawQuery: string): MarkedText | null {
  const q = normaliseQuery(rawQuery);
  if (!q) return null;
  const at = text.toLowerCase().indexOf(q);
  if (at < 0) return null;
  return { before: text.slice(0, at), match: text.slice(at, at + q.length), after: text.slice(at + q.length) };
}

export function resultCountText(n: number): string {
  return `${n} ${n === 1 ? 'result' : 'results'}`;
}
