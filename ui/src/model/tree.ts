import type { Collection, Folder, Request } from './types';

export interface WalkedRequest {
  request: Request;
  /** The folder holding the request, or null at the collection's root. */
  folder: Folder | null;
  /** Folder names from the top-level folder down to the request's folder. */
  folderPath: string[];
}

/** Root requests first, then each top-level folder depth-first (own requests, then subfolders). */
export function* walkCollection(collection: Collection): Generator<WalkedRequest> {
  for (const request of collection.requests ?? []) yield { request, folder: null, folderPath: [] };
  for (const folder of collection.folders ?? []) yield* walkFolder(folder, [folder.name]);
}

function* walkFolder(folder: Folder, path: string[]): Generator<WalkedRequest> {
  for (const request of folder.requests ?? []) yield { request, folder, folderPath: path };
  for (const sub of folder.folders ?? []) yield* walkFolder(sub, [...path, sub.name]);
}

export function collectionRequests(collection: Collection): Request[] {
  return Array.from(walkCollection(collection), (w) => w.request);
}

export interface FolderHit {
  folder: Folder;
  /** The list that holds the folder (a collection's top level or a parent's subfolders). */
  siblings: Folder[];
  index: number;
  /** Ancestors from the top-level folder down to the parent. */
  ancestors: Folder[];
}

/** Depth-first search from the given folders. */
export function findFolderHit(folders: Folder[] | undefined, folderId: string, ancestors: Folder[] = []): FolderHit | null {
  const list = folders ?? [];
  for (let i = 0; i < list.length; i++) {
    const folder = list[i];
    if (folder.id === folderId) return { folder, siblings: list, index: i, ancestors };
    const hit = findFolderHit(folder.folders, folderId, [...ancestors, folder]);
    if (hit) return hit;
  }
  return null;
}

export function findFolder(collection: Collection, folderId: string): Folder | null {
  return findFolderHit(collection.folders, folderId)?.folder ?? null;
}

export interface RequestHit {
  request: Request;
  siblings: Request[];
  index: number;
  folder: Folder | null;
}

/** The first place the walk meets the request. */
export function findRequestHit(collection: Collection, requestId: string): RequestHit | null {
  const root = collection.requests ?? [];
  const i = root.findIndex((r) => r.id === requestId);
  if (i >= 0) return { request: root[i], siblings: root, index: i, folder: null };
  return findRequestInFolders(collection.folders, requestId);
}

function findRequestInFolders(folders: Folder[] | undefined, requestId: string): RequestHit | null {
  for (const folder of folders ?? []) {
    const list = folder.requests ?? [];
    const i = list.findIndex((r) => r.id === requestId);
    if (i >= 0) return { request: list[i], siblings: list, index: i, folder };
    const hit = findRequestInFolders(folder.folders, requestId);
    if (hit) return hit;
  }
  return null;
}

/** True when `folderId` is `folder` itself or lies anywhere below it. */
export function folderContains(folder: Folder, folderId: string): boolean {
  if (folder.id === folderId) return true;
  return (folder.folders ?? []).some((f) => folderContains(f, folderId));
}

export function findCollectionOfRequest(collections: Collection[], requestId: string): Collection | null {
  for (const c of collections) {
    for (const w of walkCollection(c)) if (w.request.id === requestId) return c;
  }
  return null;
}

export function findCollectionOfFolder(collections: Collection[], folderId: string): Collection | null {
  for (const c of collections) if (findFolderHit(c.folders, folderId)) return c;
  return null;
}

export interface CollectionIndex {
  requestToCollection: Map<string, string>;
  folderToCollection: Map<string, string>;
}

/** Request id → collection id and folder id → collection id, in one pass. First occurrence wins. */
export function buildCollectionIndex(collections: Collection[]): CollectionIndex {
  const requestToCollection = new Map<string, string>();
  const folderToCollection = new Map<string, string>();
  const visitFolders = (folders: Folder[] | undefined, cid: string) => {
    for (const f of folders ?? []) {
      if (!folderToCollection.has(f.id)) folderToCollection.set(f.id, cid);
      for (const r of f.requests ?? []) if (!requestToCollection.has(r.id)) requestToCollection.set(r.id, cid);
      visitFolders(f.folders, cid);
    }
  };
  for (const c of collections) {
    for (const r of c.requests ?? []) if (!requestToCollection.has(r.id)) requestToCollection.set(r.id, c.id);
    visitFolders(c.folders, c.id);
  }
  return { requestToCollection, folderToCollection };
}
