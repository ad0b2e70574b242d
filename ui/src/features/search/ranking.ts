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
        breadcrumb: [c.name, ...folderPath],
      });
    }
  }
  return out;
}

/** The query's characters appear in the text in order (not necessarily together). */
export function inOrder(text: string, query: string): boolean {
  let j = 0;
  for (let i = 0; i < text.length && j < query.length; i++) if (text.charCodeAt(i) === query.charCodeAt(j)) j++;
  return j === query.length;
}

/** Contains the query, or holds its characters in order. */
export function fuzzyContains(text: string, query: string): boolean {
  return text.includes(query) || inOrder(text, query);
}

export function normaliseQuery(raw: string): string {
  return raw.trim().toLowerCase();
}

function scoreRequest(e: RequestEntry, q: string): [number, MatchField] | null {
  if (e.nameLower.includes(q)) return [100, 'name'];
  if (e.urlLower.includes(q)) return [90, 'url'];
  if (inOrder(e.nameLower, q)) return [70, 'name'];
  if (inOrder(e.urlLower, q)) return [60, 'url'];
  if (e.methodLower.includes(q)) return [40, 'method'];
  if (inOrder(e.methodLower, q)) return [20, 'method'];
  return null;
}

/** Matches of a query, best first; equal scores keep the index's order; at most `limit`. */
export function rankSearch(index: readonly SearchEntry[], rawQuery: string, limit: number = MAX_RESULTS): SearchResult[] {
  const q = normaliseQuery(rawQuery);
  if (!q) return [];
  const hits: SearchResult[] = [];
  for (const entry of index) {
    if (entry.kind === 'collection') {
      if (entry.nameLower.includes(q)) hits.push({ entry, score: 100, field: 'name' });
      else if (inOrder(entry.nameLower, q)) hits.push({ entry, score: 50, field: 'name' });
    } else {
      const s = scoreRequest(entry, q);
      if (s) hits.push({ entry, score: s[0], field: s[1] });
    }
  }
  // Array.prototype.sort is stable, so ties stay in index order.
  hits.sort((a, b) => b.score - a.score);
  return hits.length > limit ? hits.slice(0, limit) : hits;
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
