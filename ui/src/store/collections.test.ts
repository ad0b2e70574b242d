import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from './store';
import * as c from './slices/collectionsSlice';
import { newHttpRequest } from '../model/defaults';
import type { Collection, Request } from '../model/types';
import { findFolder, walkCollection } from '../model/tree';

const req = (id: string): Request => newHttpRequest({ id, name: id });

function collection(id: string): Collection {
  return {
    id,
    name: id,
    workspaceId: 'ws-default',
    requests: [req(`${id}-root`)],
    folders: [
      { id: `${id}-f1`, name: 'F1', requests: [req(`${id}-r1`)], folders: [{ id: `${id}-f1a`, name: 'F1a', requests: [req(`${id}-deep`)], folders: [] }] },
      { id: `${id}-f2`, name: 'F2', requests: [], folders: [] },
    ],
  };
}

function setup() {
  const store = createAppStore({ collections: { collections: [collection('A'), collection('B')] } });
  const get = (id: string) => store.getState().collections.collections.find((x) => x.id === id)!;
  const ids = (id: string) => [...walkCollection(get(id))].map((w) => `${w.folder?.id ?? 'root'}:${w.request.id}`);
  return { store, get, ids };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(1_000);
});
afterEach(() => vi.useRealTimers());

describe('updatedAt', () => {
  it.each([
    ['renameCollection', c.renameCollection({ id: 'A', name: 'n' })],
    ['updateCollection', c.updateCollection({ id: 'A', description: 'd' })],
    ['addFolder', c.addFolder({ collectionId: 'A', parentFolderId: 'A-f1a', name: 'x' })],
    ['renameFolder', c.renameFolder({ collectionId: 'A', folderId: 'A-f1a', name: 'x' })],
    ['updateFolderDescription', c.updateFolderDescription({ collectionId: 'A', folderId: 'A-f1', description: 'x' })],
    ['deleteFolder inside a folder', c.deleteFolder({ collectionId: 'A', folderId: 'A-f1a' })],
    ['addRequestToFolder', c.addRequestToFolder({ collectionId: 'A', folderId: 'A-f2', request: req('new') })],
    ['addRequestToCollection', c.addRequestToCollection({ collectionId: 'A', request: req('new') })],
    ['renameRequest deep', c.renameRequest({ id: 'A-deep', name: 'x' })],
    ['deleteRequest deep', c.deleteRequest('A-deep')],
    ['duplicateRequest', c.duplicateRequest('A-r1')],
    ['updateRequestInCollection', c.updateRequestInCollection({ ...req('A-deep'), url: 'u' })],
    ['moveRequestToFolder', c.moveRequestToFolder({ collectionId: 'A', requestId: 'A-root', targetFolderId: 'A-f2' })],
    ['moveRequestToCollectionRoot', c.moveRequestToCollectionRoot({ collectionId: 'A', requestId: 'A-deep' })],
    ['moveFolder', c.moveFolder({ folderId: 'A-f2', sourceCollectionId: 'A', targetCollectionId: 'A', targetFolderId: 'A-f1a' })],
    ['addFolderTreeToCollection', c.addFolderTreeToCollection({ collectionId: 'A', folder: { id: 't', name: 't', folders: [], requests: [] } })],
    ['toggleCollectionFavorite', c.toggleCollectionFavorite({ id: 'A' })],
    ['saveResponseExample', c.saveResponseExample({ requestId: 'A-deep', example: { id: 'e', name: 'e' } as never })],
  ])('%s stamps the collection and no other', (_name, action) => {
    const { store, get } = setup();
    vi.setSystemTime(5_000);
    store.dispatch(action);
    expect(get('A').updatedAt).toBe(5_000);
    expect(get('B').updatedAt).toBeUndefined();
  });

  it('a move between collections stamps both', () => {
    const { store, get } = setup();
    vi.setSystemTime(7_000);
    store.dispatch(c.moveRequest({ requestId: 'A-deep', sourceCollectionId: 'A', targetCollectionId: 'B', targetFolderId: 'B-f2' }));
    expect([get('A').updatedAt, get('B').updatedAt]).toEqual([7_000, 7_000]);
  });

  it('updateRequestInCollection keeps the stored examples and stamps the request', () => {
    const { store, get } = setup();
    store.dispatch(c.saveResponseExample({ requestId: 'A-r1', example: { id: 'e1', name: 'saved' } as never }));
    vi.setSystemTime(9_000);
    store.dispatch(c.updateRequestInCollection({ ...req('A-r1'), url: 'https://u', examples: [] }));
    const stored = findFolder(get('A'), 'A-f1')!.requests[0];
    expect(stored).toMatchObject({ url: 'https://u', updatedAt: 9_000, examples: [{ id: 'e1' }] });
  });
});

