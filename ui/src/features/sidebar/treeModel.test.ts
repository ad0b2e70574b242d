import { describe, expect, it } from 'vitest';
import { createAppStore } from '../../store/store';
import { importCollection, replaceCollectionsState } from '../../store/slices/collectionsSlice';
import { setSidebarSection } from '../../store/slices/settingsSlice';
import { selectActiveWorkspaceCollections } from '../../store/selectors';
import { newCollection, newFolder, newHttpRequest } from '../../model/defaults';
import type { Collection, Folder, Request } from '../../model/types';
import { filterCollections, flattenTree, isExpanded, treeKey, type TreeRow } from './treeModel';

const req = (id: string, name: string, extra: Partial<Request> = {}) => newHttpRequest({ id, name, url: `https://h/${id}`, ...extra });
const folder = (id: string, name: string, requests: Request[] = [], folders: Folder[] = []): Folder => ({ ...newFolder(name), id, requests, folders });
const coll = (id: string, name: string, requests: Request[] = [], folders: Folder[] = []): Collection =>
  newCollection('ws-default', { id, name, requests, folders });

function storeWith(collections: Collection[]) {
  const store = createAppStore();
  store.dispatch(replaceCollectionsState({ collections }));
  return store;
}

const flatten = (collections: Collection[], openSections: Record<string, boolean> | undefined, search = '', openExamples = new Set<string>()) =>
  flattenTree(filterCollections(collections, search), { openSections, search, openExamples });
const shape = (rows: TreeRow[]) => rows.map((r) => `${'  '.repeat(r.depth)}${r.kind}:${'id' in r ? r.id : r.text}`);

describe('expansion', () => {
  it('collections start expanded, folders collapsed; the stored toggle is the opposite of what is shown', () => {
    const store = storeWith([coll('c1', 'One', [req('r1', 'Root')], [folder('f1', 'F', [req('r2', 'Inner')])])]);
    const open = () => store.getState().settings.sidebarOpenSections;
    expect(isExpanded(open(), 'c1', 'collection')).toBe(true);
    expect(isExpanded(open(), 'f1', 'folder')).toBe(false);
    const collections = selectActiveWorkspaceCollections(store.getState());
    expect(shape(flatten(collections, open()))).toEqual(['collection:c1', '  folder:f1', '  request:r1']);

    // a folder never toggled opens with one click
    store.dispatch(setSidebarSection({ id: 'f1', open: !isExpanded(open(), 'f1', 'folder') }));
    expect(shape(flatten(collections, open()))).toEqual(['collection:c1', '  folder:f1', '    request:r2', '  request:r1']);
    store.dispatch(setSidebarSection({ id: 'c1', open: !isExpanded(open(), 'c1', 'collection') }));
    expect(open()).toMatchObject({ c1: false, f1: true, history: true });
    expect(shape(flatten(collections, open()))).toEqual(['collection:c1']);
  });
});

describe('search', () => {
  const collections = [
    coll('a', 'Alpha', [req('a1', 'List users'), req('a2', 'Other', { method: 'POST' })], [folder('af', 'Admin', [req('a3', 'Users admin'), req('a4', 'Zed')])]),
    coll('b', 'Beta', [req('b1', 'Ping')], [folder('bf', 'Deep', [req('b2', 'Users deep')])]),
    coll('u', 'Users', [], [folder('uf', 'Empty')]),
  ];
  const open = { af: true, bf: true, uf: true };
  it.each([
    ['', ['a', 'b', 'u']],
    ['   ', ['a', 'b', 'u']],
    ['users', ['a', 'u']], // Beta matches only inside a folder: not listed
    ['post', ['a']], // the method counts
    ['h/b1', ['b']], // the URL counts
    ['BETA', ['b']], // the name of the collection, any case
    ['nothing', []],
  ])('"%s" lists %j', (text, ids) => {
    expect(filterCollections(collections, text).map((f) => f.collection.id)).toEqual(ids);
  });
  it('keeps every folder of a listed collection and filters the requests in it', () => {
    expect(shape(flatten(collections, open, 'users'))).toEqual([
      'collection:a',
      '  folder:af',
      '    request:a3',
      '  request:a1',
      'collection:u',
      '  folder:uf',
      '    empty:This folder is empty.',
    ]);
  });
  it('an empty collection says so, but not while searching', () => {
    expect(shape(flatten([coll('e', 'Empty')], undefined))).toEqual(['collection:e', '  empty:This collection is empty.']);
    expect(shape(flatten([coll('e', 'Empty')], undefined, 'emp'))).toEqual(['collection:e']);
  });
  it('examples show under their request only while its list is open', () => {
    const ex = { id: 'x1', name: '200 OK', request: { method: 'GET', url: '', headers: [], params: [], body: null }, response: { status: 200, statusText: 'OK', time: 1, size: 1, headers: {}, body: '' }, savedAt: 1 };
    const c = [coll('c', 'C', [req('r', 'R', { examples: [ex] }), req('s', 'S')])];
    const closed = flatten(c, undefined);
    expect(closed.find((r) => r.kind === 'request' && r.id === 'r')).toMatchObject({ expanded: false });
    expect(closed.find((r) => r.kind === 'request' && r.id === 's')).toMatchObject({ expanded: null });
    expect(shape(flatten(c, undefined, '', new Set(['r'])))).toEqual(['collection:c', '  request:r', '    example:x1', '  request:s']);
  });
});

