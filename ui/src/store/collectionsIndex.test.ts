import { describe, expect, it } from 'vitest';
import type { UnknownAction } from '@reduxjs/toolkit';
import { createAppStore } from './store';
import * as c from './slices/collectionsSlice';
import collectionsReducer, { collectionsIndexFor, type CollectionsState } from './slices/collectionsSlice';
import { PlaceIndex } from './slices/collectionsIndex';
import { newHttpRequest } from '../model/defaults';
import type { Collection, Folder, Request } from '../model/types';
import { buildCollectionIndex, walkCollection } from '../model/tree';
import { selectActiveWorkspaceCollections, selectCollectionIndex } from './selectors';

const req = (id: string): Request => newHttpRequest({ id, name: id });

function collection(id: string): Collection {
  return {
    id,
    name: id,
    workspaceId: 'ws-default',
    requests: [req(`${id}-root`), req(`${id}-root2`)],
    folders: [
      { id: `${id}-f1`, name: 'F1', requests: [req(`${id}-r1`)], folders: [{ id: `${id}-f1a`, name: 'F1a', requests: [req(`${id}-deep`)], folders: [] }] },
      { id: `${id}-f2`, name: 'F2', requests: [], folders: [] },
    ],
  };
}

/** Where every request and folder really is: collection id and the folder ids down to it. */
function actualPlaces(state: CollectionsState) {
  const requests = new Map<string, string>();
  const folders = new Map<string, string>();
  for (const col of state.collections) {
    for (const w of walkCollection(col)) requests.set(w.request.id, col.id);
    const visit = (list: Folder[] | undefined, path: string[]) => {
      for (const f of list ?? []) {
        folders.set(f.id, `${col.id}/${[...path, f.id].join('/')}`);
        visit(f.folders, [...path, f.id]);
      }
    };
    visit(col.folders, []);
  }
  return { requests, folders };
}

/** The index carried by the state answers exactly like the tree and holds nothing else. */
function expectIndexMatches(state: CollectionsState, index: PlaceIndex) {
  const actual = actualPlaces(state);
  expect(index.requests.size).toBe(actual.requests.size);
  expect(index.folders.size).toBe(actual.folders.size);
  for (const [id, collectionId] of actual.requests) expect([id, index.collectionOfRequest(id)]).toEqual([id, collectionId]);
  for (const [id, where] of actual.folders) {
    const found = index.folderPath(id);
    expect([id, found && `${found.collectionId}/${found.path.join('/')}`]).toEqual([id, where]);
  }
}

function setup() {
  const store = createAppStore({ collections: { collections: [collection('A'), collection('B')] } });
  const slice = () => store.getState().collections;
  const get = (id: string) => slice().collections.find((x) => x.id === id)!;
  const ids = (id: string) => [...walkCollection(get(id))].map((w) => `${w.folder?.id ?? 'root'}:${w.request.id}`);
  return { store, slice, get, ids };
}

