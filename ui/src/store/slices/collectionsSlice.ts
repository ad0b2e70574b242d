import { createSlice, isDraft, original, type PayloadAction, type UnknownAction } from '@reduxjs/toolkit';
import type { Auth, Collection, Example, Folder, Request, Variable } from '../../model/types';
import { DEFAULT_WORKSPACE_ID, newId } from '../../model/ids';
import { newFolder } from '../../model/defaults';
import { buildSampleCollection } from '../../model/seed';
import { deepCopy } from '../../model/clone';
import { buildCollectionIndex, findFolderHit, findRequestHit, folderContains, type FolderHit, type RequestHit } from '../../model/tree';
import { folderHitVia, freezeContainers, indexOfId, PlaceIndex, requestHitVia } from './collectionsIndex';

export interface CollectionsState {
  collections: Collection[];
}

export const initialCollectionsState = (): CollectionsState => ({
  collections: [buildSampleCollection(DEFAULT_WORKSPACE_ID)],
});

// The place index of the state being reduced; set only while a collections reducer runs (see below).
let active: PlaceIndex | null = null;

const plain = <T extends object>(x: T): T => (isDraft(x) ? ((original(x as never) as T | undefined) ?? x) : x);

function byId(state: CollectionsState, id: string): Collection | undefined {
  const i = indexOfId(state.collections, id);
  return i >= 0 ? state.collections[i] : undefined;
}

const touch = (c: Collection) => {
  c.updatedAt = Date.now();
};

/** The index could not place an item it holds: walk this time, and build it afresh after the reducer. */
function indexMissed<T>(walked: T): T {
  if (active) active.stale = true;
  return walked;
}

/** The folder with that id inside one collection (depth-first). */
function folderIn(c: Collection, folderId: string): FolderHit | null {
  if (active) {
    const hit = folderHitVia(active, c, folderId);
    if (hit !== undefined) return hit;
    if (active.knows(folderId)) return indexMissed(findFolderHit(c.folders, folderId));
  }
  return findFolderHit(c.folders, folderId);
}

/** The first place the walk of one collection meets the request. */
function requestIn(c: Collection, requestId: string): RequestHit | null {
  if (active) {
    const hit = requestHitVia(active, c, requestId);
    if (hit !== undefined) return hit;
    if (active.knows(requestId)) return indexMissed(findRequestHit(c, requestId));
  }
  return findRequestHit(c, requestId);
}

function walkToRequest(state: CollectionsState, requestId: string) {
  for (const collection of state.collections) {
    const hit = findRequestHit(collection, requestId);
    if (hit) return { collection, hit };
  }
  return null;
}

/** First collection (in list order) whose tree holds the request. */
function locateRequest(state: CollectionsState, requestId: string): { collection: Collection; hit: RequestHit } | null {
  if (active && active.knows(requestId)) {
    if (!active.requests.has(requestId)) return null;
    const collectionId = active.collectionOfRequest(requestId);
    const collection = collectionId === null ? undefined : byId(state, collectionId);
    const hit = collection && requestHitVia(active, collection, requestId);
    if (collection && hit) return { collection, hit };
    return indexMissed(walkToRequest(state, requestId));
  }
  return walkToRequest(state, requestId);
}

/** True when `folderId` is the folder itself or lies below it (through the index when it can tell). */
function folderWithin(folder: Folder, folderId: string): boolean {
  if (active && active.knows(folderId) && active.knows(folder.id) && active.folders.has(folderId)) {
    if (active.folderPath(folderId)) return active.isWithin(folderId, folder.id);
  }
  return folderContains(plain(folder), folderId);
}

function copyWithNewIds(request: Request): Request {
  const copy = deepCopy(request);
  copy.id = newId();
  copy.name = `${request.name} Copy`;
  // Example tabs are keyed by example id, so the copy's examples get their own.
  if (copy.examples) copy.examples = copy.examples.map((e) => ({ ...e, id: newId() }));
  return copy;
}

/** Appends to the target folder, or to the root when it is not given or not found; returns the folder used. */
function appendRequest(target: Collection, request: Request, folderId?: string | null): string | null {
  const folder = folderId ? folderIn(target, folderId)?.folder : undefined;
  if (folder) (folder.requests ??= []).push(request);
  else (target.requests ??= []).push(request);
  return folder ? folder.id : null;
}

