import type { Collection, Example, Folder, Request } from '../../model/types';
import { requestMatchesSearch } from '../../model/search';

// The collection tree as the flat list of rows the virtual list draws, plus the rules that decide
// what is expanded and what a search keeps.

export type ItemKind = 'collection' | 'folder' | 'request';

/** A collection without an entry counts as expanded, a folder as collapsed. */
export function isExpanded(openSections: Record<string, boolean> | undefined, id: string, kind: 'collection' | 'folder'): boolean {
  const v = openSections?.[id];
  if (v === undefined) return kind === 'collection';
  return v;
}

export interface FilteredFolder {
  folder: Folder;
  folders: FilteredFolder[];
  requests: Request[];
}

export interface FilteredCollection {
  collection: Collection;
  folders: FilteredFolder[];
  requests: Request[];
}

const EMPTY: never[] = [];

// Without a search a folder is shown as it is: one view object per folder, cached on the folder
// record (records are replaced, never changed, so the cache follows every edit).
const unfiltered = new WeakMap<Folder, FilteredFolder>();

function filterFolder(folder: Folder, needle: string): FilteredFolder {
  if (!needle) {
    let view = unfiltered.get(folder);
    if (!view) {
      view = { folder, folders: (folder.folders ?? EMPTY).map((f) => filterFolder(f, '')), requests: folder.requests ?? EMPTY };
      unfiltered.set(folder, view);
    }
    return view;
  }
  return {
    folder,
    folders: (folder.folders ?? EMPTY).map((f) => filterFolder(f, needle)),
    requests: (folder.requests ?? EMPTY).filter((r) => requestMatchesSearch(r, needle)),
  };
}

/**
 * A collection is listed when its name contains the text or a request at its root matches; inside a
 * listed collection every folder stays and requests are filtered by the match.
 */
export function filterCollections(collections: readonly Collection[], search: string): FilteredCollection[] {
  const needle = (search ?? '').trim().toLowerCase();
  const out: FilteredCollection[] = [];
  for (const c of collections) {
    const root = c.requests ?? [];
    if (needle) {
      const nameHit = (c.name ?? '').toLowerCase().includes(needle);
      const requests = root.filter((r) => requestMatchesSearch(r, needle));
      if (!nameHit && requests.length === 0) continue;
      out.push({ collection: c, requests, folders: (c.folders ?? []).map((f) => filterFolder(f, needle)) });
    } else {
      out.push({ collection: c, requests: root, folders: (c.folders ?? []).map((f) => filterFolder(f, '')) });
    }
  }
  return out;
}

export type TreeRow =
  | { kind: 'collection'; key: string; id: string; depth: 0; collection: Collection; expanded: boolean }
  | { kind: 'folder'; key: string; id: string; depth: number; collectionId: string; folder: Folder; expanded: boolean; parentKey: string }
  | {
      kind: 'request';
      key: string;
      id: string;
      depth: number;
      collectionId: string;
      folderId: string | null;
      request: Request;
      /** null when the request has no examples. */
      expanded: boolean | null;
      parentKey: string;
    }
  | { kind: 'example'; key: string; id: string; depth: number; collectionId: string; request: Request; example: Example; parentKey: string }
  | { kind: 'empty'; key: string; depth: number; collectionId: string; folderId: string | null; text: string; parentKey: string };

export const EMPTY_COLLECTION_TEXT = 'This collection is empty.';
export const EMPTY_FOLDER_TEXT = 'This folder is empty.';

export interface FlattenOptions {
  openSections: Record<string, boolean> | undefined;
  search: string;
  /** Requests whose example list is open (kept in memory only). */
  openExamples: ReadonlySet<string>;
}