describe('keyboard', () => {
  const collections = [coll('c1', 'One', [req('r1', 'R1')], [folder('f1', 'F', [req('r2', 'R2')])]), coll('c2', 'Two')];
  const rows = flatten(collections, { f1: true });
  // c1, f1, r2, r1, c2, (empty)
  const at = (id: string) => rows.findIndex((r) => 'id' in r && r.id === id);
  it.each([
    ['ArrowDown', 'c1', { type: 'focus', index: 1 }],
    ['ArrowUp', 'c1', { type: 'focus', index: 0 }],
    ['ArrowDown', 'c2', { type: 'focus', index: 4 }], // the empty row is skipped; stays on the last item
    ['End', 'c1', { type: 'focus', index: 4 }],
    ['Home', 'r1', { type: 'focus', index: 0 }],
    ['ArrowRight', 'f1', { type: 'focus', index: 2 }], // expanded: into the first child
    ['ArrowLeft', 'f1', { type: 'toggle', index: 1 }], // expanded: collapse
    ['ArrowLeft', 'r2', { type: 'focus', index: 1 }], // to the parent folder
    ['ArrowLeft', 'r1', { type: 'focus', index: 0 }], // to the parent collection
    ['ArrowRight', 'r1', null], // nothing to expand
    ['Enter', 'r2', { type: 'open', index: 2 }],
    ['ContextMenu', 'f1', { type: 'menu', index: 1 }],
  ])('%s on %s', (key, id, result) => {
    expect(treeKey(rows, at(id), key)).toEqual(result);
  });
  it('→ expands a collapsed item and Shift+F10 opens the menu', () => {
    const collapsed = flatten(collections, {});
    expect(treeKey(collapsed, 1, 'ArrowRight')).toEqual({ type: 'toggle', index: 1 });
    expect(treeKey(collapsed, 1, 'F10', true)).toEqual({ type: 'menu', index: 1 });
    expect(treeKey(collapsed, 1, 'F10', false)).toBeNull();
    expect(treeKey([], 0, 'ArrowDown')).toBeNull();
  });
});

describe('flattening a large workspace', () => {
  it('100 collections × 10 folders × 10 requests, all expanded, gives one row per item', () => {
    const collections: Collection[] = [];
    const open: Record<string, boolean> = {};
    for (let c = 0; c < 100; c++) {
      const folders: Folder[] = [];
      for (let f = 0; f < 10; f++) {
        const id = `f${c}-${f}`;
        open[id] = true;
        folders.push(folder(id, `Folder ${f}`, Array.from({ length: 10 }, (_, r) => req(`r${c}-${f}-${r}`, `Request ${r}`))));
      }
      collections.push(coll(`c${c}`, `Collection ${c}`, [], folders));
    }
    const store = createAppStore();
    for (const c of collections) store.dispatch(importCollection(c));
    const rows = flatten(collections, open);
    expect(rows).toHaveLength(100 + 1000 + 10000);
    expect(new Set(rows.map((r) => r.key)).size).toBe(rows.length);
  });
});