const collectionsSlice = createSlice({
  name: 'collections',
  initialState: initialCollectionsState,
  reducers: {
    replaceCollectionsState(_state, action: PayloadAction<CollectionsState>) {
      return action.payload;
    },
    importCollection(state, action: PayloadAction<Collection>) {
      if (active && indexOfId(state.collections, action.payload.id) >= 0) active.sharedCollectionIds = true;
      state.collections.push(action.payload);
      active?.addCollection(action.payload);
    },
    renameCollection(state, action: PayloadAction<{ id: string; name: string }>) {
      const c = byId(state, action.payload.id);
      if (!c) return;
      c.name = action.payload.name;
      touch(c);
    },
    updateCollection(
      state,
      action: PayloadAction<{ id: string; name?: string; description?: string; auth?: Auth; variables?: Variable[] }>,
    ) {
      const { id, name, description, auth, variables } = action.payload;
      const c = byId(state, id);
      if (!c) return;
      if (typeof name === 'string') c.name = name;
      if (typeof description === 'string') c.description = description;
      if (auth !== undefined) c.auth = auth;
      if (variables !== undefined) c.variables = variables;
      touch(c);
    },
    deleteCollection(state, action: PayloadAction<string>) {
      const gone = plain(state.collections).filter((c) => c.id === action.payload);
      if (!gone.length) return;
      state.collections = state.collections.filter((c) => c.id !== action.payload);
      for (const c of gone) active?.removeCollection(c);
    },
    toggleCollectionFavorite(state, action: PayloadAction<{ id: string }>) {
      const c = byId(state, action.payload.id);
      if (!c) return;
      c.isFavorite = !c.isFavorite;
      touch(c);
    },
    moveCollectionToWorkspace(state, action: PayloadAction<{ collectionId: string; workspaceId: string }>) {
      const c = byId(state, action.payload.collectionId);
      if (!c) return;
      c.workspaceId = action.payload.workspaceId;
      touch(c);
    },
    addFolder(state, action: PayloadAction<{ collectionId: string; parentFolderId?: string | null; name: string }>) {
      const { collectionId, parentFolderId, name } = action.payload;
      const c = byId(state, collectionId);
      if (!c) return;
      const folder = newFolder(name);
      if (parentFolderId) {
        const parent = folderIn(c, parentFolderId)?.folder;
        if (!parent) return;
        (parent.folders ??= []).push(folder);
        active?.addFolderTree(folder, c.id, parent.id);
      } else {
        (c.folders ??= []).push(folder);
        active?.addFolderTree(folder, c.id, null);
      }
      touch(c);
    },
    renameFolder(state, action: PayloadAction<{ collectionId: string; folderId: string; name: string }>) {
      const c = byId(state, action.payload.collectionId);
      const folder = c && folderIn(c, action.payload.folderId)?.folder;
      if (!c || !folder) return;
      folder.name = action.payload.name;
      touch(c);
    },
    updateFolderDescription(
      state,
      action: PayloadAction<{ collectionId: string; folderId: string; description: string }>,
    ) {
      const c = byId(state, action.payload.collectionId);
      const folder = c && folderIn(c, action.payload.folderId)?.folder;
      if (!c || !folder) return;
      folder.description = action.payload.description;
      touch(c);
    },
    deleteFolder(state, action: PayloadAction<{ collectionId: string; folderId: string }>) {
      const c = byId(state, action.payload.collectionId);
      const hit = c && folderIn(c, action.payload.folderId);
      if (!c || !hit) return;
      const removed = plain(hit.folder);
      hit.siblings.splice(hit.index, 1);
      active?.removeFolderTree(removed);
      touch(c);
    },
    addFolderTreeToCollection(state, action: PayloadAction<{ collectionId: string; folder: Folder }>) {
      const c = byId(state, action.payload.collectionId);
      if (!c) return;
      (c.folders ??= []).push(action.payload.folder);
      active?.addFolderTree(action.payload.folder, c.id, null);
      touch(c);
    },
    addRequestToCollection(state, action: PayloadAction<{ collectionId: string; request: Request }>) {
      const c = byId(state, action.payload.collectionId);
      if (!c) return;
      (c.requests ??= []).push(action.payload.request);
      active?.addRequest(action.payload.request.id, c.id, null);
      touch(c);
    },
    addRequestToFolder(state, action: PayloadAction<{ collectionId: string; folderId: string; request: Request }>) {
      const c = byId(state, action.payload.collectionId);
      const folder = c && folderIn(c, action.payload.folderId)?.folder;
      if (!c || !folder) return;
      (folder.requests ??= []).push(action.payload.request);
      active?.addRequest(action.payload.request.id, c.id, folder.id);
      touch(c);
    },
    renameRequest(state, action: PayloadAction<{ id: string; name: string }>) {
      const found = locateRequest(state, action.payload.id);
      if (!found) return;
      found.hit.request.name = action.payload.name;
      touch(found.collection);
    },
    deleteRequest(state, action: PayloadAction<string>) {
      const found = locateRequest(state, action.payload);
      if (!found) return;
      found.hit.siblings.splice(found.hit.index, 1);
      active?.removeRequest(action.payload);
      touch(found.collection);
    },
    duplicateRequest(state, action: PayloadAction<string>) {
      const found = locateRequest(state, action.payload);
      if (!found) return;
      const copy = copyWithNewIds(found.hit.request);
      found.hit.siblings.splice(found.hit.index + 1, 0, copy);
      active?.addRequest(copy.id, found.collection.id, found.hit.folder?.id ?? null);
      touch(found.collection);
    },
    updateRequestInCollection(state, action: PayloadAction<Request>) {
      const found = locateRequest(state, action.payload.id);
      if (!found) return;
      const now = Date.now();
      const stored = found.hit.request;
      const next: Request = { ...action.payload, updatedAt: now };
      if (stored.examples !== undefined) next.examples = stored.examples;
      else delete next.examples;
      found.hit.siblings[found.hit.index] = next;
      found.collection.updatedAt = now;
    },
    moveRequestToFolder(
      state,
      action: PayloadAction<{ collectionId: string; requestId: string; targetFolderId?: string | null }>,
    ) {
      const { collectionId, requestId, targetFolderId } = action.payload;
      const c = byId(state, collectionId);
      const hit = c && requestIn(c, requestId);
      if (!c || !hit) return;
      hit.siblings.splice(hit.index, 1);
      active?.moveRequest(requestId, c.id, appendRequest(c, hit.request, targetFolderId));
      touch(c);
    },
    moveRequestToCollectionRoot(state, action: PayloadAction<{ collectionId: string; requestId: string }>) {
      const c = byId(state, action.payload.collectionId);
      const hit = c && requestIn(c, action.payload.requestId);
      if (!c || !hit || hit.folder === null) return;
      hit.siblings.splice(hit.index, 1);
      (c.requests ??= []).push(hit.request);
      active?.moveRequest(action.payload.requestId, c.id, null);
      touch(c);
    },
    moveRequest(
      state,
      action: PayloadAction<{
        requestId: string;
        sourceCollectionId: string;
        targetCollectionId: string;
        targetFolderId?: string | null;
      }>,
    ) {
      const { requestId, sourceCollectionId, targetCollectionId, targetFolderId } = action.payload;
      const source = byId(state, sourceCollectionId);
      const target = byId(state, targetCollectionId);
      const hit = source && requestIn(source, requestId);
      if (!source || !target || !hit) return;
      hit.siblings.splice(hit.index, 1);
      active?.moveRequest(requestId, target.id, appendRequest(target, hit.request, targetFolderId));
      touch(source);
      touch(target);
    },
    moveFolder(
      state,
      action: PayloadAction<{
        folderId: string;
        sourceCollectionId: string;
        targetCollectionId: string;
        targetFolderId?: string | null;
      }>,
    ) {
      const { folderId, sourceCollectionId, targetCollectionId, targetFolderId } = action.payload;
      const source = byId(state, sourceCollectionId);
      const target = byId(state, targetCollectionId);
      const hit = source && folderIn(source, folderId);
      if (!source || !target || !hit) return;
      // Onto itself or into its own subtree: nothing moves.
      if (targetFolderId && folderWithin(hit.folder, targetFolderId)) return;
      hit.siblings.splice(hit.index, 1);
      const destination = targetFolderId ? folderIn(target, targetFolderId)?.folder : undefined;
      if (destination) (destination.folders ??= []).push(hit.folder);
      else (target.folders ??= []).push(hit.folder);
      active?.moveFolder(folderId, target.id, destination ? destination.id : null);
      touch(source);
      touch(target);
    },
    saveResponseExample(state, action: PayloadAction<{ requestId: string; example: Example }>) {
      const found = locateRequest(state, action.payload.requestId);
      if (!found) return;
      (found.hit.request.examples ??= []).push(action.payload.example);
      touch(found.collection);
    },
    deleteResponseExample(state, action: PayloadAction<{ requestId: string; exampleId: string }>) {
      const found = locateRequest(state, action.payload.requestId);
      const list = found?.hit.request.examples;
      const index = list?.findIndex((e) => e.id === action.payload.exampleId) ?? -1;
      if (!found || !list || index < 0) return;
      list.splice(index, 1);
      touch(found.collection);
    },
    renameResponseExample(state, action: PayloadAction<{ requestId: string; exampleId: string; name: string }>) {
      const found = locateRequest(state, action.payload.requestId);
      const example = found?.hit.request.examples?.find((e) => e.id === action.payload.exampleId);
      if (!found || !example) return;
      example.name = action.payload.name;
      touch(found.collection);
    },
  },
});