describe('the place index follows structural changes', () => {
  const folderTree: Folder = {
    id: 'T',
    name: 'T',
    requests: [req('T-r')],
    folders: [{ id: 'T-sub', name: 'sub', requests: [req('T-sub-r')], folders: [] }],
  };
  it.each<[string, UnknownAction]>([
    ['addRequestToCollection', c.addRequestToCollection({ collectionId: 'B', request: req('new') })],
    ['addRequestToFolder (nested)', c.addRequestToFolder({ collectionId: 'A', folderId: 'A-f1a', request: req('new') })],
    ['addFolder at the top level', c.addFolder({ collectionId: 'B', name: 'n' })],
    ['addFolder inside a nested folder', c.addFolder({ collectionId: 'A', parentFolderId: 'A-f1a', name: 'n' })],
    ['addFolderTreeToCollection', c.addFolderTreeToCollection({ collectionId: 'B', folder: folderTree })],
    ['importCollection', c.importCollection(collection('C'))],
    ['duplicateRequest at the root', c.duplicateRequest('A-root')],
    ['duplicateRequest in a nested folder', c.duplicateRequest('B-deep')],
    ['deleteRequest in a folder', c.deleteRequest('A-r1')],
    ['deleteFolder with its content', c.deleteFolder({ collectionId: 'A', folderId: 'A-f1' })],
    ['deleteFolder nested', c.deleteFolder({ collectionId: 'B', folderId: 'B-f1a' })],
    ['deleteCollection', c.deleteCollection('A')],
    ['moveRequestToFolder', c.moveRequestToFolder({ collectionId: 'A', requestId: 'A-root', targetFolderId: 'A-f1a' })],
    ['moveRequestToFolder with a missing folder', c.moveRequestToFolder({ collectionId: 'A', requestId: 'A-deep', targetFolderId: 'nope' })],
    ['moveRequestToCollectionRoot', c.moveRequestToCollectionRoot({ collectionId: 'A', requestId: 'A-deep' })],
    ['moveRequest across collections into a folder', c.moveRequest({ requestId: 'A-deep', sourceCollectionId: 'A', targetCollectionId: 'B', targetFolderId: 'B-f2' })],
    ['moveRequest across collections to the root', c.moveRequest({ requestId: 'A-r1', sourceCollectionId: 'A', targetCollectionId: 'B' })],
    ['moveFolder into a folder of the same collection', c.moveFolder({ folderId: 'A-f1', sourceCollectionId: 'A', targetCollectionId: 'A', targetFolderId: 'A-f2' })],
    ['moveFolder across collections', c.moveFolder({ folderId: 'A-f1', sourceCollectionId: 'A', targetCollectionId: 'B', targetFolderId: 'B-f1a' })],
    ['moveFolder to the top level of another collection', c.moveFolder({ folderId: 'A-f1a', sourceCollectionId: 'A', targetCollectionId: 'B' })],
    ['moveFolder into its own subfolder (nothing moves)', c.moveFolder({ folderId: 'A-f1', sourceCollectionId: 'A', targetCollectionId: 'A', targetFolderId: 'A-f1a' })],
    ['renameRequest (no structural change)', c.renameRequest({ id: 'B-deep', name: 'x' })],
  ])('%s: the index is carried to the new state and still exact', (_name, action) => {
    const { store, slice } = setup();
    const before = collectionsIndexFor(slice());
    store.dispatch(action);
    const after = collectionsIndexFor(slice());
    expect(after).toBe(before);
    expectIndexMatches(slice(), after);
  });

  it('after a sequence of moves, edits reach each request and folder in its new place', () => {
    const { store, get, ids } = setup();
    store.dispatch(c.moveFolder({ folderId: 'A-f1', sourceCollectionId: 'A', targetCollectionId: 'B', targetFolderId: 'B-f2' }));
    store.dispatch(c.duplicateRequest('A-deep'));
    store.dispatch(c.moveRequest({ requestId: 'B-root', sourceCollectionId: 'B', targetCollectionId: 'A', targetFolderId: 'A-f2' }));
    store.dispatch(c.renameRequest({ id: 'A-deep', name: 'renamed' }));
    store.dispatch(c.updateRequestInCollection({ ...req('B-root'), url: 'https://moved' }));
    store.dispatch(c.renameFolder({ collectionId: 'B', folderId: 'A-f1a', name: 'inner' }));
    store.dispatch(c.addRequestToFolder({ collectionId: 'B', folderId: 'A-f1a', request: req('late') }));
    // The moved folder is no longer in A: folder actions addressed to A do nothing.
    store.dispatch(c.renameFolder({ collectionId: 'A', folderId: 'A-f1', name: 'ghost' }));

    expect(ids('B')).toEqual(['root:B-root2', 'B-f1:B-r1', 'B-f1a:B-deep', 'A-f1:A-r1', 'A-f1a:A-deep', 'A-f1a:' + ids('B')[5].split(':')[1], 'A-f1a:late']);
    const inner = get('B').folders[1].folders[0].folders[0];
    expect(inner.name).toBe('inner');
    expect(inner.requests.map((r) => r.name)).toEqual(['renamed', 'A-deep Copy', 'late']);
    expect(get('B').folders[1].folders[0].name).toBe('F1');
    expect(ids('A')).toEqual(['root:A-root', 'root:A-root2', 'A-f2:B-root']);
    expect(get('A').folders[0].requests[0].url).toBe('https://moved');
  });

  it('replacing the state builds the index of the new one', () => {
    const { store, slice } = setup();
    store.dispatch(c.replaceCollectionsState({ collections: [collection('Z')] }));
    expectIndexMatches(slice(), collectionsIndexFor(slice()));
    store.dispatch(c.deleteRequest('Z-deep'));
    expect([...walkCollection(slice().collections[0])].map((w) => w.request.id)).toEqual(['Z-root', 'Z-root2', 'Z-r1']);
  });

  it('an older state reduced again gets its own index and the same result as before', () => {
    const s0: CollectionsState = { collections: [collection('A')] };
    const s1 = collectionsReducer(s0, c.moveRequestToFolder({ collectionId: 'A', requestId: 'A-root', targetFolderId: 'A-f2' }));
    const s2 = collectionsReducer(s0, c.deleteRequest('A-root'));
    expect([...walkCollection(s1.collections[0])].map((w) => w.request.id)).toContain('A-root');
    expect([...walkCollection(s2.collections[0])].map((w) => w.request.id)).not.toContain('A-root');
    expectIndexMatches(s1, collectionsIndexFor(s1));
    expectIndexMatches(s2, collectionsIndexFor(s2));
  });
});

