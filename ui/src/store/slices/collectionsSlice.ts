import { createSlice, type PayloadAction } from '@reduxjs/toolkit';
import type { Auth, Collection, Example, Folder, Request, Variable } from '../../model/types';
import { DEFAULT_WORKSPACE_ID, newId } from '../../model/ids';
import { newFolder } from '../../model/defaults';
import { buildSampleCollection } from '../../model/seed';
import { deepCopy } from '../../model/clone';
import { findFolderHit, findRequestHit, folderContains } from '../../model/tree';

export interface CollectionsState {
  collections: Collection[];
}

export const initialCollectionsState = (): CollectionsState => ({
  collections: [buildSampleCollection(DEFAULT_WORKSPACE_ID)],
});

const byId = (state: CollectionsState, id: string) => state.collections.find((c) => c.id === id);
const touch = (c: Collection) => {
  c.updatedAt = Date.now();
};

/** First collection (in list order) whose tree holds the request. */
function locateRequest(state: CollectionsState, requestId: string) {
  for (const collection of state.collections) {
    const hit = findRequestHit(collection, requestId);
    if (hit) return { collection, hit };
  }
  return null;
}

function copyWithNewIds(request: Request): Request {
  const copy = deepCopy(request);
  copy.id = newId();
  copy.name = `${request.name} Copy`;
  // Example tabs are keyed by example id, so the copy's examples get their own.
  if (copy.examples) copy.examples = copy.examples.map((e) => ({ ...e, id: newId() }));
  return copy;
}

/** Appends to the target folder, or to the root when it is not given or not found. */
function appendRequest(target: Collection, request: Request, folderId?: string | null) {
  const folder = folderId ? findFolderHit(target.folders, folderId)?.folder : undefined;
  if (folder) (folder.requests ??= []).push(request);
  else (target.requests ??= []).push(request);
}

const collectionsSlice = createSlice({
  name: 'collections',
  initialState: initialCollectionsState,
  reducers: {
    replaceCollectionsState(_state, action: PayloadAction<CollectionsState>) {
      return action.payload;
    },
    importCollection(state, action: PayloadAction<Collection>) {
      state.collections.push(action.payload);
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
      state.collections = state.collections.filter((c) => c.id !== action.payload);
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
      if (parentFolderId) {
        const parent = findFolderHit(c.folders, parentFolderId)?.folder;
        if (!parent) return;
        (parent.folders ??= []).push(newFolder(name));
      } else {
        (c.folders ??= []).push(newFolder(name));
      }
      touch(c);
    },
    renameFolder(state, action: PayloadAction<{ collectionId: string; folderId: string; name: string }>) {
      const c = byId(state, action.payload.collectionId);
      const folder = c && findFolderHit(c.folders, action.payload.folderId)?.folder;
      if (!c || !folder) return;
      folder.name = action.payload.name;
      touch(c);
    },
    updateFolderDescription(
      state,
      action: PayloadAction<{ collectionId: string; folderId: string; description: string }>,
    ) {
      const c = byId(state, action.payload.collectionId);
      const folder = c && findFolderHit(c.folders, action.payload.folderId)?.folder;
      if (!c || !folder) return;
      folder.description = action.payload.description;
      touch(c);
    },
    deleteFolder(state, action: PayloadAction<{ collectionId: string; folderId: string }>) {
      const c = byId(state, action.payload.collectionId);
      const hit = c && findFolderHit(c.folders, action.payload.folderId);
      if (!c || !hit) return;
      hit.siblings.splice(hit.index, 1);
      touch(c);
    },
    addFolderTreeToCollection(state, action: PayloadAction<{ collectionId: string; folder: Folder }>) {
      const c = byId(state, action.payload.collectionId);
      if (!c) return;
      (c.folders ??= []).push(action.payload.folder);
      touch(c);
    },
    addRequestToCollection(state, action: PayloadAction<{ collectionId: string; request: Request }>) {
      const c = byId(state, action.payload.collectionId);
      if (!c) return;
      (c.requests ??= []).push(action.payload.request);
      touch(c);
    },
    addRequestToFolder(state, action: PayloadAction<{ collectionId: string; folderId: string; request: Request }>) {
      const c = byId(state, action.payload.collectionId);
      const folder = c && findFolderHit(c.folders, action.payload.folderId)?.folder;
      if (!c || !folder) return;
      (folder.requests ??= []).push(action.payload.request);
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
      touch(found.collection);
    },
    duplicateRequest(state, action: PayloadAction<string>) {
      const found = locateRequest(state, action.payload);
      if (!found) return;
      found.hit.siblings.splice(found.hit.index + 1, 0, copyWithNewIds(found.hit.request));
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
      const hit = c && findRequestHit(c, requestId);
      if (!c || !hit) return;
      hit.siblings.splice(hit.index, 1);
      appendRequest(c, hit.request, targetFolderId);
      touch(c);
    },
    moveRequestToCollectionRoot(state, action: PayloadAction<{ collectionId: string; requestId: string }>) {
      const c = byId(state, action.payload.collectionId);
      const hit = c && findRequestHit(c, action.payload.requestId);
      if (!c || !hit || hit.folder === null) return;
      hit.siblings.splice(hit.index, 1);
      (c.requests ??= []).push(hit.request);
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
      const hit = source && findRequestHit(source, requestId);
      if (!source || !target || !hit) return;
      hit.siblings.splice(hit.index, 1);
      appendRequest(target, hit.request, targetFolderId);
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
      const hit = source && findFolderHit(source.folders, folderId);
      if (!source || !target || !hit) return;
      // Onto itself or into its own subtree: nothing moves.
      if (targetFolderId && folderContains(hit.folder, targetFolderId)) return;
      hit.siblings.splice(hit.index, 1);
      const destination = targetFolderId ? findFolderHit(target.folders, targetFolderId)?.folder : undefined;
      if (destination) (destination.folders ??= []).push(hit.folder);
      else (target.folders ??= []).push(hit.folder);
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
export default collectionsSlice.reducer;