export const {
  replaceCollectionsState,
  importCollection,
  renameCollection,
  updateCollection,
  deleteCollection,
  toggleCollectionFavorite,
  moveCollectionToWorkspace,
  addFolder,
  renameFolder,
  updateFolderDescription,
  deleteFolder,
  addFolderTreeToCollection,
  addRequestToCollection,
  addRequestToFolder,
  renameRequest,
  deleteRequest,
  duplicateRequest,
  updateRequestInCollection,
  moveRequestToFolder,
  moveRequestToCollectionRoot,
  moveRequest,
  moveFolder,
  saveResponseExample,
  deleteResponseExample,
  renameResponseExample,
} = collectionsSlice.actions;
const indexes = new WeakMap<object, PlaceIndex>();

/** The place index of a slice state, built from it when it has none. */
export function collectionsIndexFor(state: CollectionsState): PlaceIndex {
  let index = indexes.get(state);
  if (!index || index.owner !== state) {
    freezeContainers(state);
    index = PlaceIndex.build(state.collections);
    index.owner = state;
    indexes.set(state, index);
  }
  return index;
}

/** The collection holding the request (first in list order), through the index. */
export function collectionIdOfRequest(state: CollectionsState, requestId: string): string | undefined {
  const index = collectionsIndexFor(state);
  if (index.knows(requestId)) return index.collectionOfRequest(requestId) ?? undefined;
  return buildCollectionIndex(state.collections).requestToCollection.get(requestId);
}