/** Rows in display order: a collection's folders, then its requests; the same inside a folder. */
export function flattenTree(filtered: readonly FilteredCollection[], opts: FlattenOptions): TreeRow[] {
  const rows: TreeRow[] = [];
  const searching = (opts.search ?? '').trim() !== '';
  const pushRequests = (list: Request[], depth: number, collectionId: string, folderId: string | null, parentKey: string) => {
    for (const request of list) {
      const examples = request.examples ?? [];
      const expanded = examples.length ? opts.openExamples.has(request.id) : null;
      const key = `r:${request.id}`;
      rows.push({ kind: 'request', key, id: request.id, depth, collectionId, folderId, request, expanded, parentKey });
      if (expanded) {
        for (const example of examples) {
          rows.push({ kind: 'example', key: `e:${request.id}:${example.id}`, id: example.id, depth: depth + 1, collectionId, request, example, parentKey: key });
        }
      }
    }
  };
  const pushFolder = (f: FilteredFolder, depth: number, collectionId: string, parentKey: string) => {
    const expanded = isExpanded(opts.openSections, f.folder.id, 'folder');
    const key = `f:${f.folder.id}`;
    rows.push({ kind: 'folder', key, id: f.folder.id, depth, collectionId, folder: f.folder, expanded, parentKey });
    if (!expanded) return;
    for (const sub of f.folders) pushFolder(sub, depth + 1, collectionId, key);
    pushRequests(f.requests, depth + 1, collectionId, f.folder.id, key);
    if (f.folders.length === 0 && f.requests.length === 0) {
      rows.push({ kind: 'empty', key: `x:${key}`, depth: depth + 1, collectionId, folderId: f.folder.id, text: EMPTY_FOLDER_TEXT, parentKey: key });
    }
  };
  for (const fc of filtered) {
    const c = fc.collection;
    const expanded = isExpanded(opts.openSections, c.id, 'collection');
    const key = `c:${c.id}`;
    rows.push({ kind: 'collection', key, id: c.id, depth: 0, collection: c, expanded });
    if (!expanded) continue;
    for (const f of fc.folders) pushFolder(f, 1, c.id, key);
    pushRequests(fc.requests, 1, c.id, null, key);
    if (!searching && fc.folders.length === 0 && fc.requests.length === 0) {
      rows.push({ kind: 'empty', key: `x:${key}`, depth: 1, collectionId: c.id, folderId: null, text: EMPTY_COLLECTION_TEXT, parentKey: key });
    }
  }
  return rows;
}

export const isItemRow = (row: TreeRow | undefined): boolean => !!row && row.kind !== 'empty';

export type TreeKeyResult =
  | { type: 'focus'; index: number }
  | { type: 'toggle'; index: number }
  | { type: 'open'; index: number }
  | { type: 'menu'; index: number }
  | null;

function step(rows: readonly TreeRow[], from: number, dir: 1 | -1): number {
  for (let i = from + dir; i >= 0 && i < rows.length; i += dir) if (isItemRow(rows[i])) return i;
  return from;
}

/**
 * What a key does in the tree: ↑↓ move (Home/End to the ends), → expands or enters the first child,
 * ← collapses or goes to the parent, Enter opens, the context-menu key or Shift+F10 opens the item menu.
 */
export function treeKey(rows: readonly TreeRow[], focus: number, key: string, shift = false): TreeKeyResult {
  if (rows.length === 0) return null;
  const current = rows[focus];
  if (!current) {
    const first = step(rows, -1, 1);
    return isItemRow(rows[first]) ? { type: 'focus', index: first } : null;
  }
  switch (key) {
    case 'ArrowDown':
      return { type: 'focus', index: step(rows, focus, 1) };
    case 'ArrowUp':
      return { type: 'focus', index: step(rows, focus, -1) };
    case 'Home':
      return { type: 'focus', index: step(rows, -1, 1) };
    case 'End':
      return { type: 'focus', index: step(rows, rows.length, -1) };
    case 'ArrowRight': {
      const expandable = current.kind === 'collection' || current.kind === 'folder' || (current.kind === 'request' && current.expanded !== null);
      if (!expandable) return null;
      const expanded = current.kind === 'request' ? current.expanded : (current as { expanded: boolean }).expanded;
      if (!expanded) return { type: 'toggle', index: focus };
      const next = rows[focus + 1];
      return next && isItemRow(next) && 'parentKey' in next && next.parentKey === current.key ? { type: 'focus', index: focus + 1 } : null;
    }
    case 'ArrowLeft': {
      const expanded =
        current.kind === 'collection' || current.kind === 'folder' ? current.expanded : current.kind === 'request' ? current.expanded === true : false;
      if (expanded) return { type: 'toggle', index: focus };
      if (!('parentKey' in current)) return null;
      const parent = rows.findIndex((r) => r.key === current.parentKey);
      return parent >= 0 ? { type: 'focus', index: parent } : null;
    }
    case 'Enter':
      return { type: 'open', index: focus };
    case 'ContextMenu':
      return { type: 'menu', index: focus };
    case 'F10':
      return shift ? { type: 'menu', index: focus } : null;
    default:
      return null;
  }
}