describe('moves and their no-ops', () => {
  it.each([
    ['folder onto itself', c.moveFolder({ folderId: 'A-f1', sourceCollectionId: 'A', targetCollectionId: 'A', targetFolderId: 'A-f1' })],
    ['folder into its descendant', c.moveFolder({ folderId: 'A-f1', sourceCollectionId: 'A', targetCollectionId: 'A', targetFolderId: 'A-f1a' })],
    ['folder to a missing collection', c.moveFolder({ folderId: 'A-f1', sourceCollectionId: 'A', targetCollectionId: 'nope' })],
    ['request to a missing collection', c.moveRequest({ requestId: 'A-r1', sourceCollectionId: 'A', targetCollectionId: 'nope' })],
    ['request already at the root', c.moveRequestToCollectionRoot({ collectionId: 'A', requestId: 'A-root' })],
    ['request that is not in the collection', c.moveRequestToFolder({ collectionId: 'B', requestId: 'A-r1', targetFolderId: 'B-f1' })],
    ['folder in a missing collection', c.renameFolder({ collectionId: 'nope', folderId: 'A-f1', name: 'x' })],
    ['missing parent folder', c.addFolder({ collectionId: 'A', parentFolderId: 'nope', name: 'x' })],
    ['missing request', c.deleteRequest('nope')],
  ])('%s changes nothing', (_t, action) => {
    const { store } = setup();
    const before = store.getState().collections;
    store.dispatch(action);
    expect(store.getState().collections).toBe(before);
  });

  it('moves a request into a folder, or to the root when the folder is missing', () => {
    const { store, ids } = setup();
    store.dispatch(c.moveRequestToFolder({ collectionId: 'A', requestId: 'A-root', targetFolderId: 'A-f1a' }));
    expect(ids('A')).toEqual(['A-f1:A-r1', 'A-f1a:A-deep', 'A-f1a:A-root']);
    store.dispatch(c.moveRequestToFolder({ collectionId: 'A', requestId: 'A-deep', targetFolderId: 'gone' }));
    expect(ids('A')).toEqual(['root:A-deep', 'A-f1:A-r1', 'A-f1a:A-root']);
  });

  it('moves a folder tree to another collection and a request across collections', () => {
    const { store, get, ids } = setup();
    store.dispatch(c.moveFolder({ folderId: 'A-f1', sourceCollectionId: 'A', targetCollectionId: 'B', targetFolderId: 'B-f2' }));
    expect(get('A').folders.map((f) => f.id)).toEqual(['A-f2']);
    expect(findFolder(get('B'), 'B-f2')!.folders.map((f) => f.id)).toEqual(['A-f1']);
    expect(findFolder(get('B'), 'A-f1a')!.requests[0].id).toBe('A-deep');
    store.dispatch(c.moveRequest({ requestId: 'A-root', sourceCollectionId: 'A', targetCollectionId: 'B', targetFolderId: 'missing' }));
    expect(ids('B')).toContain('root:A-root');
    expect(ids('A')).toEqual([]);
  });

  it('duplicates a request right after itself with a new id and " Copy"', () => {
    const { store, get } = setup();
    store.dispatch(c.saveResponseExample({ requestId: 'A-deep', example: { id: 'e1', name: 'x' } as never }));
    store.dispatch(c.duplicateRequest('A-deep'));
    const list = findFolder(get('A'), 'A-f1a')!.requests;
    expect(list.map((r) => r.name)).toEqual(['A-deep', 'A-deep Copy']);
    expect(list[1].id).not.toBe('A-deep');
    expect(list[1].examples![0].id).not.toBe('e1');
    expect(list[0].examples![0].id).toBe('e1');
  });

  it('deletes a nested folder with its content and edits examples', () => {
    const { store, get, ids } = setup();
    store.dispatch(c.deleteFolder({ collectionId: 'A', folderId: 'A-f1a' }));
    expect(ids('A')).toEqual(['root:A-root', 'A-f1:A-r1']);
    store.dispatch(c.saveResponseExample({ requestId: 'A-r1', example: { id: 'e1', name: 'x' } as never }));
    store.dispatch(c.renameResponseExample({ requestId: 'A-r1', exampleId: 'e1', name: 'y' }));
    expect(findFolder(get('A'), 'A-f1')!.requests[0].examples).toEqual([{ id: 'e1', name: 'y' }]);
    store.dispatch(c.deleteResponseExample({ requestId: 'A-r1', exampleId: 'e1' }));
    expect(findFolder(get('A'), 'A-f1')!.requests[0].examples).toEqual([]);
  });

  it('updateCollection sets only texts for name and description, and present auth and variables', () => {
    const { store, get } = setup();
    store.dispatch(c.updateCollection({ id: 'A', name: 5 as never, auth: { type: 'bearer', bearer: { token: 't' } } }));
    expect(get('A').name).toBe('A');
    expect(get('A').auth).toEqual({ type: 'bearer', bearer: { token: 't' } });
    store.dispatch(c.moveCollectionToWorkspace({ collectionId: 'A', workspaceId: 'w2' }));
    expect(get('A').workspaceId).toBe('w2');
    store.dispatch(c.deleteCollection('A'));
    expect(store.getState().collections.collections.map((x) => x.id)).toEqual(['B']);
  });
});