/**
 * The slice's reducer with its place index: the index of the state going in is handed to the case reducers,
 * which keep it in step, and then belongs to the state coming out. A state reduced again later (an older
 * one) gets an index of its own.
 */
export default function collectionsReducer(state: CollectionsState | undefined, action: UnknownAction): CollectionsState {
  if (state === undefined || typeof action.type !== 'string' || !action.type.startsWith('collections/')) {
    return collectionsSlice.reducer(state, action);
  }
  if (replaceCollectionsState.match(action)) {
    // The toolkit freezes the new state whole; with its containers frozen first it does not walk it.
    const payload = action.payload as CollectionsState | undefined;
    if (payload && Array.isArray(payload.collections)) freezeContainers(payload);
    const next = collectionsSlice.reducer(state, action);
    collectionsIndexFor(next);
    return next;
  }
  const index = collectionsIndexFor(state);
  index.changed = false;
  index.stale = false;
  active = index;
  let next: CollectionsState;
  try {
    next = collectionsSlice.reducer(state, action);
  } catch (err) {
    indexes.delete(state);
    throw err;
  } finally {
    active = null;
  }
  if (index.stale) {
    indexes.delete(state);
  } else if (next !== state) {
    index.owner = next;
    indexes.set(next, index);
  } else if (index.changed) {
    indexes.delete(state);
  }
  return next;
}