describe('ids that occur more than once keep the first-match rule', () => {
  it('a request id held by two collections: the first in list order is edited, then the other', () => {
    const twin = { ...collection('B'), requests: [req('A-deep')] };
    const store = createAppStore({ collections: { collections: [collection('A'), twin] } });
    store.dispatch(c.renameRequest({ id: 'A-deep', name: 'first' }));
    const [a, b] = store.getState().collections.collections;
    expect(a.folders[0].folders[0].requests[0].name).toBe('first');
    expect(b.requests[0].name).toBe('A-deep');
    store.dispatch(c.deleteRequest('A-deep'));
    store.dispatch(c.renameRequest({ id: 'A-deep', name: 'second' }));
    expect(store.getState().collections.collections[1].requests[0].name).toBe('second');
  });

  it('two collections with one id: collection lookups take the first, folder actions look in it', () => {
    const store = createAppStore({ collections: { collections: [collection('A')] } });
    store.dispatch(c.importCollection({ ...collection('A'), name: 'copy' }));
    store.dispatch(c.renameFolder({ collectionId: 'A', folderId: 'A-f1a', name: 'x' }));
    store.dispatch(c.moveRequest({ requestId: 'A-root', sourceCollectionId: 'A', targetCollectionId: 'A', targetFolderId: 'A-f2' }));
    const [first, second] = store.getState().collections.collections;
    expect(first.folders[0].folders[0].name).toBe('x');
    expect(second.folders[0].folders[0].name).toBe('F1a');
    expect(first.folders[1].requests.map((r) => r.id)).toEqual(['A-root']);
    expect(second.requests.map((r) => r.id)).toEqual(['A-root', 'A-root2']);
  });
});

describe('freezing', () => {
  it('an edit of a loaded tree freezes its path and what it puts in, not the untouched requests', () => {
    const loaded = { collections: [collection('A'), collection('B')] };
    const store = createAppStore({ collections: loaded });
    store.dispatch(c.updateRequestInCollection({ ...req('A-deep'), url: 'https://x' }));
    const [a, b] = store.getState().collections.collections;
    const edited = a.folders[0].folders[0].requests[0];
    expect(edited.url).toBe('https://x');
    expect(Object.isFrozen(edited)).toBe(true);
    expect(Object.isFrozen(edited.headers)).toBe(true);
    expect([a, a.folders, a.folders[0], b, b.requests].every((x) => Object.isFrozen(x))).toBe(true);
    expect(Object.isFrozen(b.requests[0])).toBe(false);
    expect(Object.isFrozen(b.folders[0].folders[0].requests[0])).toBe(false);
    expect(() => {
      (store.getState().collections.collections as Collection[]).push(collection('C'));
    }).toThrow();
  });
});

describe('selectors over the index', () => {
  it('the request and folder maps answer like a full walk, also for an older state and when iterated', () => {
    const { store } = setup();
    const old = store.getState();
    const oldLookup = selectCollectionIndex(old);
    store.dispatch(c.moveFolder({ folderId: 'A-f1', sourceCollectionId: 'A', targetCollectionId: 'B' }));
    store.dispatch(c.moveRequest({ requestId: 'B-root', sourceCollectionId: 'B', targetCollectionId: 'A' }));
    const now = store.getState();
    const lookup = selectCollectionIndex(now);
    const full = buildCollectionIndex(now.collections.collections);
    for (const id of ['A-deep', 'A-r1', 'B-root', 'B-deep', 'missing']) expect([id, lookup.requestToCollection.get(id)]).toEqual([id, full.requestToCollection.get(id)]);
    for (const id of ['A-f1', 'A-f1a', 'B-f2', 'missing']) expect([id, lookup.folderToCollection.has(id)]).toEqual([id, full.folderToCollection.has(id)]);
    expect(lookup.folderToCollection.get('A-f1a')).toBe('B');
    expect(new Map(lookup.requestToCollection)).toEqual(full.requestToCollection);
    expect(lookup.folderToCollection.size).toBe(full.folderToCollection.size);
    // the state before the moves keeps its own answers
    expect(oldLookup.requestToCollection.get('A-deep')).toBe('A');
    expect(oldLookup.folderToCollection.get('A-f1a')).toBe('A');
  });

  it('the display order follows renames and favourites, and stays put for edits inside a collection', () => {
    const store = createAppStore({ collections: { collections: ['b', 'C', 'a'].map((n) => ({ ...collection(n), name: n })) } });
    const names = () => selectActiveWorkspaceCollections(store.getState()).map((x) => x.name);
    expect(names()).toEqual(['a', 'b', 'C']);
    store.dispatch(c.renameRequest({ id: 'a-deep', name: 'x' }));
    expect(names()).toEqual(['a', 'b', 'C']);
    expect(selectActiveWorkspaceCollections(store.getState())[0]).toBe(store.getState().collections.collections[2]);
    store.dispatch(c.renameCollection({ id: 'a', name: 'z' }));
    expect(names()).toEqual(['b', 'C', 'z']);
    store.dispatch(c.toggleCollectionFavorite({ id: 'C' }));
    expect(names()).toEqual(['C', 'b', 'z']);
    store.dispatch(c.deleteCollection('b'));
    expect(names()).toEqual(['C', 'z']);
  });
});
